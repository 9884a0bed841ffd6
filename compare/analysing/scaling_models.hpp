// Fitting each program's scaling law to a sweep's cells: the Universal
// Scalability Law to the speedup of pi_partial_sums (and of any program
// whose speedup rises with the team), and a line to the cost of one
// critical entry of pi_locked_terms.
#pragma once

#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/results.hpp"

namespace pi_compare {

// The models of every configuration (configs, by index, as the cells name
// them), in the cells' order of programs. Intervals come from one bootstrap
// per model over the raw runs of all its cells and of the serial kernel,
// seeded as the cells' own intervals are.
std::vector<scaling_model> fit_scaling_models(
    const std::vector<cell_summary>& cells,
    const std::vector<std::string>& configs,
    const bootstrap_settings& bootstrap);

}  // namespace pi_compare
