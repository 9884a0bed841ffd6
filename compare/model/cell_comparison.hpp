// One cell's runs beside another's (a configuration beside the reference,
// a sweep beside its baseline): the ratio of their medians, its interval,
// its verdict and its p-value of a slowdown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "stats/intervals.hpp"
#include "stats/verdict.hpp"

namespace pi_compare {

struct comparison_settings {
  double threshold = 0.05;  // a fraction: --threshold 5 gives 0.05
  bootstrap_settings bootstrap;
};

// "baseline" names the old side, whether a baseline sweep or the
// reference configuration: the names are the saved file's keys.
struct cell_comparison {
  std::size_t baseline_runs = 0;
  std::size_t new_runs = 0;
  double baseline_median = 0.0;  // 0 when there are no runs
  double new_median = 0.0;
  std::optional<double> ratio;  // new / baseline; none without both medians
  std::optional<interval> ratio_ci95;  // 95 %, percentile bootstrap
  change_verdict verdict = change_verdict::inconclusive;
  // The interval's half-width: the smallest change this cell could show.
  std::optional<double> detectable;
  // One-sided bootstrap p-value of a slowdown, from the same resamples as
  // the interval; 1 without an interval.
  double p_slower = 1.0;
  // Holm-adjusted over every cell the exit status is decided on; none
  // without an interval or outside that family.
  std::optional<double> adjusted_p_slower;
  // Named by the sweep-wide decision: slower, and adjusted_p_slower at most
  // family_error_rate. Only such a cell makes the exit status 3.
  bool named_slower = false;
  // Why no interval could be had ("1 valid run in the baseline"), or "".
  std::string reason;
};

// The one way two cells are compared, from their valid kernel times: a
// ratio once both have a run and the old median is above 0, an interval
// and a verdict once the bootstrap has one. The seed is fixed by settings,
// so the same runs always give the same interval. Outside any sweep-wide
// decision (see name_slower_cells).
cell_comparison compare_runs(const std::vector<double>& baseline,
                             const std::vector<double>& current,
                             const comparison_settings& settings);

}  // namespace pi_compare
