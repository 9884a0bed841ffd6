// What the runs met besides the program, in words: whether their threads
// ran where they were placed, and which cells something else disturbed.
#pragma once

#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/results.hpp"

namespace pi_compare {

// A cell's runs column: "15", "14 (1 left out, 1 misplaced)",
// "15 (2 disturbed)".
std::string runs_column_text(const cell_summary& cell);

// One paragraph each: the places checked and the runs left out for them,
// and the disturbed cells with the rule that found them.
std::vector<std::string> run_condition_readings(const sweep_results& results);

}  // namespace pi_compare
