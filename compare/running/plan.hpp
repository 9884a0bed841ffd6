// A sweep's plan. First every cell of every configuration in one shuffled,
// interleaved order, warm-ups first. Then rounds of extra runs, each shared
// among the cells by allocate_round, until every cell reaches its goal or
// has its most runs, or the sweep's --budget is spent. The goal is
// --precision for every cell, or with --until-decided the width that would
// decide each cell's inconclusive verdicts; --precision without a budget is
// the same rounds with no limit on their time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"
#include "running/sweep_runner.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

// Every (configuration, program, team) cell gets `warmup` uncounted runs
// and `runs` counted ones; all warm-ups come first, then all counted runs.
// Each of the two groups is shuffled from the seed in blocks: a block holds
// one run of the same program, team and repeat in every configuration, in
// a shuffled order, and the blocks themselves are shuffled. So any
// 2 * configurations - 1 consecutive runs of a group hold every
// configuration, drift of the machine falls on all of them alike, and the
// runs that compare two configurations of a cell are made moments apart.
// A block of one configuration draws nothing from the generator, so one
// configuration's order is the blocks' own. configs holds the labels, by
// configuration index; none give no runs.
std::vector<planned_run> plan_sweep(const std::vector<std::string>& configs,
                                    const std::vector<std::string>& programs,
                                    const std::vector<int>& threads, int warmup,
                                    int runs, std::uint64_t seed);

// The sweep's own: its counting runs, then every configuration of its
// context, its programs and team sizes, warm-ups and runs, from its seed.
std::vector<planned_run> first_plan(const sweep_context& context);

// The seconds the sweep has taken so far, warm-ups included: a budget
// counts them all. Given to the rounds rather than read by them, so that
// what a budget allows follows from the time said, whatever the machine's
// pace.
using sweep_clock = std::function<double()>;

struct round_inputs {
  sweep_clock elapsed;
  const cell_samples* baseline = nullptr;  // --baseline's cells, if any
  comparison_settings comparison;  // --until-decided's, the summary's own
  // The shift the baseline's cells are judged against, from the runs so
  // far, as the final comparison takes it; none without a baseline.
  std::function<double(const std::vector<run_record>&)> baseline_shift;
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
