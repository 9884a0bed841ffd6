// Choosing a configuration's placement from its environment.
#include "running/thread_placement.hpp"

namespace pi_compare {

// Gathers the non-empty placement variables from the environment, then takes the first case that
// holds: the user's variables, the unbound request, pi_compare's own pair.
thread_placement choose_placement(const variable_map& effective, bool unbound) {
  thread_placement placement;
  for (const std::string& name : placement_variables) {
    const auto found = effective.find(name);
    if (found != effective.end() && !found->second.empty()) {
      placement.variables.emplace_back(name, found->second);
    }
  }
  // Even OMP_PROC_BIND=false counts here, so unbound changes nothing once one of these variables
  // is set.
  if (!placement.variables.empty()) {
    placement.chosen_by = placement_choice::user;
  } else if (unbound) {
    placement.chosen_by = placement_choice::unbound;
  } else {
    placement.chosen_by = placement_choice::tool;
    placement.variables = tool_placement;
  }
  return placement;
}

}  // namespace pi_compare
