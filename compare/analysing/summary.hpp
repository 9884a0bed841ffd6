// One row per program and team size: the counted runs' timings and results,
// and what they cost beside the serial kernel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"

namespace pi_compare {

// Valid counted runs only; warm-ups count nowhere, and invalid counted runs
// only in left_out. Cells come by program, then team, then configuration
// (configs, by index); the first configuration is the reference.
std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& configs,
    const std::vector<std::string>& programs, const std::vector<int>& teams,
    const summary_settings& settings = {});

// The bootstrap's seed follows the sweep's, so that a sweep's intervals
// can be had again from its saved runs; the precision and threshold are the
// sweep's.
summary_settings summary_settings_for(const sweep_context& context);

}  // namespace pi_compare
