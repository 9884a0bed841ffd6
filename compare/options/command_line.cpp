// pi_compare's one parser: the sweep's options on the command itself,
// `report` and `slurm` as its subcommands, every option from the one table
// (options/option_table.hpp), and every fault said in one line.
#include <cerrno>
#include <ostream>

#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "base/system_errors.hpp"
#include "base/typed_text.hpp"
#include "model/figure_names.hpp"
#include "options/option_table.hpp"
#include "options/options.hpp"

namespace pi_compare {

namespace {

help_extras sweep_help() {
  return {
      {"pi_compare [OPTIONS]",
       "pi_compare report FILE... [--reference] [OPTIONS]",
       "pi_compare slurm --out DIR [SLURM OPTIONS] [OPTIONS]"},
      // Each note one paragraph, its literals joined on purpose.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      {"Placement: unless the environment or --env sets OMP_PROC_BIND, "
       "OMP_PLACES, GOMP_CPU_AFFINITY or KMP_AFFINITY, every run gets "
       "OMP_PROC_BIND=close OMP_PLACES=cores, since unbound parallel kernels "
       "time in whole scheduler ticks; a placement you set is used as given.",
       times_note, entry_cost_note, intervals_note,
       "Comparing: every build (--bin-dir LABEL=DIR) with every combination "
       "of the --vary values runs in one interleaved order; the first is the "
       "reference, and every other cell shows its median time over the "
       "reference's same cell with its verdict; --baseline does the same "
       "against a saved sweep.",
       verdicts_note,
       "Budget: --budget spends the sweep's seconds round by round, first on "
       "the cells that can still reach --precision within it, the cheapest "
       "first, then where the next runs narrow an interval the most per "
       "second they cost; a cell short of --precision "
       "says about how many more runs and seconds it needs. With "
       "--until-decided it is spent on the cells whose verdict is still "
       "inconclusive instead.",
       "Exit status: 0 when every run holds every check, 1 when one fails or "
       "an output cannot be written, 2 on a usage error or an unreadable "
       "baseline, 3 when a cell is slower than --baseline's, or with "
       "--fail-on-slower than the first configuration's, by the sweep-wide "
       "decision (one-sided bootstrap p-values, Holm's step-down over every "
       "compared cell, 5% family-wise error, so a sweep compared with one "
       "just like it exits 3 in at most about 5% of tries however many cells "
       "it has), 128 + N when signal N ended the sweep (what was collected is "
       "still written)."},
      {{"pi_compare --json sweep.json --plot sweep.svg",
        "the whole comparison"},
       {"pi_compare --threads 1,2,4 --precision 2",
        "runs until each median is within ±2%"},
       {"pi_compare --bin-dir gcc=build/bin --bin-dir clang=build-clang/bin",
        "two builds side by side"},
       {"pi_compare --baseline before.json --threshold 5",
        "against a saved sweep, exit 3 when slower"},
       {"pi_compare report a.json b.json --reference",
        "saved sweeps together"}}};
}

// The rules between the sweep's options: the problem, or "".
std::string sweep_problem(const CLI::App& sweep, compare_options& options) {
  if (std::string problem = settle_run_options(sweep, options);
      !problem.empty()) {
    return problem;
  }
  // An option that changes nothing in the command given is a mistake to
  // report, not to pass over.
  if (given(sweep, "--threshold") && !compares_cells(options)) {
    return "--threshold needs " + comparing_options +
           ": without them no cell is compared";
  }
  if (options.fail_on_slower && size_of_plan(options).configurations < 2) {
    return "--fail-on-slower needs several configurations (--bin-dir "
           "LABEL=DIR, --vary): it gates on their comparison with the first";
  }
  if (options.no_drift_correction && options.baseline_path.empty()) {
    return "--no-drift-correction needs --baseline: only a saved sweep's "
           "cells are corrected for the machine's drift";
  }
  if (given(sweep, "--label") && !given(sweep, "--json") &&
      !given(sweep, "--baseline")) {
    return "--label needs --json or --baseline: only the JSON export and "
           "the comparison with a baseline name the sweep";
  }
  return {};
}

// The usage problem for arguments that no option takes, each shown in
// quotes so that an empty one is seen, or "" when there are none.
std::string unexpected_arguments(const std::vector<std::string>& extras) {
  if (extras.empty()) return {};
  std::vector<std::string> each;
  each.reserve(extras.size());
  for (const std::string& extra : extras) {
    each.push_back(shown(extra) +
                   (extra.empty() ? " (an empty argument)" : ""));
  }
  const std::string listed = spoken_list(each);
  return (extras.size() == 1 ? "unexpected argument "
                             : "unexpected arguments ") +
         listed;
}

// The arguments no option of the command took: an option nobody declared,
// with the nearest one that is (CLI11's own words for it name neither), a
// mistyped command, or words; the problem, or "".
std::string leftover_problem(const CLI::App& command) {
  const std::vector<std::string> extras = command.remaining();
  std::vector<std::string> known;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      known.push_back("--" + name);
    }
  }
  for (const std::string& arg : extras) {
    if (arg == "--") break;
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) continue;
    const std::string name = arg.substr(0, arg.find('='));
    const std::string nearest = nearest_name(name, known);
    return "unknown option " + shown(name) +
           (nearest.empty() ? "" : "; did you mean " + nearest + "?");
  }
  if (!extras.empty() && command.get_parent() == nullptr) {
    std::vector<std::string> commands;
    for (const CLI::App* sub : command.get_subcommands({})) {
      commands.push_back(sub->get_name());
    }
    const std::string nearest = nearest_name(extras.front(), commands);
    if (!nearest.empty()) {
      return "unknown command " + shown(extras.front()) + "; did you mean " +
             nearest + "?";
    }
  }
  return unexpected_arguments(extras);
}

// The command the arguments name: a subcommand, or the sweep.
const CLI::App& chosen(const CLI::App& root) {
  const std::vector<const CLI::App*> parsed =
      root.get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
  return parsed.empty() ? root : *parsed.front();
}

// Where a fault is said: "pi_compare: " and the subcommand's name, and
// after a fault of the words themselves, where the help is.
struct fault_words {
  std::string prefix;
  std::string help;
};

fault_words words_of(const CLI::App& command) {
  if (command.get_parent() == nullptr) return {"pi_compare: ", "(see --help)"};
  const std::string& name = command.get_name();
  return {"pi_compare: " + name + ": ", "(see " + name + " --help)"};
}

// --help and --version succeed only if what they print arrived: the exit
// status to end with.
int answer(std::ostream& out, std::ostream& err, const std::string& text) {
  errno = 0;
  out << text << std::flush;
  if (out) return exit_ok;
  const int error = errno != 0 ? errno : EIO;
  err << "pi_compare: cannot write standard output: " << system_reason(error)
      << '\n';
  return exit_failed;
}

}  // namespace

command_tree::command_tree()
    : root(
          "Runs the four midpoint-rule pi programs over a range of team "
          "sizes, checks every run's report, and prints what each way of "
          "summing costs, with a 95% interval on every figure and the "
          "verdict in words. `pi_compare report` shows saved sweeps "
          "together and runs nothing (see `pi_compare report --help`).",
          "pi_compare") {
  root.formatter(std::make_shared<help_layout>(sweep_help()));
  add_help_flag(root);
  root.set_version_flag("--version",
                        std::string("pi_compare ") + tool_version())
      ->group("");
  add_run_options(root, sweep);
  add_output_options(root, sweep.outputs);
  add_comparison_options(root, sweep);
  report_command = add_report_command(root, report);
  slurm_command = add_slurm_command(root, slurm);
  root.require_subcommand(0, 1);
  // Said by us, so that each is shown in quotes, an empty one too.
  for (CLI::App* command : {&root, report_command, slurm_command}) {
    command->allow_extras();
  }
}

parsed_command parse_command_line(int argc, const char* const* argv,
                                  std::ostream& out, std::ostream& err) {
  command_tree tree;
  CLI::App& root = tree.root;
  CLI::App* const report_command = tree.report_command;
  CLI::App* const slurm_command = tree.slurm_command;
  compare_options& sweep = tree.sweep;
  const report_options& report = tree.report;
  slurm_options& slurm = tree.slurm;

  try {
    root.parse(argc, argv);
  } catch (const help_asked& asked) {
    return answer(out, err, asked.app->help());
  } catch (const CLI::CallForVersion& version) {
    return answer(out, err, std::string(version.what()) + '\n');
  } catch (const usage_problem& problem) {
    err << words_of(chosen(root)).prefix << problem.what() << '\n';
    return exit_usage;
  } catch (const CLI::ParseError& error) {
    const fault_words words = words_of(chosen(root));
    err << words.prefix << printable(error.what()) << ' ' << words.help << '\n';
    return exit_usage;
  }
  const CLI::App& command = chosen(root);
  const fault_words words = words_of(command);
  std::string problem = leftover_problem(root);
  if (problem.empty() && &command != &root) {
    problem = leftover_problem(command);
    for (const CLI::Option* option : root.get_options()) {
      if (problem.empty() && option->count() > 0) {
        problem = option->get_name() + " before " + command.get_name() +
                  ": give every option after the command's name";
      }
    }
  }
  if (!problem.empty()) {
    err << words.prefix << problem << ' ' << words.help << '\n';
    return exit_usage;
  }
  if (&command == report_command) {
    problem = report_problem(command, report);
  } else if (&command == slurm_command) {
    problem = settle_slurm(command, slurm);
  } else {
    problem = sweep_problem(command, sweep);
  }
  if (!problem.empty()) {
    err << words.prefix << problem << '\n';
    return exit_usage;
  }
  if (&command == report_command) return report;
  if (&command == slurm_command) return slurm;
  return sweep;
}

}  // namespace pi_compare
