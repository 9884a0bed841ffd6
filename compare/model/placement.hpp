// How a configuration's threads are placed and what its environment lets
// the runtime do to a team: decided before a sweep, kept with its results.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pi_compare {

using variable_map = std::map<std::string, std::string>;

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

// "tool", "user" or "unbound", as the exports spell it.
const char* placement_source_name(placement_choice choice);

// One line for a table's heading: "threads bound by pi_compare
// (OMP_PROC_BIND=close OMP_PLACES=cores)".
std::string describe(const thread_placement& placement);

}  // namespace pi_compare
