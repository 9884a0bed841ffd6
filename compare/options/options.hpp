// pi_compare's command lines: the sweep's, `report`'s and `slurm`'s, parsed
// by one parser from one table of options; what they leave out filled in,
// and everything about them that can be found wrong before a single run.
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

namespace pi_compare {

constexpr int largest_team = 4096;
constexpr int most_runs = 10000;
// A run that needs longer than a day is not one of these programs'.
constexpr double longest_timeout_seconds = 86400.0;
constexpr int default_max_runs = 50;
// A plan beyond this is a usage error unless --max-planned-runs allows it:
// far beyond any sweep that is meant (the main job plans about 200 runs, a
// comparison of two runtimes about 1000), and within what a plan and its
// records may cost in memory.
constexpr std::uint64_t default_max_planned_runs = 100000;
// --max-planned-runs allows at most this: a plan costs about 100 bytes a
// run before it runs, and every run keeps its output.
constexpr std::uint64_t largest_max_planned_runs = 10000000;

struct compare_options : sweep_settings {
  // --bin-dir's builds; one unlabelled with an empty directory (beside
  // pi_compare) when none is given.
  std::vector<build_spec> builds{build_spec{}};
  std::vector<varied_setting> varied;  // --vary's axes
  // --max-planned-runs: the most runs the plan may hold (size_of_plan).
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
  bool no_drift_correction = false;  // as the sweep's option
  output_request outputs;
};

// `pi_compare slurm`: where the tasks' files go, how many tasks and how they
// hold their nodes, what sbatch is told, and the sweep every task runs.
struct slurm_options {
  std::string out_dir;       // --out: every task's file and Slurm log
  std::optional<int> tasks;  // --tasks; unset: one per node
  bool shared = false;       // --shared: no --exclusive
  bool requeue = false;      // --requeue: a task may rerun on another node
  std::optional<double> max_pending;  // --max-pending SECONDS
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

// 1, 2, 4, ... below the count of CPUs this process may use, then the count.
std::vector<int> default_threads(int cpu_count);

// Every program, the default team sizes of the machine, and the programs
// beside pi_compare for a build given no directory.
compare_options with_defaults(compare_options options,
                              const machine_info& machine);

// The size of a sweep's plan, known from its options before anything of it
// is built.
struct plan_size {
  std::uint64_t configurations = 0;  // builds times every axis's values
  std::uint64_t cells = 0;           // configurations, programs, teams
  std::uint64_t runs_per_cell = 0;   // warm-ups and the most counted runs
  std::uint64_t runs = 0;            // everything the sweep may start
};

// Counted without building anything, saturating at the largest
// std::uint64_t; the options have their defaults (with_defaults). Under
// --precision a cell may get up to --max-runs counted runs.
plan_size size_of_plan(const compare_options& options);

// The usage problem when the plan is larger than options.max_planned_runs
// allows, naming its size and how it comes about, or "".
std::string plan_size_problem(const compare_options& options);

// The usage problem, naming the option and the path, or "" when everything
// can run; then request.gnuplot is set when --plot asks for it.
// Every build's programs are looked for in its folder, and no folder may
// be two builds, however it is spelled: its runs would be one build
// compared with itself under two names.
std::string check_inputs(const compare_options& options,
                         output_request& request);

// The outputs alone (the plot's format, every export path, gnuplot), as
// check_inputs checks them.
std::string check_outputs(output_request& request);

}  // namespace pi_compare
