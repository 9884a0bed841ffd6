// What the machine and the environment say about a sweep before it runs:
// conditions that will show in its times, and whether the runtime forms the
// teams asked for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "machine_info.hpp"

namespace pi_compare {

// --env's overrides of the inherited environment; nullopt removes one.
using environment_overrides = std::map<std::string, std::optional<std::string>>;

// One sentence each, without the "pi_compare: warning: " in front.
std::vector<std::string> sweep_warnings(const std::vector<int>& teams,
                                        const environment_overrides& env,
                                        const machine_info& machine);

// False when OMP_DYNAMIC or OMP_THREAD_LIMIT lets the runtime form smaller
// teams than asked for.
bool teams_are_exact(const environment_overrides& env,
                     const machine_info& machine);

}  // namespace pi_compare
