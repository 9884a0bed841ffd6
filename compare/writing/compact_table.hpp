// The table a first reader needs: per cell the median with its interval,
// the speedup, the cost of one critical entry and, beside a reference, the
// ratio and its verdict; within the terminal's width where it can be.
#pragma once

#include <cstddef>

#include "model/results.hpp"
#include "writing/table.hpp"

namespace pi_compare {

// The widest a line of the compact table is let be: 100 columns, or the
// terminal's width when standard output is a narrower terminal.
std::size_t table_width_limit();

// Whether the tables set the configurations beside the reference: a report
// that compares its later sweeps with the first as baselines says those
// comparisons in its sections instead, and compares in the tables only the
// first sweep's own configurations, if it has several.
bool compares_with_reference(const sweep_results& results);

// The compact table: intervals are left out, the least needed first, until
// it fits width (or nothing more can go). The serial kernel without OpenMP
// has no team and is one row (its first team's cell).
text_table compact_table(const sweep_results& results, std::size_t width);

}  // namespace pi_compare
