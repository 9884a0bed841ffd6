// After the first plan: rounds of extra runs, each shared among the cells by
// allocate_round, until every cell reaches its goal or has its most runs,
// or the sweep's --budget is spent. The goal is --precision for every cell,
// or with --until-decided the width that would decide each cell's
// inconclusive verdicts; --precision without a budget is the same rounds
// with no limit on their time.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "model/cell.hpp"
#include "model/sweep.hpp"
#include "running/sweep_runner.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

struct round_inputs {
  // The sweep's start: a budget counts from it, warm-ups included.
  std::chrono::steady_clock::time_point started;
  const cell_samples* baseline = nullptr;  // --baseline's cells, if any
  bootstrap_settings bootstrap;            // for --until-decided's verdicts
};

// One round's runs, and the wall seconds each cell's next run is expected
// to take.
struct planned_round {
  std::vector<planned_run> runs;
  std::map<cell_key, double> run_seconds;
};

// One round planned from every run so far: a cell's cost per run is its
// median process time plus overhead (pi_compare's own share per run), it
// may have as many runs more as --max-runs and --max-cell-seconds leave it,
// and the round may take `left` seconds (infinite without a budget). The
// runs are shuffled from the seed and the round's number, so the extra
// runs of every cell and configuration interleave. Empty when no cell
// needs more.
planned_round plan_round(const std::vector<run_record>& runs,
                         const sweep_context& context,
                         const round_inputs& inputs, double overhead,
                         double left, std::uint64_t round);

// Under --precision or --budget, the rounds one after another. Each
// round's runs start only while the budget's time left can take them, so
// the sweep ends within it unless its first plan alone outlasts it (the
// first plan always runs whole: it is the fewest runs the intervals
// need). A stop signal ends the rounds at once.
void run_extra_rounds(const sweep_context& context,
                      const std::vector<run_settings>& settings,
                      progress_line& progress, sweep_outcome& outcome,
                      const round_inputs& inputs);

}  // namespace pi_compare
