// Sharing a round of --budget among the cells.
#include "running/budget_allocation.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "stats/precision_forecast.hpp"

namespace pi_compare {
namespace {

// The fewest values a median's interval needs (stats/intervals.hpp).
constexpr std::size_t fewest_for_interval = 6;

struct open_cell {
  std::size_t index = 0;
  int given = 0;
  int cap = 0;
  double widest = 0.0;  // its forecast after the runs given, over its target
};

}  // namespace

std::vector<int> allocate_round(const std::vector<cell_need>& cells,
                                double allowance, double left) {
  std::vector<int> extra(cells.size(), 0);
  const auto give = [&](std::size_t c, int runs) {
    const double per_run = cells[c].run_seconds;
    if (per_run > 0.0) {
      runs = std::min(runs, static_cast<int>(allowance / per_run));
    }
    if (runs <= 0) return;
    extra[c] += runs;
    allowance -= runs * per_run;
    left -= runs * per_run;
  };

  std::vector<std::size_t> wanting;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const cell_need& cell = cells[c];
    if (!cell.target || cell.sorted.empty() || cell.room <= 0) continue;
    if (cell.sorted.size() < fewest_for_interval) {
      give(c, std::min(cell.room, static_cast<int>(fewest_for_interval -
                                                   cell.sorted.size())));
    } else if (forecast_relative_half_width(cell.sorted, cell.sorted.size()) >
               *cell.target) {
      wanting.push_back(c);
    }
  }

  // What reaching the target would cost each cell, cheapest first.
  struct reach {
    std::size_t index;
    int runs;       // in all, beyond the cell's runs so far
    double seconds;
  };
  std::vector<reach> reachable;
  std::vector<std::size_t> widest_first;
  for (const std::size_t c : wanting) {
    const cell_need& cell = cells[c];
    const std::size_t have = cell.sorted.size();
    const std::optional<std::size_t> runs = runs_to_reach(
        cell.sorted, *cell.target, have + static_cast<std::size_t>(cell.room));
    if (runs) {
      const int more = static_cast<int>(*runs - have);
      reachable.push_back({c, more, more * cell.run_seconds});
    } else {
      widest_first.push_back(c);
    }
  }
  std::stable_sort(
      reachable.begin(), reachable.end(),
      [](const reach& a, const reach& b) { return a.seconds < b.seconds; });
  double committed = 0.0;
  for (const reach& cell : reachable) {
    committed += cell.seconds;
    if (committed > left) {
      widest_first.push_back(cell.index);
      continue;
    }
    const int have = static_cast<int>(cells[cell.index].sorted.size());
    give(cell.index, std::min(cell.runs, have));
  }

  std::vector<open_cell> open;
  for (const std::size_t c : widest_first) {
    const cell_need& cell = cells[c];
    const int have = static_cast<int>(cell.sorted.size());
    const int cap = std::min(cell.room, have);
    open.push_back(
        {c, 0, cap,
         forecast_relative_half_width(cell.sorted, cell.sorted.size()) /
             *cell.target});
  }
  while (!open.empty()) {
    const auto widest = std::max_element(
        open.begin(), open.end(), [](const open_cell& a, const open_cell& b) {
          return a.widest < b.widest;
        });
    // The fewest runs that narrow it: the rank pair moves in steps, and at
    // some counts the interval is wider than a run before.
    const cell_need& cell = cells[widest->index];
    std::optional<int> narrowing;
    double narrower = widest->widest;
    for (int more = 1; widest->given + more <= widest->cap; ++more) {
      const std::size_t count = cell.sorted.size() +
                                static_cast<std::size_t>(widest->given + more);
      narrower = forecast_relative_half_width(cell.sorted, count) /
                 *cell.target;
      if (narrower < widest->widest) {
        narrowing = more;
        break;
      }
    }
    if (!narrowing || *narrowing * cell.run_seconds > allowance) {
      open.erase(widest);
      continue;
    }
    give(widest->index, *narrowing);
    widest->given += *narrowing;
    widest->widest = narrower;
  }
  return extra;
}

}  // namespace pi_compare
