// One row per program and team size: the counted runs' timings and results,
// and what they cost beside the serial kernel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"

namespace pi_compare {

// A run is disturbed, something outside the program having interrupted it,
// when its involuntary context switches, or its CPU migrations where they
// were counted, exceed twice the cell's median plus this many: the constant
// keeps a cell whose median is near 0 from calling a run disturbed for a
// switch or two at a scheduler tick.
inline constexpr long disturbance_margin = 10;

inline constexpr char disturbance_rule[] =
    "a run is disturbed when its involuntary context switches or CPU "
    "migrations exceed twice its cell's median plus 10";

// Every cell a plan has: by program, then team, then configuration (configs
// holds the labels by index); the first configuration is the reference.
std::vector<cell_key> planned_cells(const std::vector<std::string>& configs,
                                    const std::vector<std::string>& programs,
                                    const std::vector<int>& teams);

// Only the cells that hold a run, in the same order (a program or team
// the lists lack after those they hold): saved sweeps shown together have
// as many cells as their runs fill, not every pairing of their
// configurations, programs and teams.
std::vector<cell_key> cells_with_runs(const std::vector<run_record>& runs,
                                      const std::vector<std::string>& programs,
                                      const std::vector<int>& teams);

// Valid counted runs only; warm-ups count nowhere, and invalid counted runs
// only in left_out. configs holds the labels by configuration index, the
// reference first. Each run is looked at a fixed number of times, whatever
// the number of cells.
std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& configs, const std::vector<cell_key>& keys,
    const summary_settings& settings = {});

// The bootstrap's seed follows the sweep's, so that a sweep's intervals
// can be had again from its saved runs; the precision and threshold are the
// sweep's.
summary_settings summary_settings_for(const sweep_context& context);

}  // namespace pi_compare
