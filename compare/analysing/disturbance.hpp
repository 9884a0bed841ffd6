// Runs that something outside the program disturbed: far more involuntary
// context switches or CPU migrations than their cell's other runs.
#pragma once

#include <vector>

#include "model/cell.hpp"
#include "model/run.hpp"

namespace pi_compare {

// A run is disturbed when its involuntary context switches, or its CPU
// migrations where they were counted, exceed twice the cell's median plus
// this many: the constant keeps a cell whose median is near 0 from calling
// a run disturbed for a switch or two at a scheduler tick.
inline constexpr long disturbance_margin = 10;

inline constexpr char disturbance_rule[] =
    "a run is disturbed when its involuntary context switches or CPU "
    "migrations exceed twice its cell's median plus 10";

// Marks the cell's disturbed runs (the cell's valid counted runs, in the
// sweep's order) and whether they explain its spread: without them the
// cell's range (max - min) is at most half of what it is with them.
void mark_disturbed(cell_summary& cell,
                    const std::vector<const run_record*>& runs);

}  // namespace pi_compare
