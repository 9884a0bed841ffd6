// A sweep against a saved baseline sweep: per cell, the ratio of the kernel
// medians with its interval and a verdict, and how the two were set up apart.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "intervals.hpp"
#include "machine_info.hpp"
#include "sweep.hpp"

namespace pi_compare {

struct cell_key {
  std::string config;  // the configuration's label, "" for an unlabelled one
  std::string program;
  int team = 1;
};

inline bool operator<(const cell_key& a, const cell_key& b) {
  return std::tie(a.config, a.program, a.team) <
         std::tie(b.config, b.program, b.team);
}

inline bool operator==(const cell_key& a, const cell_key& b) {
  return std::tie(a.config, a.program, a.team) ==
         std::tie(b.config, b.program, b.team);
}

// Kernel seconds (the program's own gettimeofday time) of a cell's valid
// counted runs, in the sweep's order.
using cell_samples = std::map<cell_key, std::vector<double>>;

// Every cell with a counted run gets an entry, even when none of its runs is
// valid: a cell whose every run failed was still run, and saying it has no
// valid runs tells more than listing it as missing from one side.
// Warm-ups make no cell. Every run is taken to belong to config.
cell_samples kernel_samples(const std::vector<run_record>& runs,
                            const std::string& config = "");

enum class change_verdict { no_change, slower, faster };

// "no change", "slower", "faster".
const char* verdict_name(change_verdict verdict);

struct comparison_settings {
  double threshold = 0.05;  // a fraction: --threshold 5 gives 0.05
  bootstrap_settings bootstrap;
};

struct cell_change {
  cell_key key;
  std::size_t baseline_runs = 0;
  std::size_t new_runs = 0;
  double baseline_median = 0.0;  // 0 when there are no runs
  double new_median = 0.0;
  std::optional<double> ratio;  // new / baseline; none without both medians
  std::optional<interval> ratio_bounds;  // 95 %, percentile bootstrap
  change_verdict verdict = change_verdict::no_change;
  // Why no interval could be had ("1 valid run in the baseline"), or "".
  std::string reason;
};

// A call needs both: the interval wholly on one side of 1, so that noise
// alone is unlikely to explain it, and the ratio beyond the threshold, so
// that a real but negligible shift of a very steady cell is not reported.
change_verdict judge(double ratio, const interval& bounds, double threshold);

struct baseline_comparison {
  std::vector<cell_change> cells;  // in both sweeps, in key order
  std::vector<cell_key> new_only;
  std::vector<cell_key> baseline_only;

  [[nodiscard]] bool any_slower() const;
};

// Every cell of either side appears in exactly one of the three lists. The
// bootstrap seed is fixed by settings, so the same two sweeps always give
// the same intervals.
baseline_comparison compare_to_baseline(const cell_samples& baseline,
                                        const cell_samples& current,
                                        const comparison_settings& settings);

// How a sweep was set up, beyond its plan. The load average and the date are
// left out: they differ between any two sweeps and explain nothing by
// themselves.
struct sweep_setup {
  machine_info machine;
  std::string tool_version;
  std::string placement;
  std::string label;
};

// One "field: old -> new" line per difference, in a fixed order; an OpenMP
// variable is its own field, "(unset)" on the side that lacks it, and an
// empty value shows as "". Empty when the two are alike. The values are as
// given: whoever shows the lines makes them printable.
std::vector<std::string> setup_differences(const sweep_setup& baseline,
                                           const sweep_setup& current);

}  // namespace pi_compare
