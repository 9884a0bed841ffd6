// The runs as CSV, one row a run.
#pragma once

#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/comparison.hpp"
#include "model/run.hpp"

namespace pi_compare {

// One row per run; every field printable. With several configurations
// (some cell has a ratio to the reference), every row also carries its
// cell's ratio to the reference and its verdict; against a baseline, its
// cell's comparison. In a merged report (merged) the runs are labelled as
// merge_saved_sweeps labels them, and each later sweep's runs carry the
// comparison with the first.
std::string runs_csv(const std::vector<run_record>& runs,
                     const std::vector<baseline_report>& baselines = {},
                     bool merged = false,
                     const std::vector<cell_summary>& cells = {});

}  // namespace pi_compare
