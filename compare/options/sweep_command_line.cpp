// pi_compare's sweep command line: CLI11 splits it, and every value is then
// read here strictly, so that each fault is a usage error naming its option.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <limits>

#include "base/exit_status.hpp"
#include "base/nearest_name.hpp"
#include "base/printable_text.hpp"
#include "base/tool_version.hpp"
#include "base/whole_number.hpp"
#include "model/programs.hpp"
#include "options/configurations.hpp"
#include "options/help_text.hpp"
#include "options/options.hpp"
#include "options/value_checks.hpp"

namespace pi_compare {

namespace {

// Every occurrence of every option that takes a value, as given: CLI11
// would keep one of two, and a value given twice is a mistake to report.
struct given_values {
  // An empty vector means the option was not given, and options then keeps what it had. Readers of
  // single values take front(), which is why parse_options hands the same vectors to
  // check_occurrences before any reader runs.
  std::vector<std::string> threads;
  std::vector<std::string> runs;
  std::vector<std::string> warmup;
  std::vector<std::string> programs;
  // This one, env and vary belong to the repeatable options, so their readers are handed the whole
  // vector and not just its front.
  std::vector<std::string> bin_dir;
  std::vector<std::string> env;
  std::vector<std::string> vary;
  std::vector<std::string> precision;
  std::vector<std::string> max_runs;
  std::vector<std::string> max_cell_seconds;
  std::vector<std::string> max_planned_runs;
  std::vector<std::string> budget;
  std::vector<std::string> seed;
  std::vector<std::string> timeout;
  std::vector<std::string> json;
  std::vector<std::string> csv;
  std::vector<std::string> markdown;
  std::vector<std::string> html;
  std::vector<std::string> plot;
  std::vector<std::string> baseline;
  std::vector<std::string> threshold;
  std::vector<std::string> label;
  std::vector<std::string> color;
};

// An empty result means no problem, here and in the readers below. Nothing given leaves
// options.threads untouched, and so does a refused list, because the assignment comes last.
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

// Builds options.programs from the comma-separated list, checking each name against all_programs
// before it is added. Names before a bad one are appended by then, but parse_options returns an
// exit status in that case and the options are dropped.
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
      // The suggestion is optional: when no known name is near enough, nearest is empty and the
      // message goes on to list the four programs.
      const std::string nearest = nearest_name(name, all_programs);
      return "--programs: unknown program " + shown(name) +
             (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
             " The programs are pi_serial_plain, pi_serial, pi_partial_sums "
             "and pi_locked_terms.";
    }
    // Keeps the first mention and skips the rest, so pi_serial,pi_serial runs that program as one
    // entry, not two.
    if (std::find(options.programs.begin(), options.programs.end(), name) ==
        options.programs.end()) {
      options.programs.push_back(name);
    }
  }
  return {};
}

// Splits each entry into a name and a value and appends the pair to options.env, in the order
// given. It has to run before read_configurations, which passes the finished list to
// parse_varied_settings.
std::string read_env(const std::vector<std::string>& given,
                     compare_options& options) {
  for (const std::string& entry : given) {
    // The first equals sign ends the name, so A=b=c is the variable A with the value b=c. An entry
    // that starts with the sign has no name and one without it has no value; both are refused.
    const std::size_t equals = entry.find('=');
    if (equals == 0 || equals == std::string::npos) {
      return "--env " + shown(entry) + ": expected NAME=VALUE";
    }
    const std::string name = entry.substr(0, equals);
    if (std::string problem = variable_name_problem("--env", entry, name);
        !problem.empty()) {
      return problem;
    }
    // One value for all runs would clash with the team sizes that the sweep goes through.
    if (name == "OMP_NUM_THREADS") {
      return "--env OMP_NUM_THREADS: the team sizes come from --threads";
    }
    // Searches the settings already kept so that the message can show both: A=1 followed by A=2
    // names the two. The same setting twice is refused as well.
    for (const auto& [earlier, value] : options.env) {
      if (earlier == name) {
        return fmt::format(
            "--env {} given twice ({} and {}); give each variable once",
            printable(name), shown(fmt::format("{}={}", name, value)),
            shown(entry));
      }
    }
    // For an entry that ends in the equals sign, substr starts at the string's end and gives an
    // empty value, which is kept: NAME= sets NAME to nothing.
    options.env.emplace_back(name, entry.substr(equals + 1));
  }
  return {};
}

std::string read_seed(const std::vector<std::string>& given,
                      compare_options& options) {
  if (given.empty()) return {};
  // The optional goes straight into options.seed and is then tested for having a value, not for
  // being zero, so --seed 0 is a seed like any other. Without --seed the function has already
  // returned and the field stays as it was.
  options.seed = whole_number<std::uint64_t>(given.front());
  if (!options.seed) {
    return "--seed " + shown(given.front()) +
           ": give a whole number from 0 to " +
           std::to_string(std::numeric_limits<std::uint64_t>::max());
  }
  return {};
}

std::string read_max_planned_runs(const std::vector<std::string>& given,
                                  compare_options& options) {
  if (given.empty()) return {};
  const auto most = whole_number<std::uint64_t>(given.front());
  // Tests that there is a number before reading it. The lower bound refuses 0, a limit under which
  // no run could be planned.
  if (!most || *most < 1 || *most > largest_max_planned_runs) {
    return fmt::format(
        "--max-planned-runs {}: give a whole number from 1 to {}",
        shown(given.front()), largest_max_planned_runs);
  }
  options.max_planned_runs = *most;
  return {};
}

std::string read_timeout(const std::vector<std::string>& given,
                         compare_options& options) {
  if (given.empty()) return {};
  // The same read_seconds serves --budget and --max-cell-seconds, so the three options share one
  // range and differ in the wording of the refusal.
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
  // Relies on options.runs being read already, as the order in read_values ensures: the check of
  // the minimum, the default cap and the lower bound for --max-runs all use it.
  const bool goal = !given.precision.empty() || !given.budget.empty();
  if (!goal) {
    // The pairs hold pointers, so the vectors are not copied. When both caps are given without a
    // goal, --max-runs is the one named, being first in the list.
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
    // Stored before it is tested. A refused value leaves the field unset, which would otherwise
    // read as no limit, but the message returned below ends the parse.
    options.max_cell_seconds = read_seconds(given.max_cell_seconds.front());
    if (!options.max_cell_seconds) {
      return "--max-cell-seconds " + shown(given.max_cell_seconds.front()) +
             ": give a number of seconds above 0 and at most 86400";
    }
  }
  if (!given.budget.empty()) {
    // Has to be settled before the cap on runs further down, which depends on whether there is a
    // budget.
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
  // With a goal and no --runs, the minimum becomes the fewest runs that give an interval. A number
  // the user typed is not raised to that in silence: when it is too small, it is refused.
  if (given.runs.empty()) {
    options.runs = fewest_runs_with_interval;
  } else if (options.runs < fewest_runs_with_interval) {
    // With both goals given, --precision is the one named in the message.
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
  // Reads the user's cap over the default set just above, with options.runs as the least value:
  // --runs 10 takes --max-runs 10 and refuses 9. The suffix tells the user where that lower bound
  // comes from.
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
  // Asks in turn for a budget, for the absence of --precision, and for something to compare. The
  // first rule broken is the one reported, so --until-decided on its own is told about --budget
  // and not about the baseline.
  if (options.until_decided) {
    if (!options.budget_seconds) {
      return "--until-decided needs --budget: the time to spend on the cells "
             "whose verdict is still inconclusive";
    }
    if (options.precision) {
      return "--until-decided and --precision aim at different goals (the "
             "verdicts, the widths); give one";
    }
    // Counts configurations as the builds times the length of each axis: two builds and an axis of
    // three values make 6. One build without an axis stays at 1, and then a baseline is needed for
    // any cell to have a verdict.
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
  // Reached without --until-decided. A precision without a budget passes, and so does having
  // neither.
  if (options.budget_seconds && !options.precision) {
    return "--budget needs --precision or --until-decided: the goal the "
           "budget is spent on";
  }
  return {};
}

std::string read_configurations(const given_values& given,
                                compare_options& options) {
  // Both parsers return either a list or a problem, and get_if on the string tells which. The
  // lists are moved out after that test, so std::get finds the alternative it asks for and does
  // not throw.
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

// Fills in the usage, summary, notes and examples and leaves page.options empty. parse_options
// adds an entry there with each option it declares, so the help lists what the parser takes.
help_page sweep_help_page() {
  help_page page;
  page.usage = {"pi_compare [OPTIONS]",
                "pi_compare report FILE... [--reference] [OPTIONS]",
                "pi_compare slurm --out DIR [SLURM OPTIONS] [OPTIONS]"};
  page.summary =
      "Runs the four midpoint-rule pi programs over a range of team sizes, "
      "checks every run's report, and prints what each way of summing costs, "
      "with a 95 % interval on every figure and the verdict in words. "
      "`pi_compare report` shows saved sweeps together and runs nothing "
      "(see `pi_compare report --help`).";
  page.notes.emplace_back(
      "Placement: unless the environment or --env sets OMP_PROC_BIND, "
      "OMP_PLACES, GOMP_CPU_AFFINITY or KMP_AFFINITY, every run gets "
      "OMP_PROC_BIND=close OMP_PLACES=cores, since unbound parallel kernels "
      "time in whole scheduler ticks; a placement you set is used as given.");
  page.notes.emplace_back(
      "Times: \"median\" is the program's own gettimeofday time of its "
      "kernel; the exports also hold each whole process's wall time "
      "(\"process\", start to exit, greeting included) and CPU/wall, its "
      "user + system time over its wall time from the kernel's accounting.");
  // Worked through: medians of 0.9 s with the lock and 0.1 s without differ by 0.8 s, which over
  // 10^7 terms is 80 ns for each entry.
  page.notes.emplace_back(
      "ns per critical entry is (the median of pi_locked_terms - the median "
      "of pi_partial_sums at the same team) / 10^7 terms: the throughput cost "
      "of one entry in this contended loop on this runtime, not a constant "
      "of the lock; a team of 1 gives the uncontended cost.");
  // The limit of 6 runs follows from order statistics: the span from the smallest to the largest
  // of n runs covers the median with probability 1 - 2/2^n, which is 93.75 % for 5 runs and 96.875
  // % for 6.
  page.notes.emplace_back(
      "Intervals: every median has its 95 % interval from order statistics "
      "(exact whatever the distribution; none below 6 runs); speedup, "
      "efficiency, ns per critical entry and every ratio get theirs from a "
      "percentile bootstrap over the raw runs, seeded from the sweep's seed.");
  page.notes.emplace_back(
      "Comparing: every build (--bin-dir LABEL=DIR) with every combination "
      "of the --vary values runs in one interleaved order; the first is the "
      "reference, and every other cell shows its median time over the "
      "reference's same cell with its verdict; --baseline does the same "
      "against a saved sweep.");
  // With a threshold of 5 %, an interval from 1.06 to 1.10 is slower, one from 0.98 to 1.03 is no
  // change, and one from 0.97 to 1.08 is inconclusive because it holds 1 and also reaches outside
  // the band.
  page.notes.emplace_back(
      "Verdicts, from a ratio's 95 % interval and --threshold: slower or "
      "faster when the interval lies wholly above or below 1 and the change "
      "exceeds the threshold; no change when the interval lies wholly within "
      "1 ± the threshold (shown by the data, not assumed); inconclusive "
      "otherwise, with the smallest change the cell could have shown (the "
      "interval's half-width) beside it.");
  page.notes.emplace_back(
      "Budget: --budget spends the sweep's seconds round by round, first on "
      "the cells that can still reach --precision within it, the cheapest "
      "first, then where the next runs narrow an interval the most per "
      "second they cost; a cell short of --precision "
      "says about how many more runs and seconds it needs. With "
      "--until-decided it is spent on the cells whose verdict is still "
      "inconclusive instead.");
  page.notes.emplace_back(
      "Exit status: 0 when every run holds every check, 1 when one fails or "
      "an output cannot be written, 2 on a usage error or an unreadable "
      "baseline, 3 when a cell is slower than the baseline by the sweep-wide "
      "decision (one-sided bootstrap p-values, Holm's step-down over every "
      "compared cell, 5 % family-wise error, so a sweep compared with one "
      "just like it exits 3 in at most about 5 % of tries however many cells "
      "it has), 128 + N when signal N ended the sweep (what was collected is "
      "still written).");
  page.examples.emplace_back(
      "pi_compare --json sweep.json --plot sweep.svg   # the whole comparison");
  page.examples.emplace_back(
      "pi_compare --threads 1,2,4 --precision 2   # runs until each median is "
      "within ±2 %");
  page.examples.emplace_back(
      "pi_compare --bin-dir gcc=build/bin --bin-dir clang=build-clang/bin   "
      "# two builds side by side");
  page.examples.emplace_back(
      "pi_compare --baseline before.json --threshold 5   # against a saved "
      "sweep, exit 3 when slower");
  page.examples.emplace_back(
      "pi_compare report a.json b.json --reference   # saved sweeps together");
  return page;
}

// An option nobody declared, with the nearest one that is: CLI11's own
// words for it ("The following arguments were not expected") name neither.
std::string unknown_option(int argc, const char* const* argv,
                           const std::vector<declared_option>& declared,
                           const help_page& page) {
  // The help and version flags are set on the app directly and are in neither list below, so
  // without these names --help itself would be refused as unknown.
  std::vector<std::string> known = {"--help", "-h", "--version"};
  for (const declared_option& option : declared) known.push_back(option.name);
  // Entries read like --threads LIST, so the text up to the first space is the name; an entry
  // without a space is taken whole. This loop is what makes the flags known, since add_flag does
  // not put them into declared.
  for (const help_option& option : page.options) {
    known.push_back(option.name.substr(0, option.name.find(' ')));
  }
  // Goes through the raw words after the program's name, without knowing which of them are values.
  // A word that starts with two dashes is therefore judged even where a value is expected, unless
  // it is joined to its option as in --label=--x.
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    // After a bare -- the remaining words are plain arguments by convention, so none of them is
    // looked up as an option.
    if (arg == "--") break;
    // Passes over values, -h and the lone - that stands for stdout in the exports. Stray words of
    // this kind are left to unexpected_arguments after the parse.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) continue;
    // --thread=4 is looked up as --thread. Without an equals sign find gives npos and the whole
    // word is the name.
    const std::string name = arg.substr(0, arg.find('='));
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::string nearest = nearest_name(name, known);
    return "unknown option " + shown(name) +
           (nearest.empty() ? "" : "; did you mean " + nearest + "?");
  }
  return {};
}

std::string read_color(const std::vector<std::string>& given,
                       compare_options& options) {
  if (given.empty()) return {};
  // The word is compared exactly, so Always or an empty word is refused and options.color keeps
  // its default.
  const std::string& when = given.front();
  if (when == "auto") {
    options.color = color_choice::automatic;
  } else if (when == "always") {
    options.color = color_choice::always;
  } else if (when == "never") {
    options.color = color_choice::never;
  } else {
    return "--color " + shown(when) + ": give auto, always or never";
  }
  return {};
}

// An option that changes nothing in the command given is a mistake to
// report, not to pass over: the problem, or "".
std::string idle_option(const given_values& given) {
  if (!given.threshold.empty() && given.baseline.empty()) {
    return "--threshold needs --baseline: without it no cell is compared "
           "with a saved one";
  }
  // Either a JSON export or a baseline is enough for the label to appear somewhere; it is refused
  // when both are absent.
  if (!given.label.empty() && given.json.empty() && given.baseline.empty()) {
    return "--label needs --json or --baseline: only the JSON export and "
           "the comparison with a baseline name the sweep";
  }
  return {};
}

// The options from the values given, or the usage problem.
std::string read_values(const given_values& given, compare_options& options) {
  // The braced list calls every reader, from left to right, before the loop looks at the first
  // result. That order matters: --runs is read before read_precision, which uses it, and --env
  // before read_configurations. A reader still runs after an earlier one has failed, and when
  // several report a problem the leftmost is returned.
  for (const std::string& problem :
       {read_threads(given.threads, options),
        read_count(given.runs, "--runs", 1, options.runs),
        read_count(given.warmup, "--warmup", 0, options.warmup),
        read_programs(given.programs, options), read_env(given.env, options),
        read_seed(given.seed, options), read_timeout(given.timeout, options),
        read_max_planned_runs(given.max_planned_runs, options),
        read_precision(given, options), read_configurations(given, options),
        read_threshold(given.threshold, options),
        read_color(given.color, options)}) {
    if (!problem.empty()) return problem;
  }
  // The paths are stored once every value has passed. baseline_path has to be in place before
  // check_budget_goal, which counts a baseline as something to compare with.
  read_path(given.json, options.json_path);
  read_path(given.csv, options.csv_path);
  read_path(given.markdown, options.markdown_path);
  read_path(given.html, options.html_path);
  read_path(given.plot, options.plot_path);
  read_path(given.baseline, options.baseline_path);
  if (!given.label.empty()) options.label = given.label.front();
  // Works from given and not from options, where a default could not be told from a value the user
  // typed.
  if (std::string problem = idle_option(given); !problem.empty()) {
    return problem;
  }
  // Comes last because it combines the budget, the precision, the configurations and the baseline
  // read above with the --until-decided flag, which CLI11 wrote during the parse.
  return check_budget_goal(options);
}

}  // namespace

// Takes the raw occurrences and reads the first. Nothing given keeps the default threshold, and
// refused text leaves it unchanged, since the assignment follows the test.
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

// Reads a list of sizes and ranges, so that 2,6-8,7 gives 2, 6, 7, 8 in the order first mentioned.
// No value means that some entry was refused or that there were none; the caller words the
// message.
std::optional<std::vector<int>> parse_team_list(const std::string& text,
                                                int max_team) {
  std::vector<int> teams;
  // Marks the sizes already listed, so that a long list of wide ranges
  // costs no more than the sizes it names.
  std::vector<bool> listed(static_cast<std::size_t>(std::max(max_team, 0)) + 1);
  for (const std::string& entry : split(text, ',')) {
    // A plain number has no dash: find gives npos, the first substr takes the whole entry, and the
    // end of the range is set to its start.
    const std::size_t dash = entry.find('-');
    const std::optional<int> first = whole_number(entry.substr(0, dash));
    const std::optional<int> last = dash == std::string::npos
                                        ? first
                                        : whole_number(entry.substr(dash + 1));
    // Testing the optionals first keeps an empty one from being read. The bounds then hold 1 <=
    // first <= last <= max_team, so 0-4 and 3-1 are refused, and so is a size above the limit.
    if (!first || !last || *first < 1 || *last < *first || *last > max_team) {
      return {};
    }
    for (int team = *first; team <= *last; ++team) {
      // The index is in range because the check above keeps team between 1 and max_team, and
      // listed has a slot for each of these; slot 0 stays unused.
      if (!listed[static_cast<std::size_t>(team)]) {
        listed[static_cast<std::size_t>(team)] = true;
        teams.push_back(team);
      }
    }
  }
  if (teams.empty()) return {};
  return teams;
}

// Returns the options, or the exit status to leave with after help, version or a usage error. It
// declares the options, looks for unknown ones, parses, refuses leftover words, and then counts
// occurrences and reads the values. A usage error writes one line to err, and the caller gets
// options only when every check has passed.
std::variant<compare_options, int> parse_options(int argc,
                                                 const char* const* argv,
                                                 std::ostream& out,
                                                 std::ostream& err) {
  // Kept apart from options so that the help text quotes the built-in defaults.
  const compare_options defaults;
  compare_options options;
  given_values given;
  std::vector<declared_option> declared;

  CLI::App app{"", "pi_compare"};
  app.set_help_flag("--help,-h");
  app.set_version_flag("--version",
                       std::string("pi_compare ") + tool_version());
  help_page page = sweep_help_page();
  // Enters an option in three places at once: in CLI11 for the splitting, in declared for
  // check_occurrences, and in page for the help and for unknown_option. One added to app alone
  // would be refused as unknown. The app and declared refer to the vectors inside given, so given
  // must stay in place until the values are read.
  const auto add_value = [&](const char* group, const char* name,
                             std::vector<std::string>& values,
                             const char* value_name, const std::string& help,
                             bool repeatable = false) {
    // An option bound to a vector would otherwise go on taking the words after it. With one value
    // an occurrence, --env A=1 B=2 leaves B=2 over, to be reported as unexpected.
    CLI::Option* option =
        app.add_option(name, values, help)->allow_extra_args(false);
    // One value an occurrence; every occurrence kept, to be counted.
    if (!repeatable) {
      option->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    declared.push_back({name, &values, repeatable});
    page.options.push_back({group, std::string(name) + " " + value_name, help});
  };
  // Flags are written straight into options during the parse, with no text to read afterwards.
  // They are not put into declared, so check_occurrences does not see them.
  const auto add_flag = [&](const char* group, const char* name, bool& value,
                            const std::string& help) {
    app.add_flag(name, value, help);
    page.options.push_back({group, name, help});
  };
  const char* run_group = "What to run";
  const char* count_group = "How many runs";
  const char* output_group = "Outputs";
  const char* compare_group = "Comparing";
  add_value(run_group, "--threads", given.threads, "LIST",
            "team sizes: 1,2,4 or 1-8, from 1 to " +
                std::to_string(largest_team) +
                " (default 1, 2, 4, ... and the core count)");
  add_value(run_group, "--programs", given.programs, "LIST",
            "comma-separated subset of pi_serial_plain, pi_serial, "
            "pi_partial_sums, pi_locked_terms (default all four; without "
            "pi_serial_plain, the speedup's reference, there is no speedup)");
  // The closing true makes add_value leave out the single-value policy and enter the option in
  // declared as repeatable.
  add_value(run_group, "--bin-dir", given.bin_dir, "[LABEL=]DIR",
            "where the programs are (default: beside pi_compare); repeat as "
            "LABEL=DIR to compare builds, the first the reference",
            true);
  add_value(run_group, "--env", given.env, "NAME=VALUE",
            "added to every run's environment (repeatable, each name once)",
            true);
  add_value(run_group, "--vary", given.vary, "KEY=VALUE",
            "one value of an environment variable to compare (repeatable; the "
            "values of one key form an axis, and the axes and builds cross "
            "into configurations; the value is taken whole, so "
            "OMP_PLACES={0}:4 works)",
            true);
  add_flag(run_group, "--unbound", options.unbound,
           "run the threads unbound: set no OMP_PROC_BIND and OMP_PLACES "
           "when the environment sets no placement");
  add_value(run_group, "--timeout", given.timeout, "SECONDS",
            "seconds before a run is killed and reported as failed, above 0 "
            "and at most 86400 (default " +
                std::to_string(static_cast<int>(defaults.timeout_seconds)) +
                ")");
  add_value(count_group, "--runs", given.runs, "N",
            "counted runs per cell, 1 to " + std::to_string(most_runs) +
                " (default " + std::to_string(defaults.runs) +
                ", the fewest whose median has a 95 % interval)");
  add_value(count_group, "--warmup", given.warmup, "N",
            "uncounted runs per cell first, 0 to " + std::to_string(most_runs) +
                " (default " + std::to_string(defaults.warmup) + ")");
  add_value(count_group, "--precision", given.precision, "PERCENT",
            "add runs to each cell in rounds until its median's 95 % interval "
            "is within PERCENT of the median (--runs is then the minimum)");
  add_value(count_group, "--budget", given.budget, "SECONDS",
            "with --precision or --until-decided, the whole sweep's wall time, "
            "warm-ups included: after --runs runs of every cell, rounds of "
            "runs go where they narrow the intervals most for their time, "
            "until every cell is done or the time is spent");
  add_value(count_group, "--max-runs", given.max_runs, "N",
            "with --precision or --budget, the most counted runs a cell gets "
            "(default " +
                std::to_string(default_max_runs) + ", no limit with --budget)");
  add_value(count_group, "--max-cell-seconds", given.max_cell_seconds,
            "SECONDS",
            "with --precision or --budget, add no run to a cell whose counted "
            "runs would then take more than SECONDS together (default: no "
            "limit)");
  add_value(count_group, "--max-planned-runs", given.max_planned_runs, "N",
            "allow a plan of up to N runs, warm-ups and --precision's most "
            "included, from 1 to " +
                std::to_string(largest_max_planned_runs) + " (default " +
                std::to_string(default_max_planned_runs) +
                "); a larger plan is refused before anything is built");
  add_value(count_group, "--seed", given.seed, "N",
            "seed of the run order, 0 to 18446744073709551615 (default: "
            "random, printed)");
  add_value(output_group, "--json", given.json, "FILE",
            "write everything as JSON (- for stdout)");
  add_value(output_group, "--csv", given.csv, "FILE",
            "write one row per run (- for stdout)");
  add_value(output_group, "--markdown", given.markdown, "FILE",
            "write the summary and the verdict as Markdown (- for stdout)");
  add_value(output_group, "--html", given.html, "FILE",
            "write one self-contained page: verdict, tables, plots, every "
            "run, the checks, the method and the JSON (- for stdout)");
  add_value(output_group, "--plot", given.plot, "FILE",
            "draw speedup, the cost of one critical entry and the ratios "
            "against team size with their 95 % intervals, by gnuplot (.svg "
            "or .png)");
  add_value(output_group, "--color", given.color, "WHEN",
            "colour the verdict on a terminal: auto (default; never when "
            "NO_COLOR is set), always or never");
  add_flag(output_group, "--wide", options.wide,
           "print every column of the table, as the exports hold them");
  add_flag(output_group, "--quiet", options.quiet,
           "print only the verdict's last line, violations and errors");
  add_value(compare_group, "--baseline", given.baseline, "FILE",
            "a JSON export of an earlier sweep: show every cell's median "
            "over the saved one's, and how the two were set up apart");
  add_value(compare_group, "--threshold", given.threshold, "PERCENT",
            "for --baseline and configurations, the smallest change called "
            "slower or faster and the band called no change, above 0 and at "
            "most 100 (default 5)");
  add_flag(compare_group, "--until-decided", options.until_decided,
           "with --budget and --baseline or configurations, spend the budget "
           "on the cells whose verdict is still inconclusive, and stop once "
           "every cell is decided");
  add_value(compare_group, "--label", given.label, "NAME",
            "this sweep's name beside others (default: the host name)");

  // Done on the raw words before CLI11 parses them, so an unknown option is reported even when
  // --help stands beside it.
  if (std::string problem = unknown_option(argc, argv, declared, page);
      !problem.empty()) {
    err << "pi_compare: " << problem << " (see --help)\n";
    return exit_usage;
  }
  // Said by us, so that each is shown in quotes, an empty one too.
  app.allow_extras();
  // CLI11 signals help and version by throwing, and both types derive from ParseError, so their
  // handlers must stay above the general one. Below it they would not be reached, and --help would
  // end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return write_all(out, err, render_help(page, help_width()));
  } catch (const CLI::CallForVersion&) {
    return write_all(out, err, app.version() + '\n');
  } catch (const CLI::ParseError& error) {
    // CLI11's message can quote the user's own words, so it goes through printable like other text
    // from the command line.
    err << "pi_compare: " << printable(error.what()) << " (see --help)\n";
    return exit_usage;
  }
  // Words that CLI11 could not place are in remaining() because extras are allowed. The sweep
  // declares no positional arguments, so a single such word is a usage error.
  if (const std::string extras = unexpected_arguments(app.remaining());
      !extras.empty()) {
    err << "pi_compare: " << extras << " (see --help)\n";
    return exit_usage;
  }

  // Occurrences are checked first because the readers take the front value and would pass over a
  // second one in silence. Once a problem is known, no value is read.
  std::string problem = check_occurrences(declared);
  if (problem.empty()) problem = read_values(given, options);
  if (!problem.empty()) {
    err << "pi_compare: " << problem << '\n';
    return exit_usage;
  }
  return options;
}

// Binds the standard streams for callers that hold main's arguments. The four arguments select the
// overload above, so this one does not call itself.
std::variant<compare_options, int> parse_options(int argc, char** argv) {
  return parse_options(argc, argv, std::cout, std::cerr);
}

}  // namespace pi_compare
