// The OpenMP environment the programs will see, read as their runtimes read
// it: which variables shrink or cap a team, and how threads are placed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pi_compare {

using variable_map = std::map<std::string, std::string>;

// The inherited OpenMP variables with --env's values laid over them.
variable_map effective_environment(
    const variable_map& inherited,
    const std::vector<std::pair<std::string, std::string>>& overrides);

// What the environment lets the runtime do to the team a run asks for.
struct team_rules {
  // False when the runtime may form a smaller team than asked for
  // (OMP_DYNAMIC true, or a value the runtimes read differently).
  bool exact = true;
  std::optional<int> thread_limit;  // OMP_THREAD_LIMIT, when valid
  std::vector<std::string> notes;   // for the user, one sentence each

  // The team a run asking for `asked` threads will have, when exact.
  [[nodiscard]] int expected_team(int asked) const {
    return thread_limit && *thread_limit < asked ? *thread_limit : asked;
  }
};

team_rules read_team_rules(const variable_map& effective);

}  // namespace pi_compare
