// The widths that would decide each inconclusive comparison.
#include "running/decision_targets.hpp"

#include <algorithm>
#include <cmath>

#include "model/cell_comparison.hpp"
#include "stats/precision_forecast.hpp"

namespace pi_compare {
namespace {

// A cell already as narrow as its comparison seems to need is still asked
// to narrow this much more: the scaling is an estimate, and a verdict that
// stays inconclusive must not stop the runs.
constexpr double narrower_still = 0.7;

double width_now(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return forecast_relative_half_width(times, times.size());
}

using cell_targets = std::map<cell_key, double>;

void ask(cell_targets& targets, const cell_key& cell, double width) {
  if (!(width > 0.0)) return;
  const auto [found, added] = targets.emplace(cell, width);
  if (!added) found->second = std::min(found->second, width);
}

// The ratio's half-width that would decide it, or 0 when it cannot be had.
double deciding_half_width(double ratio, double threshold) {
  const double change = std::fabs(ratio - 1.0);
  return change <= threshold ? threshold - change : change;
}

// The new cell's times over the old one's. Asks the new cell for runs, and
// the old one too when it is given (the reference of this sweep).
void judge_pair(const std::vector<double>& new_times,
                const std::vector<double>& old_times,
                const decision_inputs& inputs, cell_targets& targets,
                const cell_key& new_cell, const cell_key* old_cell) {
  const cell_comparison compared =
      compare_runs(old_times, new_times, {inputs.threshold, inputs.bootstrap});
  if (!compared.ratio_ci95 ||
      compared.verdict != change_verdict::inconclusive) {
    return;
  }
  const double ratio = *compared.ratio;
  const double wanted = deciding_half_width(ratio, inputs.threshold);
  const double new_width = width_now(new_times);
  const double old_width = width_now(old_times);
  if (!std::isfinite(new_width) || !std::isfinite(old_width)) {
    // Too few runs for an interval: the budget gives those first.
    ask(targets, new_cell, inputs.threshold);
    if (old_cell != nullptr) ask(targets, *old_cell, inputs.threshold);
    return;
  }
  const double combined = std::hypot(new_width, old_width);
  const double scale = combined > 0.0 ? *compared.detectable / combined : 1.0;
  const double room = scale > 0.0 ? wanted / scale : wanted;
  if (old_cell != nullptr) {
    const double each = room / std::sqrt(2.0);
    ask(targets, new_cell, std::min(each, narrower_still * new_width));
    ask(targets, *old_cell, std::min(each, narrower_still * old_width));
  } else if (room > old_width) {
    const double alone = std::sqrt(room * room - old_width * old_width);
    ask(targets, new_cell, std::min(alone, narrower_still * new_width));
  }
}

}  // namespace

std::map<cell_key, double> decision_targets(const cell_samples& cells,
                                            const decision_inputs& inputs) {
  cell_targets targets;
  for (const auto& [key, times] : cells) {
    if (inputs.baseline != nullptr) {
      const auto old = inputs.baseline->find(key);
      if (old != inputs.baseline->end()) {
        judge_pair(times, old->second, inputs, targets, key, nullptr);
      }
    }
    if (key.config == inputs.reference) continue;
    const cell_key reference_key{inputs.reference, key.program, key.team};
    const auto reference = cells.find(reference_key);
    if (reference != cells.end()) {
      judge_pair(times, reference->second, inputs, targets, key,
                 &reference->first);
    }
  }
  return targets;
}

}  // namespace pi_compare
