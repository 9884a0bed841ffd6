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

void ask(std::optional<double>& target, double width) {
  if (!(width > 0.0)) return;
  target = target ? std::min(*target, width) : width;
}

// The ratio's half-width that would decide it, or 0 when it cannot be had.
double deciding_half_width(double ratio, double threshold) {
  const double change = std::fabs(ratio - 1.0);
  return change <= threshold ? threshold - change : change;
}

// new_times over old_times. Asks new_cell for runs, and old_cell too when
// it is given (the reference of this sweep).
void judge_pair(const std::vector<double>& new_times,
                const std::vector<double>& old_times,
                const decision_inputs& inputs,
                std::optional<double>& new_target,
                std::optional<double>* old_target) {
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
    ask(new_target, inputs.threshold);
    if (old_target != nullptr) ask(*old_target, inputs.threshold);
    return;
  }
  const double combined = std::hypot(new_width, old_width);
  const double scale = combined > 0.0 ? *compared.detectable / combined : 1.0;
  const double room = scale > 0.0 ? wanted / scale : wanted;
  if (old_target != nullptr) {
    const double each = room / std::sqrt(2.0);
    ask(new_target, std::min(each, narrower_still * new_width));
    ask(*old_target, std::min(each, narrower_still * old_width));
  } else if (room > old_width) {
    const double alone = std::sqrt(room * room - old_width * old_width);
    ask(new_target, std::min(alone, narrower_still * new_width));
  }
}

const running_cell* reference_of(const std::vector<running_cell>& cells,
                                 const running_cell& cell) {
  for (const running_cell& other : cells) {
    if (other.configuration == 0 && other.key.program == cell.key.program &&
        other.key.team == cell.key.team) {
      return &other;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<std::optional<double>> decision_targets(
    const std::vector<running_cell>& cells, const decision_inputs& inputs) {
  std::vector<std::optional<double>> targets(cells.size());
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const running_cell& cell = cells[c];
    if (inputs.baseline != nullptr) {
      const auto old = inputs.baseline->find(cell.key);
      if (old != inputs.baseline->end()) {
        judge_pair(cell.times, old->second, inputs, targets[c], nullptr);
      }
    }
    if (cell.configuration == 0) continue;
    if (const running_cell* reference = reference_of(cells, cell)) {
      const auto r = static_cast<std::size_t>(reference - cells.data());
      judge_pair(cell.times, reference->times, inputs, targets[c], &targets[r]);
    }
  }
  return targets;
}

}  // namespace pi_compare
