// A sweep set up from its options: every configuration's placement and team
// rules, the settings each run gets, the warnings, and the context that the
// results carry.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "model/machine.hpp"
#include "model/openmp_environment.hpp"
#include "model/run.hpp"
#include "model/sweep.hpp"
#include "options/options.hpp"

namespace pi_compare {

// One thread per core, each team packed onto neighbouring cores; bound
// placements measured alike here, and all far steadier than none.
inline const std::vector<std::pair<std::string, std::string>> tool_placement{
    {"OMP_PROC_BIND", "close"}, {"OMP_PLACES", "cores"}};

// Where the programs' threads run: the user's placement when the environment
// or --env sets one, otherwise pi_compare's own, so that no worker lands on
// the main thread's CPU and the parallel kernels time steadily. A variable
// set to nothing counts as unset, as the runtimes ignore it.
thread_placement choose_placement(const variable_map& effective, bool unbound);

// What every run of each configuration gets, by configuration index; stop
// is the flag the signal handlers raise.
std::vector<run_settings> settings_for(
    const compare_options& options,
    const std::vector<configuration_setup>& setups,
    const volatile std::sig_atomic_t* stop);

// The usage problem when --unbound changes nothing (every configuration's
// environment sets a placement, which is used as given), or "".
std::string unbound_problem(const compare_options& options,
                            const std::vector<configuration_setup>& setups);

// The options as the results record them; a seed not given is drawn here.
sweep_context describe_sweep(const compare_options& options,
                             const machine_info& machine);

}  // namespace pi_compare
