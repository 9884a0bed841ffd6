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

// A cell by its configuration's index, its program and its team.
struct cell_place {
  std::size_t configuration = 0;
  std::string program;
  int team = 1;
};

// Every cell a plan has: by program, then team, then configuration; the
// first configuration is the reference.
std::vector<cell_place> planned_cells(std::size_t configurations,
                                      const std::vector<std::string>& programs,
                                      const std::vector<int>& teams);

// Only the cells that hold a run, in the same order (a program or team
// the lists lack after those they hold): saved sweeps shown together have
// as many cells as their runs fill, not every pairing of their
// configurations, programs and teams.
std::vector<cell_place> cells_with_runs(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& programs, const std::vector<int>& teams);

// Valid counted runs only; warm-ups count nowhere, and invalid counted runs
// only in left_out. configs holds the labels by configuration index. Each
// run is looked at a fixed number of times, whatever the number of cells.
std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& configs,
    const std::vector<cell_place>& places,
    const summary_settings& settings = {});

// The bootstrap's seed follows the sweep's, so that a sweep's intervals
// can be had again from its saved runs; the precision and threshold are the
// sweep's.
summary_settings summary_settings_for(const sweep_context& context);

}  // namespace pi_compare
