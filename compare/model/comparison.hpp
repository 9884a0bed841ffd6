// Two sweeps set side by side, cell by cell: the ratio of their medians, its
// interval and its verdict, and how the two were set up apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/cell.hpp"
#include "model/machine.hpp"
#include "stats/intervals.hpp"
#include "stats/verdict.hpp"

namespace pi_compare {

struct cell_change {
  cell_key key;
  std::size_t baseline_runs = 0;
  std::size_t new_runs = 0;
  double baseline_median = 0.0;  // 0 when there are no runs
  double new_median = 0.0;
  std::optional<double> ratio;  // new / baseline; none without both medians
  std::optional<interval> ratio_bounds;  // 95 %, percentile bootstrap
  change_verdict verdict = change_verdict::inconclusive;
  // The interval's half-width: the smallest change this cell could show.
  std::optional<double> detectable;
  // One-sided bootstrap p-value of a slowdown, from the same resamples as
  // the interval; 1 without an interval.
  double p_slower = 1.0;
  // Holm-adjusted over every cell the exit status is decided on; none
  // without an interval.
  std::optional<double> adjusted_p_slower;
  // Named by the sweep-wide decision: slower, and adjusted_p_slower at most
  // family_error_rate. Only such a cell makes the exit status 3.
  bool named_slower = false;
  // Why no interval could be had ("1 valid run in the baseline"), or "".
  std::string reason;
};

struct baseline_comparison {
  std::vector<cell_change> cells;  // in both sweeps, in key order
  std::vector<cell_key> new_only;
  std::vector<cell_key> baseline_only;
  // How many cells, of this comparison and any decided with it, the
  // sweep-wide decision adjusted for.
  std::size_t family_cells = 0;

  // Whether the sweep-wide decision names a cell (exit status 3).
  [[nodiscard]] bool any_slower() const;
};

// How a sweep was set up, beyond its plan: whatever could move its times,
// the load average at its start included. The date is left out: it differs
// between any two sweeps and moves nothing by itself.
struct sweep_setup {
  machine_info machine;
  std::vector<std::pair<std::string, std::string>> env;  // --env
  int warmup = 0;
  std::string tool_version;
  std::string placement;
  std::string label;
};

// A sweep beside a saved one (--baseline): the saved sweep's file and
// label, the other sweep's label, the threshold (a fraction), how the two were
// set up apart, and the comparison of their cells.
struct baseline_report {
  std::string file;
  std::string label;
  std::string current_label;  // the sweep set beside it
  double threshold = 0.0;
  std::vector<std::string> differences;
  baseline_comparison comparison;
};

}  // namespace pi_compare
