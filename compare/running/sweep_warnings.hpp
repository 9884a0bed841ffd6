// What the machine and the environment say about a sweep before it runs:
// conditions that will show in its times or change its teams.
#pragma once

#include <string>
#include <vector>

#include "model/openmp_environment.hpp"
#include "running/machine_info.hpp"
#include "running/thread_placement.hpp"

namespace pi_compare {

// One sentence each, without the "pi_compare: warning: " in front.
std::vector<std::string> sweep_warnings(const std::vector<int>& teams,
                                        const thread_placement& placement,
                                        const team_rules& rules,
                                        const machine_info& machine);

}  // namespace pi_compare
