// The OpenMP environment the programs will see, read as their runtimes read
// it: which variables shrink or cap a team, and how threads are placed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/placement.hpp"

namespace pi_compare {

// The inherited OpenMP variables with --env's values laid over them.
variable_map effective_environment(
    const variable_map& inherited,
    const std::vector<std::pair<std::string, std::string>>& overrides);

team_rules read_team_rules(const variable_map& effective);

}  // namespace pi_compare
