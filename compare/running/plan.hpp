// A sweep's first plan: every cell of every configuration in one shuffled,
// interleaved order, warm-ups first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/run.hpp"
#include "model/sweep.hpp"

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

// One untimed run with the critical-entry counter loaded for every cell
// built with OpenMP of every configuration that has a counter, in the
// order of configurations, programs and teams: the counter's callback runs
// inside the lock, so no timed run carries it.
std::vector<planned_run> counting_runs(const sweep_context& context);

// The sweep's own: its counting runs, then every configuration of its
// context, its programs and team sizes, warm-ups and runs, from its seed.
std::vector<planned_run> first_plan(const sweep_context& context);

}  // namespace pi_compare
