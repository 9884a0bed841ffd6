// --precision: which cells still need runs for their median's interval to
// be as narrow as asked, and the round of extra runs that gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/sweep.hpp"
#include "running/progress.hpp"

namespace pi_compare {

struct precision_goal {
  std::vector<std::string> configs;  // labels, by configuration index
  std::vector<std::string> programs;
  std::vector<int> threads;
  double relative_half_width = 0.0;  // --precision as a fraction
  int max_runs = 0;                  // counted runs a cell may have
  // The most a cell's counted runs may take together (their process
  // seconds), so that a slow cell cannot take the sweep's whole time;
  // nullopt for no limit.
  std::optional<double> max_cell_seconds;
};

// One round: every cell that has a valid run, fewer than max_runs counted
// runs and a median interval still too wide gets extra counted runs, as
// many as the half-width's 1/sqrt(runs) shrinking predicts it needs, but
// at most as many as it has (so a few noisy runs cannot ask for hundreds)
// and never beyond max_runs or, at the cell's median process time per
// run, beyond max_cell_seconds. The round is shuffled from the seed, so the
// extra runs of every cell and configuration interleave. Empty when no
// cell needs more.
std::vector<planned_run> next_precision_round(
    const std::vector<run_record>& runs, const precision_goal& goal,
    std::uint64_t seed);

// Under --precision, rounds of extra runs until every cell's median is as
// precise as asked or has its most runs; a stop signal ends it at once.
void run_precision_rounds(const sweep_context& context,
                          const std::vector<run_settings>& settings,
                          progress_line& progress, sweep_outcome& outcome);

}  // namespace pi_compare
