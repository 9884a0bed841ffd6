// `pi_compare slurm`'s command line: its own options, and the sweep's,
// checked here, before anything is submitted, exactly as a sweep checks
// them; every one given outside the merged report's Outputs goes to the
// tasks.
#include <algorithm>
#include <map>

#include "options/option_table.hpp"

namespace pi_compare {
namespace {

// Far beyond any cluster's MaxArraySize; the scheduler refuses what it
// does not allow, in its own words.
constexpr int most_tasks = 100000;
// A week: longer than any wait for a node that is worth it.
constexpr double most_pending_seconds = 7.0 * 24 * 3600;

const std::string slurm_group = "Slurm";

help_extras slurm_help() {
  return {
      {"pi_compare slurm --out DIR [SLURM OPTIONS] [OPTIONS]"},
      {"Every option of `pi_compare --help` but --label (each task is "
       "labelled by its node) and --baseline; the Outputs, --threshold "
       "among them, are the merged report's, the others every task's.",
       "Before submitting, pi_compare writes a check file into DIR; each task "
       "reads it back before it measures, so a node that does not share DIR "
       "(or cannot run this pi_compare) is named, with its log, instead of "
       "measured.",
       "Progress: tasks pending, running and done, from squeue every half "
       "second. SIGINT or SIGTERM cancels the array (scancel), waits for its "
       "tasks to end and shows those that finished.",
       "Exit status: as `pi_compare report --reference`; 1 also when a task "
       "failed (it is named with its node and log; the others are still "
       "shown) or --max-pending gave up, 2 without the Slurm commands or when "
       "the scheduler refuses "
       "the request (its own message is shown), 128 + N after signal N."},
      {{"pi_compare slurm --out ~/pi --partition new", "its every node"},
       {"pi_compare slurm --out pi --shared --tasks 2 --threads 1,2",
        "side by side"}}};
}

// An option of the sweep's that a task cannot take: said so, in words.
void refuse(CLI::App& slurm, const std::string& name, const std::string& why) {
  option_adder{slurm, ""}.value(name, "", "", [name, why](const std::string&) {
    return name + ": " + why;
  });
}

void add_own_options(CLI::App& slurm, slurm_options& options) {
  const option_adder add{slurm, slurm_group};
  add.value("--out", "DIR",
            "a folder the nodes share: each task writes DIR/NODE.json "
            "(NODE-taskN where several tasks share a node) and its log "
            "DIR/slurm-JOB_N.log",
            kept(options.out_dir));
  add.value("--tasks", "N",
            "tasks in the array (default: one per node of the partition, or "
            "of --nodelist, that takes jobs)",
            whole_into("--tasks", 1, most_tasks, options.tasks));
  add.flag("--shared",
           "let tasks share nodes: each asks for as many CPUs as the largest "
           "team of --threads (which it then needs) instead of --exclusive",
           options.shared);
  add.flag("--requeue",
           "let Slurm rerun a task whose node failed on another node "
           "(default: --no-requeue, since a rerun elsewhere measures another "
           "node); each attempt keeps its own log",
           options.requeue);
  add.value(
      "--max-pending", "SECONDS",
      "give up, cancel the array and exit 1 naming the scheduler's "
      "reason once tasks have pended SECONDS with none running "
      "(default: wait)",
      amount_into("--max-pending", most_pending_seconds, 1.0,
                  "give a number of seconds above 0", options.max_pending));
  add.value("--partition", "P", "passed to sbatch (default: its default)",
            kept(options.partition));
  add.value("--nodelist", "LIST",
            "the nodes to run on: one is passed to sbatch as --nodelist, "
            "several as --exclude of the partition's others",
            kept(options.nodelist));
  add.value("--account", "A", "passed to sbatch", kept(options.account));
  add.value("--time", "LIMIT", "passed to sbatch as each task's time limit",
            kept(options.time_limit));
}

// What a task is given: every sweep option given, in the order given, each
// occurrence as --NAME=VALUE so that no value can read as an option, and a
// flag given plainly as its name.
std::vector<std::string> task_arguments(const CLI::App& slurm) {
  std::vector<std::string> args;
  std::map<const CLI::Option*, std::size_t> occurrences;
  for (const CLI::Option* option : slurm.parse_order()) {
    const std::string& group = option->get_group();
    const std::string& value = option->results().at(occurrences[option]++);
    if (group == slurm_group || group == output_group) continue;
    const bool plain_flag = option->get_expected_max() == 0 && value == "true";
    args.push_back(option->get_name() + (plain_flag ? "" : "=" + value));
  }
  return args;
}

}  // namespace

int largest_team_of(const slurm_options& options) {
  const std::vector<int>& teams = options.sweep.threads;
  return teams.empty() ? 1 : *std::max_element(teams.begin(), teams.end());
}

CLI::App* add_slurm_command(CLI::App& root, slurm_options& options) {
  CLI::App* slurm = root.add_subcommand(
      "slurm",
      "Runs one sweep on every node of a Slurm cluster as one job array, "
      "each task holding its node exclusively and running this pi_compare "
      "with the sweep options given, its team sizes from the CPUs its "
      "allocation gives; then shows every node's sweep in one report, the "
      "first node the reference, as `pi_compare report --reference` does.");
  slurm->formatter(std::make_shared<help_layout>(slurm_help()));
  add_help_flag(*slurm);
  add_own_options(*slurm, options);
  compare_options& sweep = options.sweep;
  add_run_options(*slurm, sweep);
  add_output_options(*slurm, sweep.outputs);
  // The merged report's, which compares every node with the first, so the
  // sweep's rule that it needs --baseline does not hold.
  add_threshold({*slurm, output_group}, sweep.threshold,
                "the merged report's comparison of every node with the first");
  add_until_decided(*slurm, sweep);
  refuse(*slurm, "--label", "each task is labelled by its node");
  refuse(*slurm, "--baseline",
         "every node is compared with the first; compare the saved files "
         "with a baseline through `pi_compare report`");
  return slurm;
}

std::string settle_slurm(const CLI::App& slurm, slurm_options& options) {
  if (!given(slurm, "--out")) return "--out DIR is required";
  if (std::string problem = settle_run_options(slurm, options.sweep);
      !problem.empty()) {
    return problem;
  }
  if (options.shared && options.sweep.threads.empty()) {
    return "--shared needs --threads: each task asks Slurm for as many CPUs "
           "as its largest team";
  }
  options.task_args = task_arguments(slurm);
  return {};
}

}  // namespace pi_compare
