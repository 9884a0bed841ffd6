// Where the programs' threads run: the user's placement when the environment
// or --env sets one, otherwise pi_compare's own, so that no worker lands on
// the main thread's CPU and the parallel kernels time steadily.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/placement.hpp"

namespace pi_compare {

// The variables through which the runtimes take a placement.
inline const std::vector<std::string> placement_variables{
    "OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY", "KMP_AFFINITY"};

// One thread per core, each team packed onto neighbouring cores; bound
// placements measured alike here, and all far steadier than none.
inline const std::vector<std::pair<std::string, std::string>> tool_placement{
    {"OMP_PROC_BIND", "close"}, {"OMP_PLACES", "cores"}};

// A variable set to nothing counts as unset, as the runtimes ignore it.
thread_placement choose_placement(const variable_map& effective, bool unbound);

}  // namespace pi_compare
