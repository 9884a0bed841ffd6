// --budget: rounds of extra runs, each shared among the cells by
// allocate_round, until every cell reaches its goal or the sweep's wall
// time is spent.
#pragma once

#include <chrono>

#include "model/cell.hpp"
#include "model/sweep.hpp"
#include "running/progress.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

struct budget_inputs {
  // The sweep's start: the budget counts from it, warm-ups included.
  std::chrono::steady_clock::time_point started;
  const cell_samples* baseline = nullptr;  // --baseline's cells, if any
  bootstrap_settings bootstrap;            // for --until-decided's verdicts
};

// After the first plan: each round is planned from every run so far (a
// cell's cost per run is its median process time plus pi_compare's own
// share per run, measured over the sweep), shuffled from the seed, and
// its runs start only while the time left can take them, so the sweep
// ends within the budget unless its first plan alone outlasts it (the
// first plan always runs whole: it is the fewest runs the intervals
// need). The goal is --precision for every cell, or with --until-decided
// the width that would decide each cell's inconclusive verdicts. A stop
// signal ends it at once.
void run_budget_rounds(const sweep_context& context,
                       const std::vector<run_settings>& settings,
                       progress_line& progress, sweep_outcome& outcome,
                       const budget_inputs& inputs);

}  // namespace pi_compare
