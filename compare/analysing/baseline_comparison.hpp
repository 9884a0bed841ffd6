// A sweep against a saved baseline sweep: per cell, the ratio of the kernel
// medians with its interval and a verdict, and how the two were set up apart.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/comparison.hpp"
#include "model/run.hpp"
#include "model/saved_sweep.hpp"
#include "model/sweep.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

// Every cell with a counted run gets an entry, even when none of its runs is
// valid: a cell whose every run failed was still run, and saying it has no
// valid runs tells more than listing it as missing from one side.
// Warm-ups make no cell. Every run is taken to belong to config.
cell_samples kernel_samples(const std::vector<run_record>& runs,
                            const std::string& config = "");

struct comparison_settings {
  double threshold = 0.05;  // a fraction: --threshold 5 gives 0.05
  bootstrap_settings bootstrap;
};

// A call needs both: the interval wholly on one side of 1, so that noise
// alone is unlikely to explain it, and the ratio beyond the threshold, so
// that a real but negligible shift of a very steady cell is not reported.
change_verdict judge(double ratio, const interval& bounds, double threshold);

// Every cell of either side appears in exactly one of the three lists. The
// bootstrap seed is fixed by settings, so the same two sweeps always give
// the same intervals.
baseline_comparison compare_to_baseline(const cell_samples& baseline,
                                        const cell_samples& current,
                                        const comparison_settings& settings);

// One "field: old -> new" line per difference, in a fixed order; an OpenMP
// variable is its own field, "(unset)" on the side that lacks it, and an
// empty value shows as "". Empty when the two are alike. The values are as
// given: whoever shows the lines makes them printable.
std::vector<std::string> setup_differences(const sweep_setup& baseline,
                                           const sweep_setup& current);

// Every configuration's cells, each keyed by its own configuration's label.
cell_samples samples_by_configuration(const std::vector<run_record>& runs);

// A sweep's set-up as setup_differences compares it.
sweep_setup setup_of(const sweep_context& context, std::string tool,
                     std::string label);

// The saved sweep old (from old_file, named old_name) beside now.
baseline_report compare_sweeps(const saved_sweep& old,
                               const std::string& old_file,
                               const std::string& old_name,
                               const saved_sweep& now,
                               const std::string& now_name, double threshold,
                               const bootstrap_settings& bootstrap);

}  // namespace pi_compare
