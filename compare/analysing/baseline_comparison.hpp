// A sweep against a saved baseline sweep: per cell, the ratio of the kernel
// medians with its interval and a verdict, and how the two were set up apart.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/results.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"

namespace pi_compare {

// Every cell with a counted run gets an entry, even when none of its runs is
// valid: a cell whose every run failed was still run, and saying it has no
// valid runs tells more than listing it as missing from one side.
// Warm-ups make no cell. Each cell is keyed by its own configuration's
// label.
cell_samples kernel_samples(const std::vector<run_record>& runs);

// Every cell of either side appears in exactly one of the three lists, each
// compared cell by compare_runs, and the cells the sweep-wide decision
// names, as name_slower_cells does over this one comparison.
// Before the cells, the shift they all share (analysing/machine_drift.hpp),
// which they are judged against when it is corrected for; identical holds
// the builds that are the same file on both sides.
baseline_comparison compare_to_baseline(
    const cell_samples& baseline, const cell_samples& current,
    const comparison_settings& settings,
    const std::set<std::pair<std::string, std::string>>& identical = {});

// The exit status's decision over every cell of every comparison at once,
// the cells compared between configurations (--fail-on-slower) among them:
// each cell's one-sided p-value of a slowdown beyond the threshold,
// Holm-adjusted over all the cells that have one, and a cell named when it
// is slower and its adjusted p-value is at most family_error_rate. Comparing a
// sweep with one just like it then names a cell with probability at most about
// 5 %, however many cells there are, where deciding cell by cell at 95 % with
// a threshold too small to help names one in most sweeps of sixty cells.
void name_slower_cells(const std::vector<baseline_comparison*>& comparisons,
                       const std::vector<cell_comparison*>& also = {});

// One "field: old -> new" line per difference, in a fixed order; an OpenMP
// variable is its own field, "(unset)" on the side that lacks it, and an
// empty value shows as "". Empty when the two are alike. The values are as
// given: whoever shows the lines makes them printable.
std::vector<std::string> setup_differences(const sweep_setup& baseline,
                                           const sweep_setup& current);

// The ratio compare_sweeps judges the cells of now against: the shift the
// cells share where it is corrected for, else 1. For planning the runs that
// are to decide those verdicts.
double judged_shift(const saved_sweep& old, const saved_sweep& now,
                    const comparison_settings& settings);

// The saved sweep old (from old_file, named old_name) beside now. The
// machine's drift is corrected for only where the two were set up alike
// but for the load: with other settings, the settings may be the change.
baseline_report compare_sweeps(const saved_sweep& old,
                               const std::string& old_file,
                               const std::string& old_name,
                               const saved_sweep& now,
                               const std::string& now_name,
                               const comparison_settings& settings);

}  // namespace pi_compare
