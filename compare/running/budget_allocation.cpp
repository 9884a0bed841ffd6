// Sharing a round of --budget among the cells.
#include "running/budget_allocation.hpp"

#include <algorithm>
#include <cstddef>

#include "stats/precision_forecast.hpp"

namespace pi_compare {
namespace {

// The fewest values a median's interval needs (stats/intervals.hpp).
constexpr std::size_t fewest_for_interval = 6;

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
      if (cell.sorted.size() < fewest_for_interval) {
        give(c, std::min(cell.room, static_cast<int>(fewest_for_interval -
                                                     cell.sorted.size())));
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

  // What remains, a few runs at a time, to whichever cell is widest after
  // the runs given so far: the fewest runs that narrow its forecast, since
  // the rank pair moves in steps and at some counts the interval is wider
  // than a run before.
  void widest_first(const std::vector<std::size_t>& others) {
    std::vector<open_cell> open;
    for (const std::size_t c : others) {
      const cell_need& cell = cells_[c];
      const int cap = std::min(cell.room, static_cast<int>(cell.sorted.size()));
      open.push_back({c, 0, cap, forecast(cell, 0)});
    }
    while (!open.empty()) {
      const auto widest = std::max_element(
          open.begin(), open.end(), [](const open_cell& a, const open_cell& b) {
            return a.widest < b.widest;
          });
      const cell_need& cell = cells_[widest->index];
      int more = 1;
      while (widest->given + more <= widest->cap &&
             forecast(cell, widest->given + more) >= widest->widest) {
        ++more;
      }
      if (widest->given + more > widest->cap ||
          more * cell.run_seconds > allowance_) {
        open.erase(widest);
        continue;
      }
      give(widest->index, more);
      widest->given += more;
      widest->widest = forecast(cell, widest->given);
    }
  }

  [[nodiscard]] const std::vector<int>& extra() const { return extra_; }

 private:
  void give(std::size_t c, int runs) {
    const double per_run = cells_[c].run_seconds;
    if (per_run > 0.0) {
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

}  // namespace

std::vector<int> allocate_round(const std::vector<cell_need>& cells,
                                double left) {
  round_plan plan(cells, left);
  plan.widest_first(plan.reachable_first(plan.first_intervals()));
  return plan.extra();
}

}  // namespace pi_compare
