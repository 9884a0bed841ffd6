// A sweep's plan and settings as it ran, what it ran on, and how it ended;
// as it ran, or read back from the JSON file pi_compare saved it to; and
// one task of a `pi_compare slurm` job array, a sweep of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/configuration.hpp"
#include "model/run.hpp"

namespace pi_compare {

// What a sweep ran on: recorded with its results so that figures from two
// machines are never mistaken for one another.
struct machine_info {
  std::string cpu_model;
  // The CPUs (hardware threads) this process may run on, saved as "cores".
  int usable_cpu_count = 1;
  double load_average = 0.0;               // one-minute, at the start
  std::optional<double> load_average_end;  // and at the end of the sweep
  // The CPUs that other processes kept busy on average over the sweep, of
  // those this process may use; none before it ends or where the kernel
  // does not say.
  std::optional<double> others_cpus;
  variable_map openmp_environment;  // OMP_*, GOMP_*, KMP_*
  std::string compiler;             // that built the programs beside pi_compare
  std::string build_type;
  std::string build_flags;
  std::string date_utc;  // ISO 8601
  // The node it ran on, as Slurm names it or else the host's name: "" in
  // the files saved before it was.
  std::string host;

  // For checking where the runs' threads ran; not saved.
  cpu_topology cpus;
  // Why CPU migrations cannot be counted here, or "".
  std::string migrations_problem;
};

// What the command line sets for a sweep, held by the options and, as the
// sweep ran, by its context; the defaults are the command line's.
struct sweep_settings {
  int warmup = 1;
  int runs = 6;  // the fewest whose median has a 95 % interval
  // The team sizes, as --threads gives them; empty until the defaults are
  // filled in (1, 2, 4, ... up to the cores, and the cores).
  std::vector<int> threads;
  std::vector<std::string> programs;  // empty until filled in: all four
  std::vector<std::pair<std::string, std::string>> env;  // --env
  double timeout_seconds = 120.0;
  // --precision: the relative half-width (a fraction) each cell's median
  // interval must reach; runs then starts at 6 and max_runs caps each cell.
  std::optional<double> precision;
  int max_runs = 0;
  std::optional<double> max_cell_seconds;  // with --precision or --budget
  // --budget: the whole sweep's wall seconds, warm-ups included; and
  // --until-decided, which spends it on the cells still inconclusive.
  std::optional<double> budget_seconds;
  bool until_decided = false;
  double threshold = 0.05;  // --threshold as a fraction
  // --fail-on-slower: the comparisons between configurations decide exit
  // status 3 too, over every compared cell at once.
  bool fail_on_slower = false;
  // --no-drift-correction: a baseline's cells are judged against 1 even
  // where every cell shares a shift since the baseline was made.
  bool no_drift_correction = false;
};

struct sweep_context : sweep_settings {
  machine_info machine;
  std::uint64_t seed = 0;
  double sweep_seconds = 0.0;  // the whole sweep, as pi_compare saw it
  std::vector<std::string> warnings;
  std::vector<configuration_setup> configurations;  // never empty once run

  // The reference configuration's (the first), or none before any.
  [[nodiscard]] thread_placement placement() const {
    return configurations.empty() ? thread_placement{}
                                  : configurations.front().placement;
  }
};

struct sweep_outcome {
  std::vector<run_record> runs;  // the runs that ended by themselves
  std::size_t planned_runs = 0;
  int interruption_signal = 0;  // the signal that stopped the sweep, or 0
  // What stopped pi_compare short of the plan or the end (a run that could
  // not be started, an internal failure), or "".
  std::string error;

  [[nodiscard]] bool interrupted() const { return interruption_signal != 0; }
  // Whether a later round may still run.
  [[nodiscard]] bool stopped() const { return interrupted() || !error.empty(); }
};

// The configurations' labels by index, the reference first.
inline std::vector<std::string> configuration_labels(
    const sweep_context& context) {
  std::vector<std::string> labels;
  for (const configuration_setup& setup : context.configurations) {
    labels.push_back(setup.config.label);
  }
  if (labels.empty()) labels.emplace_back();
  return labels;
}

struct saved_sweep {
  int schema_version = 0;    // as the file states it
  std::string label;         // "" when the file has none
  std::string tool_version;  // "" when the file has none
  // The machine, the settings (env in the JSON object's sorted order, and
  // sweep_seconds) and the warnings.
  sweep_context context;
  // The runs in the file's order, every report and parse problem derived
  // anew from the run's stdout as the sweep derived it, and how the sweep
  // ended. A version 1 file always holds a whole sweep, so its planned_runs
  // is its number of runs.
  sweep_outcome outcome;
  // The sweep-wide decision (--fail-on-slower) on each cell compared with
  // the reference configuration, as the sweep made it: its Holm-adjusted
  // p-value and whether it named the cell. Empty in files that hold none.
  std::map<cell_key, std::pair<double, bool>> gate_decisions;
};

// A task as the scheduler and the task itself left it: where it ran, how
// it ended, and where its files are.
struct slurm_task {
  int index = 0;                 // SLURM_ARRAY_TASK_ID
  std::string node;              // "" when it never started
  std::string state;             // Slurm's JobState: "COMPLETED", "FAILED", ...
  std::string reason;            // Slurm's Reason: "NonZeroExitCode", ...
  bool recorded = false;         // the scheduler still held the task's record
  std::optional<int> exit_code;  // from ExitCode=CODE:SIGNAL
  int signal = 0;
  int restarts = 0;  // Slurm's Restarts: the times it was requeued
  // The nodes its script started on, an attempt each, in order, as the
  // script itself wrote them down: empty when it never started.
  std::vector<std::string> attempt_nodes;
  std::string label;      // NODE, or NODE-taskN where several share a node
  std::string json_path;  // "" when it never started
  std::string log_path;   // its standard output and error
  bool requeue = false;   // submitted with --requeue
  // When its array was submitted, as the file system that holds --out
  // dates files (nanoseconds since the epoch): a saved sweep dated before
  // it was left by an earlier array.
  std::int64_t submitted_ns = 0;
};

}  // namespace pi_compare
