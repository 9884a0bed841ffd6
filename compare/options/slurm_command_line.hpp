// `pi_compare slurm`'s command line: where the tasks' files go, how many
// tasks and how they hold their nodes, what sbatch is told, and the sweep
// options every task runs with.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "options/options.hpp"

namespace pi_compare {

struct slurm_options {
  std::string out_dir;       // --out: every task's file and Slurm log
  std::optional<int> tasks;  // --tasks; unset: one per node
  bool shared = false;       // --shared: no --exclusive
  // Passed to sbatch as they are ("" for none).
  std::string partition;
  std::string nodelist;
  std::string account;
  std::string time_limit;
  // The sweep options each task is given, as the user wrote them, less the
  // ones that belong to the merged report (the exports, --threshold, --quiet,
  // --wide, --color).
  std::vector<std::string> task_args;
  // Every sweep option, read as the sweep reads them: the merged report's
  // outputs and threshold, and the team sizes --shared asks CPUs for.
  compare_options sweep;
};

// The largest team a task runs, which --shared asks CPUs for.
int largest_team_of(const slurm_options& options);

// argv[0] is "slurm". The same exit statuses as parse_options: 0 after
// --help, 2 after a usage error (one line on err naming the option).
std::variant<slurm_options, int> parse_slurm_options(int argc,
                                                     const char* const* argv,
                                                     std::ostream& out,
                                                     std::ostream& err);

}  // namespace pi_compare
