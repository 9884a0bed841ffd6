// Where the programs' threads run: the user's placement when the environment
// or --env sets one, otherwise pi_compare's own, so that no worker lands on
// the main thread's CPU and the parallel kernels time steadily.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "openmp_environment.hpp"

namespace pi_compare {

// The variables through which the runtimes take a placement.
inline const std::vector<std::string> placement_variables{
    "OMP_PROC_BIND", "OMP_PLACES", "GOMP_CPU_AFFINITY", "KMP_AFFINITY"};

// One thread per core, each team packed onto neighbouring cores; bound
// placements measured alike here, and all far steadier than none.
inline const std::vector<std::pair<std::string, std::string>> tool_placement{
    {"OMP_PROC_BIND", "close"}, {"OMP_PLACES", "cores"}};

enum class placement_choice {
  tool,     // none set: pi_compare binds the threads
  user,     // the environment or --env sets one: used as given
  unbound,  // --unbound: the runtime's default, on purpose
};

struct thread_placement {
  placement_choice chosen_by = placement_choice::tool;
  // The placement variables the runs see, with their values.
  std::vector<std::pair<std::string, std::string>> variables;

  // What pi_compare must add to every run's environment.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> added() const {
    return chosen_by == placement_choice::tool ? variables
                                               : decltype(variables){};
  }
};

// A variable set to nothing counts as unset, as the runtimes ignore it.
thread_placement choose_placement(const variable_map& effective, bool unbound);

// "tool", "user" or "unbound", as the exports spell it.
const char* placement_source_name(placement_choice choice);

// One line for a table's heading: "threads bound by pi_compare
// (OMP_PROC_BIND=close OMP_PLACES=cores)".
std::string describe(const thread_placement& placement);

}  // namespace pi_compare
