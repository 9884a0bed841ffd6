// Which cells a sweep's result shows, and how they are grouped: the one
// answer every table, the page and the plot take.
#pragma once

#include <string>
#include <vector>

#include "model/cell.hpp"

namespace pi_compare {

// Whether the cells come from more than one configuration, so that each
// is named with its configuration and compared with the reference's.
bool several_configurations(const std::vector<cell_summary>& cells);

// The reference configuration's label: the first cell's.
std::string reference_config(const std::vector<cell_summary>& cells);

// The cells in their order, the serial kernel without OpenMP once per
// configuration (its first team's cell): it runs at every team size, but
// its team changes nothing.
std::vector<const cell_summary*> shown_cells(
    const std::vector<cell_summary>& cells);

}  // namespace pi_compare
