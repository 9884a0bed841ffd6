// The runs as CSV, one row a run.
#pragma once

#include <string>
#include <vector>

#include "model/comparison.hpp"
#include "model/run.hpp"

namespace pi_compare {

// One row per run; every field printable.
// Against a baseline, every row also carries its cell's comparison.
std::string runs_csv(const std::vector<run_record>& runs,
                     const baseline_report* baseline = nullptr);

}  // namespace pi_compare
