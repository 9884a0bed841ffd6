// One build of the programs with one value of every varied setting, and
// what its environment made of placement and teams: decided before a
// sweep, kept with its results.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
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
  // Why the OpenMP runtime left the threads unbound although pi_compare
  // placed them ("" when it did not): a placement the user did not ask for
  // is not a run's fault.
  std::string not_applied;

  // What pi_compare must add to every run's environment.
  [[nodiscard]] std::vector<std::pair<std::string, std::string>> added() const {
    return chosen_by == placement_choice::tool ? variables
                                               : decltype(variables){};
  }
};

// "tool", "user" or "unbound", as the exports spell it.
inline const char* placement_source_name(placement_choice choice) {
  return choice == placement_choice::tool   ? "tool"
         : choice == placement_choice::user ? "user"
                                            : "unbound";
}

// One line for a table's heading: "threads bound by pi_compare
// (OMP_PROC_BIND=close OMP_PLACES=cores)"; where pi_serial_plain ran, when
// it is among the programs (with_plain).
std::string describe(const thread_placement& placement, bool with_plain = true);

// The inherited OpenMP variables with --env's values laid over them.
variable_map effective_environment(
    const variable_map& inherited,
    const std::vector<std::pair<std::string, std::string>>& overrides);

// Which variables shrink or cap a team, read as the runtimes read them.
team_rules read_team_rules(const variable_map& effective);

// One thread's place as the OpenMP runtime showed it: its number, its
// team's size and the CPUs it was allowed, sorted and each once.
struct thread_affinity {
  int thread = 0;
  int team = 0;
  std::vector<int> cpus;
};

// What every run of a configuration must show of its threads' places.
// The CPUs pi_compare may use and the core of each: what placements are
// checked against.
struct cpu_topology {
  std::vector<int> usable_cpus;  // sorted
  // The core of every usable CPU (its package and core numbers in one);
  // a CPU missing here is a core of its own.
  std::map<int, long> core_of;

  [[nodiscard]] long core(int cpu) const {
    const auto found = core_of.find(cpu);
    return found != core_of.end() ? found->second : -1L - cpu;
  }
};

struct placement_rules {
  // pi_compare asked the runtime to show them (the user had not set
  // OMP_DISPLAY_AFFINITY); otherwise nothing is checked.
  bool asked_to_show = false;
  // Cores as places, bound close or spread: each thread within one core,
  // and no two threads on one core while the team fits the cores.
  bool one_core_each = false;
  cpu_topology cpus;
};

// "0-3,8": the runtimes' way of writing a set of CPUs.
inline std::string cpu_list_text(const std::vector<int>& cpus) {
  std::string text;
  for (std::size_t k = 0; k < cpus.size();) {
    std::size_t last = k;
    while (last + 1 < cpus.size() && cpus[last + 1] == cpus[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(cpus[k]);
    if (last > k) text += '-' + std::to_string(cpus[last]);
    k = last + 1;
  }
  return text;
}

struct build_spec {
  std::string label;    // empty for a lone --bin-dir DIR
  std::string bin_dir;  // as given; empty: beside pi_compare
};

// One environment variable and the values it takes over the sweep.
struct varied_setting {
  std::string key;
  std::vector<std::string> values;  // in the order given
};

// One build with one value of every axis.
struct configuration {
  std::string label;  // raw text: shown through printable()
  std::string bin_dir;
  // One pair an axis, in the axes' order, added to --env's.
  std::vector<std::pair<std::string, std::string>> env;
};

// One configuration as it ran.
struct configuration_setup {
  configuration config;
  thread_placement placement;
  team_rules team_limits;
  // The critical-entry counter its counting runs load, or "" where its
  // runtime cannot load one or none lies beside its programs.
  std::string critical_counter;
  // Why its runs are not counted, said as a reason ("GCC's runtime has no
  // tool interface"), or "" when they are meant to be.
  std::string uncounted_reason;
  placement_rules places;  // what every run's threads must show
  bool count_migrations = false;
  // Each program's SHA-256 as the sweep found it, so that a later sweep
  // knows which builds are the very same files; empty in older saved files.
  std::map<std::string, std::string> program_sha256;
};

// The words a label is made of, spelled so that no two configurations
// share a label: a varied value as a label holds it (KEY=VALUE, the pairs
// separated by spaces) is bare when it is not empty and holds no space,
// control character, quote, backslash or byte that is not UTF-8; otherwise
// in single quotes, each quote and backslash after a backslash and each
// byte that is not UTF-8 as \xNN, so that the label survives the JSON
// export as it is: OMP_PLACES='{0}, {1}', X='', Y='it\'s', Z='\xFF'.
std::string label_value(std::string_view value);

// The label of a sweep's configuration in a merged sweep: NAME for a sweep
// of one configuration (an empty label), NAME/CONFIG otherwise. The name
// is bare unless it holds a '/', a control character, a quote, a
// backslash or a byte that is not UTF-8, then quoted as above.
std::string merged_label(std::string_view sweep_name,
                         const std::string& config);

}  // namespace pi_compare
