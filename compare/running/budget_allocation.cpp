// Sharing a round of --budget among the cells, and the widths that would
// decide each inconclusive comparison.
#include "running/budget_allocation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "model/cell.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {
namespace {

double forecast(const cell_need& cell, int more) {
  return forecast_relative_half_width(
             cell.sorted, cell.sorted.size() + static_cast<std::size_t>(more)) /
         *cell.target;
}

// A cell still open to the widest-first share: the runs given it this
// round, the most it may have, and its forecast after them over its target.
struct open_cell {
  std::size_t index = 0;
  int given = 0;
  int cap = 0;
  double widest = 0.0;
};

// A run's cost as the narrowing per second takes it, so that a run of no
// measurable cost still has one.
constexpr double smallest_cost = 1e-9;

// One round being shared out: what each cell has been given, and what the
// round may still give.
class round_plan {
 public:
  round_plan(const std::vector<cell_need>& cells, double left)
      : cells_(cells), extra_(cells.size(), 0), allowance_(left) {}

  // The cells that want runs, after giving those short of an interval the
  // runs that give them one.
  std::vector<std::size_t> first_intervals() {
    std::vector<std::size_t> wanting;
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      const cell_need& cell = cells_[c];
      if (!cell.target || cell.sorted.empty() || cell.room <= 0) continue;
      const auto have = static_cast<int>(cell.sorted.size());
      if (have < fewest_runs_with_interval) {
        give(c, std::min(cell.room, fewest_runs_with_interval - have));
      } else if (forecast(cell, 0) > 1.0) {
        wanting.push_back(c);
      }
    }
    return wanting;
  }

  // The cells that reach their target within what is left, cheapest
  // first, get their runs, and the time for the rest of their way is kept;
  // the others are returned.
  std::vector<std::size_t> reachable_first(
      const std::vector<std::size_t>& wanting) {
    struct reach {
      std::size_t index;
      int runs;  // in all, beyond the cell's runs so far
      double seconds;
    };
    std::vector<reach> reachable;
    std::vector<std::size_t> others;
    for (const std::size_t c : wanting) {
      const cell_need& cell = cells_[c];
      const std::size_t have = cell.sorted.size();
      const std::optional<std::size_t> runs =
          runs_to_reach(cell.sorted, *cell.target,
                        have + static_cast<std::size_t>(cell.room));
      if (!runs) {
        others.push_back(c);
        continue;
      }
      const int more = static_cast<int>(*runs - have);
      reachable.push_back({c, more, more * cell.run_seconds});
    }
    std::stable_sort(
        reachable.begin(), reachable.end(),
        [](const reach& a, const reach& b) { return a.seconds < b.seconds; });
    for (const reach& cell : reachable) {
      if (cell.seconds > allowance_) {
        others.push_back(cell.index);
        continue;
      }
      const int now = std::min(
          cell.runs, static_cast<int>(cells_[cell.index].sorted.size()));
      give(cell.index, now);
      allowance_ -= (cell.runs - now) * cells_[cell.index].run_seconds;
    }
    return others;
  }

  // What remains, a few runs at a time, to whichever cell's next runs
  // narrow its forecast (over its target, down to the target) the most per
  // second they cost. The narrowing is of the square of the width, so that
  // of two cells alike in cost the wider goes first. The next runs are the
  // fewest that narrow the forecast at all, since the rank pair moves in
  // steps and at some counts the interval is wider than a run before.
  void best_narrowing_first(const std::vector<std::size_t>& others) {
    std::vector<open_cell> open;
    for (const std::size_t c : others) {
      const cell_need& cell = cells_[c];
      const int cap = std::min(cell.room, static_cast<int>(cell.sorted.size()));
      open.push_back({c, 0, cap, forecast(cell, 0)});
    }
    for (;;) {
      open_cell* best = nullptr;
      open_cell best_next;
      double best_gain = 0.0;
      for (open_cell& candidate : open) {
        if (candidate.widest <= 1.0) continue;
        const std::optional<open_cell> next = next_step(candidate);
        if (!next) continue;
        const double seconds = std::max((next->given - candidate.given) *
                                            cells_[candidate.index].run_seconds,
                                        smallest_cost);
        const double after = std::max(next->widest, 1.0);
        const double gain =
            (candidate.widest * candidate.widest - after * after) / seconds;
        if (best == nullptr || gain > best_gain) {
          best = &candidate;
          best_next = *next;
          best_gain = gain;
        }
      }
      if (best == nullptr) return;
      give(best->index, best_next.given - best->given);
      *best = best_next;
    }
  }

  [[nodiscard]] const std::vector<int>& extra() const { return extra_; }

 private:
  // The cell after the fewest runs more that narrow its forecast, if they
  // fit its room and what is left of the round.
  [[nodiscard]] std::optional<open_cell> next_step(
      const open_cell& open) const {
    const cell_need& cell = cells_[open.index];
    for (int more = 1; open.given + more <= open.cap; ++more) {
      const double after = forecast(cell, open.given + more);
      if (after >= open.widest) continue;
      if (more * cell.run_seconds > allowance_) return std::nullopt;
      return open_cell{open.index, open.given + more, open.cap, after};
    }
    return std::nullopt;
  }

  void give(std::size_t c, int runs) {
    const double per_run = cells_[c].run_seconds;
    // Without a budget the allowance is infinite and holds nothing back.
    if (per_run > 0.0 && std::isfinite(allowance_)) {
      runs = std::min(runs, static_cast<int>(allowance_ / per_run));
    }
    if (runs <= 0) return;
    extra_[c] += runs;
    allowance_ -= runs * per_run;
  }

  const std::vector<cell_need>& cells_;
  std::vector<int> extra_;
  double allowance_;
};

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

// The new cell's times over the old one's. Asks the new cell for runs, and
// the old one too when it is given (the reference of this sweep).
void judge_pair(const std::vector<double>& new_times,
                const std::vector<double>& old_times,
                const decision_inputs& inputs, cell_targets& targets,
                const cell_key& new_cell, const cell_key* old_cell) {
  // The baseline's cells are judged as the final comparison will judge
  // them; the reference configuration's ran beside them, against 1.
  comparison_settings judged = inputs.comparison;
  if (old_cell == nullptr) judged.unchanged_ratio = inputs.baseline_shift;
  const cell_comparison compared = compare_runs(old_times, new_times, judged);
  if (!compared.ratio_ci95 || !undecided(compared.verdict)) return;
  // The ratio's half-width that would decide it: one that keeps the
  // interval on the ratio's side of the threshold, within it or beyond.
  const double change = std::fabs(*compared.ratio - 1.0);
  const double wanted = std::fabs(change - inputs.comparison.threshold);
  const double new_width = width_now(new_times);
  const double old_width = width_now(old_times);
  if (!std::isfinite(new_width) || !std::isfinite(old_width)) {
    // Too few runs for an interval: the budget gives those first.
    ask(targets, new_cell, inputs.comparison.threshold);
    if (old_cell != nullptr)
      ask(targets, *old_cell, inputs.comparison.threshold);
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

std::vector<int> allocate_round(const std::vector<cell_need>& cells,
                                double left) {
  round_plan plan(cells, left);
  plan.best_narrowing_first(plan.reachable_first(plan.first_intervals()));
  return plan.extra();
}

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
