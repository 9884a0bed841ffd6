// pi_compare's command lines: the sweep's, `report`'s and `slurm`'s, parsed
// by one parser from one table of options.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/configuration.hpp"
#include "model/output_request.hpp"
#include "model/sweep.hpp"
#include "options/value_checks.hpp"

namespace pi_compare {

struct compare_options : sweep_settings {
  // --bin-dir's builds; one unlabelled with an empty directory (beside
  // pi_compare) when none is given.
  std::vector<build_spec> builds{build_spec{}};
  std::vector<varied_setting> varied;  // --vary's axes
  // --max-planned-runs: the most runs the plan may hold (options/plan_size).
  std::uint64_t max_planned_runs = default_max_planned_runs;
  std::optional<std::uint64_t> seed;
  bool unbound = false;
  // --baseline: a saved sweep to compare this one with.
  std::string baseline_path;
  // --label: the sweep's name where sweeps are shown side by side; unset
  // gives the host name.
  std::optional<std::string> label;
  output_request outputs;
};

// `pi_compare report FILE... [--reference] [OPTIONS]`: saved sweeps shown
// together, nothing run; the first file is the reference for the others
// with --reference.
struct report_options {
  std::vector<std::string> files;
  bool reference = false;
  double threshold = 0.05;
  output_request outputs;
};

// `pi_compare slurm`: where the tasks' files go, how many tasks and how they
// hold their nodes, what sbatch is told, and the sweep every task runs.
struct slurm_options {
  std::string out_dir;       // --out: every task's file and Slurm log
  std::optional<int> tasks;  // --tasks; unset: one per node
  bool shared = false;       // --shared: no --exclusive
  // Passed to sbatch as they are ("" for none).
  std::string partition;
  std::string nodelist;
  std::string account;
  std::string time_limit;
  // The sweep options each task is given: every one the user gave but the
  // merged report's (its outputs and --threshold), each as --NAME=VALUE.
  std::vector<std::string> task_args;
  // Every sweep option, read as the sweep reads them: the merged report's
  // outputs and threshold, and the team sizes --shared asks CPUs for.
  compare_options sweep;
};

// The largest team a task runs, which --shared asks CPUs for.
int largest_team_of(const slurm_options& options);

// Either the command's options, or the exit status to end with at once: 0
// after --help or --version were written to out, 1 when out could not take
// them (said on err), 2 after a usage error (said on err, one line naming
// the option). An option that takes a value may be given once (but --env,
// --vary and --bin-dir): a second would otherwise silently replace the
// first.
using parsed_command =
    std::variant<int, compare_options, report_options, slurm_options>;
parsed_command parse_command_line(int argc, const char* const* argv,
                                  std::ostream& out, std::ostream& err);

// "1,2,4", "1-8" or a mix such as "1-4,8,16"; nullopt unless every entry is
// a whole number from 1 to max_team.
std::optional<std::vector<int>> parse_team_list(const std::string& text,
                                                int max_team);

}  // namespace pi_compare
