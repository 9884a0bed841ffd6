// pi_compare's sweep command line: CLI11 splits it, and every value is then
// read here strictly, so that each fault is a usage error naming its option.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <limits>

#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/tool_version.hpp"
#include "base/whole_number.hpp"
#include "model/programs.hpp"
#include "options/configurations.hpp"
#include "options/options.hpp"
#include "options/value_checks.hpp"

namespace pi_compare {

namespace {

// Every occurrence of every option that takes a value, as given: CLI11
// would keep one of two, and a value given twice is a mistake to report.
struct given_values {
  std::vector<std::string> threads;
  std::vector<std::string> runs;
  std::vector<std::string> warmup;
  std::vector<std::string> programs;
  std::vector<std::string> bin_dir;
  std::vector<std::string> env;
  std::vector<std::string> vary;
  std::vector<std::string> precision;
  std::vector<std::string> max_runs;
  std::vector<std::string> max_cell_seconds;
  std::vector<std::string> budget;
  std::vector<std::string> seed;
  std::vector<std::string> timeout;
  std::vector<std::string> json;
  std::vector<std::string> csv;
  std::vector<std::string> markdown;
  std::vector<std::string> plot;
  std::vector<std::string> baseline;
  std::vector<std::string> threshold;
  std::vector<std::string> label;
};

std::string read_threads(const std::vector<std::string>& given,
                         compare_options& options) {
  if (given.empty()) return {};
  const auto teams = parse_team_list(given.front(), largest_team);
  if (!teams) {
    return "--threads " + shown(given.front()) +
           ": give team sizes from 1 to " + std::to_string(largest_team) +
           " as 1,2,4 or 1-8";
  }
  options.threads = *teams;
  return {};
}

std::string read_programs(const std::vector<std::string>& given,
                          compare_options& options) {
  if (given.empty()) return {};
  for (const std::string& name : split(given.front(), ',')) {
    if (name.empty()) {
      return "--programs " + shown(given.front()) +
             ": an empty name in the list";
    }
    if (std::find(all_programs.begin(), all_programs.end(), name) ==
        all_programs.end()) {
      return "--programs: unknown program " + shown(name);
    }
    if (std::find(options.programs.begin(), options.programs.end(), name) ==
        options.programs.end()) {
      options.programs.push_back(name);
    }
  }
  return {};
}

std::string read_env(const std::vector<std::string>& given,
                     compare_options& options) {
  for (const std::string& entry : given) {
    const std::size_t equals = entry.find('=');
    if (equals == 0 || equals == std::string::npos) {
      return "--env " + shown(entry) + ": expected NAME=VALUE";
    }
    const std::string name = entry.substr(0, equals);
    if (name == "OMP_NUM_THREADS") {
      return "--env OMP_NUM_THREADS: the team sizes come from --threads";
    }
    for (const auto& [earlier, value] : options.env) {
      if (earlier == name) {
        return fmt::format(
            "--env {} given twice ({} and {}); give each variable once",
            printable(name), shown(fmt::format("{}={}", name, value)),
            shown(entry));
      }
    }
    options.env.emplace_back(name, entry.substr(equals + 1));
  }
  return {};
}

std::string read_seed(const std::vector<std::string>& given,
                      compare_options& options) {
  if (given.empty()) return {};
  options.seed = whole_number<std::uint64_t>(given.front());
  if (!options.seed) {
    return "--seed " + shown(given.front()) +
           ": give a whole number from 0 to " +
           std::to_string(std::numeric_limits<std::uint64_t>::max());
  }
  return {};
}

std::string read_timeout(const std::vector<std::string>& given,
                         compare_options& options) {
  if (given.empty()) return {};
  const std::optional<double> seconds = read_seconds(given.front());
  if (!seconds) {
    return "--timeout " + shown(given.front()) +
           ": give a number of seconds above 0 and at most 86400 (one day)";
  }
  options.timeout_seconds = *seconds;
  return {};
}

// --precision and --budget set goals that stop adding runs: a width for
// every median, or the cells' verdicts; without one, every cell gets --runs.
std::string read_precision(const given_values& given,
                           compare_options& options) {
  const bool goal = !given.precision.empty() || !given.budget.empty();
  if (!goal) {
    for (const auto& [name, values] :
         {std::pair{"--max-runs", &given.max_runs},
          std::pair{"--max-cell-seconds", &given.max_cell_seconds}}) {
      if (!values->empty()) {
        return std::string(name) +
               " needs --precision or --budget: without them every cell "
               "gets --runs runs";
      }
    }
    return {};
  }
  if (!given.max_cell_seconds.empty()) {
    options.max_cell_seconds = read_seconds(given.max_cell_seconds.front());
    if (!options.max_cell_seconds) {
      return "--max-cell-seconds " + shown(given.max_cell_seconds.front()) +
             ": give a number of seconds above 0 and at most 86400";
    }
  }
  if (!given.budget.empty()) {
    options.budget_seconds = read_seconds(given.budget.front());
    if (!options.budget_seconds) {
      return "--budget " + shown(given.budget.front()) +
             ": give the sweep's seconds, above 0 and at most 86400";
    }
  }
  if (!given.precision.empty()) {
    const std::string& text = given.precision.front();
    options.precision = read_fraction_of_percent(text);
    if (!options.precision) {
      return "--precision " + shown(text) +
             ": give a percentage above 0 and at most 100";
    }
  }
  if (given.runs.empty()) {
    options.runs = fewest_runs_with_interval;
  } else if (options.runs < fewest_runs_with_interval) {
    return fmt::format(
        "--runs {} with {}: give at least {}, the fewest runs whose median "
        "has a 95 % interval",
        options.runs, given.precision.empty() ? "--budget" : "--precision",
        fewest_runs_with_interval);
  }
  // Under a budget the time left decides how many runs a cell gets.
  options.max_runs = options.budget_seconds
                         ? most_runs
                         : std::max(default_max_runs, options.runs);
  if (!given.max_runs.empty()) {
    if (std::string problem = read_count(given.max_runs, "--max-runs",
                                         options.runs, options.max_runs);
        !problem.empty()) {
      return problem + " (at least --runs)";
    }
  }
  return {};
}

// What --budget is spent on: --precision's widths, or with --until-decided
// the verdicts of the cells still inconclusive, which only compared cells
// have.
std::string check_budget_goal(const compare_options& options) {
  if (options.until_decided) {
    if (!options.budget_seconds) {
      return "--until-decided needs --budget: the time to spend on the cells "
             "whose verdict is still inconclusive";
    }
    if (options.precision) {
      return "--until-decided and --precision aim at different goals (the "
             "verdicts, the widths); give one";
    }
    std::size_t configurations = options.builds.size();
    for (const varied_setting& axis : options.varied) {
      configurations *= axis.values.size();
    }
    if (options.baseline_path.empty() && configurations < 2) {
      return "--until-decided needs --baseline or several configurations "
             "(--bin-dir LABEL=DIR, --vary): only a compared cell has a "
             "verdict";
    }
    return {};
  }
  if (options.budget_seconds && !options.precision) {
    return "--budget needs --precision or --until-decided: the goal the "
           "budget is spent on";
  }
  return {};
}

std::string read_configurations(const given_values& given,
                                compare_options& options) {
  auto builds = parse_builds(given.bin_dir);
  if (const std::string* problem = std::get_if<std::string>(&builds)) {
    return *problem;
  }
  options.builds = std::get<std::vector<build_spec>>(std::move(builds));
  auto varied = parse_varied_settings(given.vary, options.env);
  if (const std::string* problem = std::get_if<std::string>(&varied)) {
    return *problem;
  }
  options.varied = std::get<std::vector<varied_setting>>(std::move(varied));
  return {};
}

// The options from the values given, or the usage problem.
std::string read_values(const given_values& given, compare_options& options) {
  for (const std::string& problem :
       {read_threads(given.threads, options),
        read_count(given.runs, "--runs", 1, options.runs),
        read_count(given.warmup, "--warmup", 0, options.warmup),
        read_programs(given.programs, options), read_env(given.env, options),
        read_seed(given.seed, options), read_timeout(given.timeout, options),
        read_precision(given, options), read_configurations(given, options),
        read_threshold(given.threshold, options)}) {
    if (!problem.empty()) return problem;
  }
  read_path(given.json, options.json_path);
  read_path(given.csv, options.csv_path);
  read_path(given.markdown, options.markdown_path);
  read_path(given.plot, options.plot_path);
  read_path(given.baseline, options.baseline_path);
  if (!given.label.empty()) options.label = given.label.front();
  return check_budget_goal(options);
}

}  // namespace

std::string read_threshold(const std::vector<std::string>& given,
                           compare_options& options) {
  if (given.empty()) return {};
  const std::optional<double> fraction =
      read_fraction_of_percent(given.front());
  if (!fraction) {
    return "--threshold " + shown(given.front()) +
           ": give a percentage above 0 and at most 100";
  }
  options.threshold = *fraction;
  return {};
}

std::optional<std::vector<int>> parse_team_list(const std::string& text,
                                                int max_team) {
  std::vector<int> teams;
  // Marks the sizes already listed, so that a long list of wide ranges
  // costs no more than the sizes it names.
  std::vector<bool> listed(static_cast<std::size_t>(std::max(max_team, 0)) + 1);
  for (const std::string& entry : split(text, ',')) {
    const std::size_t dash = entry.find('-');
    const std::optional<int> first = whole_number(entry.substr(0, dash));
    const std::optional<int> last = dash == std::string::npos
                                        ? first
                                        : whole_number(entry.substr(dash + 1));
    if (!first || !last || *first < 1 || *last < *first || *last > max_team) {
      return {};
    }
    for (int team = *first; team <= *last; ++team) {
      if (!listed[static_cast<std::size_t>(team)]) {
        listed[static_cast<std::size_t>(team)] = true;
        teams.push_back(team);
      }
    }
  }
  if (teams.empty()) return {};
  return teams;
}

std::variant<compare_options, int> parse_options(int argc,
                                                 const char* const* argv,
                                                 std::ostream& out,
                                                 std::ostream& err) {
  const compare_options defaults;
  compare_options options;
  given_values given;
  std::vector<declared_option> declared;

  CLI::App app{
      "Runs the four midpoint-rule pi programs over a range of team sizes, "
      "checks every run's report and prints what each way of summing costs.",
      "pi_compare"};
  app.footer(
      "Thread placement: unless the environment or --env sets OMP_PROC_BIND, "
      "OMP_PLACES, GOMP_CPU_AFFINITY or KMP_AFFINITY, every run gets "
      "OMP_PROC_BIND=close OMP_PLACES=cores, since unbound parallel kernels "
      "time in whole scheduler ticks; a placement you set is used as given. "
      "The table's heading and the JSON say which applied.\n"
      "CPU/wall is the whole process's user + system time over its wall "
      "time, from the kernel's accounting.\n"
      "ns/lock is (the median of pi_locked_terms - the median of "
      "pi_partial_sums at the same team) / 10^7 terms: the throughput cost of "
      "one critical entry in this contended loop on this runtime, not a "
      "constant of the lock; a team of 1 gives the uncontended cost.\n"
      "Intervals: every median comes with its 95 % interval from order "
      "statistics (exact whatever the distribution; none below 6 runs); "
      "speedup, efficiency, ns per critical entry and the ratios to the "
      "reference configuration get theirs from a percentile bootstrap over "
      "the raw runs, seeded from the sweep's seed.\n"
      "Configurations: every build (--bin-dir LABEL=DIR) with every "
      "combination of the --vary values runs in one shuffled order, "
      "interleaved so that the configurations of a cell run moments apart; "
      "the first is the reference, and every other cell shows its median "
      "time over the reference's same cell, with its verdict.\n"
      "Baseline: with --baseline, every cell both sweeps have shows its "
      "new/old median ratio with its verdict; cells only one sweep has are "
      "listed. `pi_compare report FILE...` shows saved sweeps together and "
      "runs nothing (see `pi_compare report --help`).\n"
      "Verdicts, from a ratio's 95 % interval and --threshold: slower or "
      "faster when the interval lies wholly above or below 1 and the change "
      "exceeds the threshold; no change when the interval lies wholly within "
      "1 +- the threshold (shown by the data, not assumed); inconclusive "
      "otherwise, with the smallest change the cell could have shown (the "
      "interval's half-width) beside it.\n"
      "Budget: --budget spends the sweep's seconds round by round, first on "
      "the cells that can still reach --precision within it, the cheapest "
      "first, then on the widest interval left; a cell short of --precision "
      "says about how many more runs and seconds it needs. With "
      "--until-decided it is spent on the cells whose verdict is still "
      "inconclusive instead.\n"
      "Exit status: 0 when every run holds every invariant, 1 when one fails "
      "or an export cannot be written, 2 on a usage error or an unreadable "
      "baseline, 3 when every invariant holds but a cell is slower than the "
      "baseline by the sweep-wide decision (one-sided bootstrap p-values, "
      "Holm's step-down over every compared cell, 5 % family-wise error, so "
      "a sweep compared with one just like it exits 3 in at most about 5 % "
      "of tries however many cells it has), 128 + N when signal N ended the "
      "sweep (what was collected is still exported).");
  app.set_version_flag("--version",
                       std::string("pi_compare ") + tool_version());
  const auto add_value = [&](const char* name, std::vector<std::string>& values,
                             const char* value_name, const std::string& help,
                             bool repeatable = false) {
    CLI::Option* option = app.add_option(name, values, help)
                              ->type_name(value_name)
                              ->allow_extra_args(false);
    // One value an occurrence; every occurrence kept, to be counted.
    if (!repeatable) {
      option->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    declared.push_back({name, &values, repeatable});
  };
  add_value("--threads", given.threads, "LIST",
            "team sizes: 1,2,4 or 1-8, from 1 to " +
                std::to_string(largest_team) +
                " (default 1, 2, 4, ... and the core count)");
  add_value("--runs", given.runs, "N",
            "counted runs per cell, 1 to " + std::to_string(most_runs) +
                " (default " + std::to_string(defaults.runs) + ")");
  add_value("--warmup", given.warmup, "N",
            "uncounted runs per cell first, 0 to " + std::to_string(most_runs) +
                " (default " + std::to_string(defaults.warmup) + ")");
  add_value("--programs", given.programs, "LIST",
            "comma-separated subset of pi_serial_plain, pi_serial, "
            "pi_partial_sums, pi_locked_terms (default all four)");
  add_value("--bin-dir", given.bin_dir, "[LABEL=]DIR",
            "where the programs are (default: beside pi_compare); repeat as "
            "LABEL=DIR to compare builds, the first the reference",
            true);
  add_value("--env", given.env, "NAME=VALUE",
            "added to every run's environment (repeatable, each name once)",
            true);
  add_value("--vary", given.vary, "KEY=VALUE",
            "one value of an environment variable to compare (repeatable; "
            "the values of one key form an axis, and the axes and builds "
            "cross into configurations; the value is taken whole, so "
            "OMP_PLACES={0}:4 works)",
            true);
  add_value("--precision", given.precision, "PERCENT",
            "add runs to each cell in rounds until its median's 95 % interval "
            "is within PERCENT of the median (--runs is then the minimum, at "
            "least 6, default 6)");
  add_value("--budget", given.budget, "SECONDS",
            "with --precision or --until-decided, the whole sweep's wall time, "
            "warm-ups included: after --runs runs of every cell, rounds of "
            "runs go where they narrow the intervals most for their time, "
            "until every cell is done or the time is spent");
  add_value("--max-runs", given.max_runs, "N",
            "with --precision or --budget, the most counted runs a cell gets "
            "(default " +
                std::to_string(default_max_runs) + ", no limit with --budget)");
  add_value("--max-cell-seconds", given.max_cell_seconds, "SECONDS",
            "with --precision or --budget, add no run to a cell whose counted "
            "runs would then take more than SECONDS together (default: no "
            "limit)");
  add_value("--seed", given.seed, "N",
            "seed of the run order, 0 to 18446744073709551615 (default: "
            "random, printed)");
  add_value("--timeout", given.timeout, "SECONDS",
            "seconds before a run is killed and reported as failed, above 0 "
            "and at most 86400 (default " +
                std::to_string(static_cast<int>(defaults.timeout_seconds)) +
                ")");
  add_value("--json", given.json, "FILE",
            "write everything as JSON (- for stdout)");
  add_value("--csv", given.csv, "FILE", "write one row per run (- for stdout)");
  add_value("--markdown", given.markdown, "FILE",
            "write the summary table as Markdown (- for stdout)");
  add_value("--plot", given.plot, "FILE",
            "draw speedup (log-log) and the cost of one critical entry "
            "against team size, with their 95 % intervals, by gnuplot (.svg "
            "or .png)");
  add_value("--baseline", given.baseline, "FILE",
            "a JSON export of an earlier sweep: show every cell's median "
            "over the saved one's, and how the two were set up apart");
  add_value("--threshold", given.threshold, "PERCENT",
            "for --baseline and configurations, the smallest change called "
            "slower or faster and the band called no change, above 0 and at "
            "most 100 (default 5)");
  add_value("--label", given.label, "NAME",
            "this sweep's name beside others (default: the host name)");
  app.add_flag("--until-decided", options.until_decided,
               "with --budget and --baseline or configurations, spend the "
               "budget on the cells whose verdict is still inconclusive, and "
               "stop once every cell is decided");
  app.add_flag("--quiet", options.quiet, "print only violations and errors");
  app.add_flag("--unbound", options.unbound,
               "run the programs' threads unbound: do not set OMP_PROC_BIND "
               "and OMP_PLACES when the environment sets no thread placement");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return write_all(out, err, app.help());
  } catch (const CLI::CallForVersion&) {
    return write_all(out, err, app.version() + '\n');
  } catch (const CLI::ParseError& error) {
    err << "pi_compare: " << printable(error.what()) << " (see --help)\n";
    return exit_usage;
  }

  std::string problem = check_occurrences(declared);
  if (problem.empty()) problem = read_values(given, options);
  if (!problem.empty()) {
    err << "pi_compare: " << problem << '\n';
    return exit_usage;
  }
  return options;
}

std::variant<compare_options, int> parse_options(int argc, char** argv) {
  return parse_options(argc, argv, std::cout, std::cerr);
}

}  // namespace pi_compare
