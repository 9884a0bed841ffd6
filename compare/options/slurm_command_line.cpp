// `pi_compare slurm`'s command line: its own options are taken out, and the
// rest is read by the sweep's parser, so that a sweep option is checked
// here, before anything is submitted, exactly as a sweep would check it.
#include "options/slurm_command_line.hpp"

#include <algorithm>
#include <array>
#include <ostream>
#include <sstream>
#include <string_view>

#include "base/exit_status.hpp"
#include "base/whole_number.hpp"
#include "options/help_text.hpp"
#include "options/value_checks.hpp"

namespace pi_compare {
namespace {

// Far beyond any cluster's MaxArraySize; the scheduler refuses what it
// does not allow, in its own words.
constexpr int most_tasks = 100000;

struct own_option {
  const char* name;
  std::string slurm_options::*value;
};

constexpr std::array<own_option, 5> own_values = {{
    {"--out", &slurm_options::out_dir},
    {"--partition", &slurm_options::partition},
    {"--nodelist", &slurm_options::nodelist},
    {"--account", &slurm_options::account},
    {"--time", &slurm_options::time_limit},
}};

// The sweep's options that take no value; every other one takes one.
constexpr std::array<std::string_view, 4> sweep_flags = {"--unbound", "--quiet",
                                                         "--wide", "--version"};
// What the merged report takes rather than the tasks.
constexpr std::array<std::string_view, 6> report_values = {
    "--json", "--csv", "--markdown", "--plot", "--threshold", "--color"};
constexpr std::array<std::string_view, 2> report_flags = {"--quiet", "--wide"};

template <std::size_t n>
bool listed(const std::array<std::string_view, n>& names,
            std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

help_page slurm_help_page() {
  help_page page;
  page.usage = {
      "pi_compare slurm --out DIR [--tasks N] [--shared] [--partition P] "
      "[--nodelist LIST] [--account A] [--time LIMIT] [SWEEP OPTIONS]"};
  page.summary =
      "Runs one sweep on every node of a Slurm cluster as one job array, "
      "each task holding its node exclusively and running this pi_compare "
      "with the sweep options given, its team sizes from the CPUs its "
      "allocation gives; then shows every node's sweep in one report, the "
      "first node the reference, as `pi_compare report --reference` does.";
  const char* group = "Slurm";
  page.options = {
      {group, "--out DIR",
       "a folder the nodes share: each task writes DIR/NODE.json (NODE-taskN "
       "where several tasks share a node) and its log DIR/slurm-JOB_N.log"},
      {group, "--tasks N",
       "tasks in the array (default: one per node of the partition, or of "
       "--nodelist, that takes jobs)"},
      {group, "--shared",
       "let tasks share nodes: each asks for as many CPUs as the largest "
       "team of --threads (which it then needs) instead of --exclusive"},
      {group, "--partition P", "passed to sbatch (default: its default)"},
      {group, "--nodelist LIST",
       "the nodes to run on: one is passed to sbatch as --nodelist, several "
       "as --exclude of the partition's others"},
      {group, "--account A", "passed to sbatch"},
      {group, "--time LIMIT", "passed to sbatch as each task's time limit"},
  };
  page.notes = {
      "Sweep options: every option of `pi_compare --help` but --label (each "
      "task is labelled by its node) and --baseline; --json, --csv, "
      "--markdown, --plot, --threshold, --quiet, --wide and --color are the "
      "merged report's, the others every task's.",
      "Before submitting, pi_compare writes a check file into DIR; each task "
      "reads it back before it measures, so a node that does not share DIR "
      "(or cannot run this pi_compare) is named, with its log, instead of "
      "measured.",
      "Progress: tasks pending, running and done, from squeue every half "
      "second. SIGINT or SIGTERM cancels the array (scancel), waits for its "
      "tasks to end and shows those that finished.",
      "Exit status: as `pi_compare report --reference`; 1 also when a task "
      "failed (it is named with its node and log; the others are still "
      "shown), 2 without the Slurm commands or when the scheduler refuses "
      "the request (its own message is shown), 128 + N after signal N."};
  page.examples = {
      "pi_compare slurm --out ~/pi --partition new   # its every node",
      "pi_compare slurm --out pi --shared --tasks 2 --threads 1,2   # side "
      "by side"};
  return page;
}

// The command line a word at a time.
struct argument_cursor {
  int argc;
  const char* const* argv;
  int k = 1;

  [[nodiscard]] bool more() const { return k < argc; }
  std::string next() { return argv[k++]; }
};

// An option of the sweep's, with its value when it takes one, whatever the
// value looks like.
void pass_to_sweep(const std::string& arg, const std::string& name,
                   argument_cursor& args, std::vector<std::string>& sweep) {
  sweep.push_back(arg);
  if (arg == name && name.compare(0, 2, "--") == 0 &&
      !listed(sweep_flags, name) && args.more()) {
    sweep.push_back(args.next());
  }
}

// One of slurm's own options that take a value, once: "" or the problem.
std::string read_own_value(const std::string& arg, const std::string& name,
                           argument_cursor& args,
                           std::vector<std::string>& seen, std::string& value) {
  if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
    return name + " given twice; give it once";
  }
  seen.push_back(name);
  if (arg != name) {
    value = arg.substr(name.size() + 1);
  } else if (args.more()) {
    value = args.next();
  }
  if (value.empty() || value.compare(0, 2, "--") == 0) {
    return name + " needs a value";
  }
  return {};
}

std::string read_tasks(const std::string& tasks, slurm_options& options) {
  if (tasks.empty()) return {};
  options.tasks = whole_number(tasks);
  if (!options.tasks || *options.tasks < 1 || *options.tasks > most_tasks) {
    return "--tasks " + shown(tasks) + ": give a whole number from 1 to " +
           std::to_string(most_tasks);
  }
  return {};
}

// Takes slurm's own options out of argv: "" or the usage problem; help is
// set when --help is asked for.
std::string take_own_options(int argc, const char* const* argv,
                             slurm_options& options,
                             std::vector<std::string>& sweep_args, bool& help,
                             std::string& threshold) {
  std::vector<std::string> seen;
  std::string tasks;
  argument_cursor args{argc, argv};
  while (args.more()) {
    const std::string arg = args.next();
    const std::string name = arg.substr(0, arg.find('='));
    // --threshold is the merged report's, which compares every node with
    // the first, so the sweep's rule that it needs --baseline does not hold.
    std::string* value = name == "--tasks"       ? &tasks
                         : name == "--threshold" ? &threshold
                                                 : nullptr;
    if (name == "--label") return "--label: each task is labelled by its node";
    for (const own_option& own : own_values) {
      if (name == own.name) value = &(options.*own.value);
    }
    std::string problem;
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (name == "--shared") {
      options.shared = true;
      if (arg != name) problem = "--shared takes no value";
    } else if (value == nullptr) {
      pass_to_sweep(arg, name, args, sweep_args);
    } else {
      problem = read_own_value(arg, name, args, seen, *value);
    }
    if (!problem.empty()) return problem;
  }
  if (options.out_dir.empty()) return "--out DIR is required";
  return read_tasks(tasks, options);
}

// The sweep's options split between the tasks and the merged report.
std::vector<std::string> task_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> task;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string name = args[k].substr(0, args[k].find('='));
    if (listed(report_flags, name)) continue;
    if (listed(report_values, name)) {
      if (name == args[k]) ++k;  // its value is the next argument
      continue;
    }
    task.push_back(args[k]);
  }
  return task;
}

std::string check_sweep(const slurm_options& options) {
  if (options.sweep.label) {
    return "--label: each task is labelled by its node";
  }
  if (!options.sweep.baseline_path.empty()) {
    return "--baseline: every node is compared with the first; compare the "
           "saved files with a baseline through `pi_compare report`";
  }
  if (options.shared && options.sweep.threads.empty()) {
    return "--shared needs --threads: each task asks Slurm for as many CPUs "
           "as its largest team";
  }
  return {};
}

}  // namespace

int largest_team_of(const slurm_options& options) {
  const std::vector<int>& teams = options.sweep.threads;
  return teams.empty() ? 1 : *std::max_element(teams.begin(), teams.end());
}

std::variant<slurm_options, int> parse_slurm_options(int argc,
                                                     const char* const* argv,
                                                     std::ostream& out,
                                                     std::ostream& err) {
  slurm_options options;
  std::vector<std::string> sweep_args;
  bool help = false;
  std::string threshold;
  std::string problem =
      take_own_options(argc, argv, options, sweep_args, help, threshold);
  if (help)
    return write_all(out, err, render_help(slurm_help_page(), help_width()));
  if (!problem.empty()) {
    err << "pi_compare: slurm: " << problem << " (see slurm --help)\n";
    return exit_usage;
  }
  std::vector<const char*> sweep_argv = {"pi_compare"};
  for (const std::string& arg : sweep_args) sweep_argv.push_back(arg.c_str());
  std::ostringstream sweep_out;
  auto parsed = parse_options(static_cast<int>(sweep_argv.size()),
                              sweep_argv.data(), sweep_out, err);
  if (const int* status = std::get_if<int>(&parsed)) {
    out << sweep_out.str();
    return *status;
  }
  options.sweep = std::get<compare_options>(std::move(parsed));
  options.task_args = task_arguments(sweep_args);
  problem = threshold.empty() ? std::string()
                              : read_threshold({threshold}, options.sweep);
  if (problem.empty()) problem = check_sweep(options);
  if (!problem.empty()) {
    err << "pi_compare: slurm: " << problem << '\n';
    return exit_usage;
  }
  return options;
}

}  // namespace pi_compare
