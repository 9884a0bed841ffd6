// What a sweep runs and how many runs it gets: the options every sweep
// and every slurm task takes, read strictly into the settings, and the
// rules between them.
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/printable_text.hpp"
#include "base/typed_text.hpp"
#include "model/run.hpp"
#include "options/configurations.hpp"
#include "options/option_table.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

namespace {

// Appends the listed names to options.programs in the order first mentioned, checking each against
// all_programs. A problem ends the reading at once with the names before it already appended, so
// the options are of no use when the result is not empty.
std::string read_programs(const std::string& given, compare_options& options) {
  for (const std::string& name : split(given, ',')) {
    if (name.empty()) {
      return "--programs " + shown(given) + ": an empty name in the list";
    }
    if (std::find(all_programs.begin(), all_programs.end(), name) ==
        all_programs.end()) {
      // The nearest name can come back empty, and the question is then left out, so the message
      // goes straight on to the list of programs.
      const std::string nearest = nearest_name(name, all_programs);
      return "--programs: unknown program " + shown(name) +
             (nearest.empty() ? "" : "; did you mean " + nearest + "?") +
             " The programs are pi_serial_plain, pi_serial, pi_partial_sums "
             "and pi_locked_terms.";
    }
    // A repeated name is dropped without complaint: pi_serial,pi_locked_terms,pi_serial leaves two
    // programs, pi_serial first.
    if (std::find(options.programs.begin(), options.programs.end(), name) ==
        options.programs.end()) {
      options.programs.push_back(name);
    }
  }
  return {};
}

// Reads each entry through read_variable_setting and appends it to options.env, in the order
// given, unless its name is already there. The first problem ends the reading.
std::string read_env(const std::vector<std::string>& given,
                     compare_options& options) {
  for (const std::string& entry : given) {
    auto setting = read_variable_setting("--env", entry);
    if (const std::string* problem = std::get_if<std::string>(&setting)) {
      return *problem;
    }
    // Bound by reference into setting, so that the moves at the end of the loop body take the
    // strings out of the variant instead of copying them. The name is still whole while the loop
    // below compares it.
    auto& [name, given_value] = std::get<0>(setting);
    for (const auto& [earlier, value] : options.env) {
      // An exact repeat is refused as well: A=1 given twice gets the same message as A=1 followed
      // by A=2, with both settings shown.
      if (earlier == name) {
        return fmt::format(
            "--env {} given twice ({} and {}); give each variable once",
            printable(name), shown(fmt::format("{}={}", name, value)),
            shown(entry));
      }
    }
    options.env.emplace_back(std::move(name), std::move(given_value));
  }
  return {};
}

// A list's problem, or the list into its setting.
template <typename Item>
std::string take(std::variant<std::vector<Item>, std::string> parsed,
                 std::vector<Item>& setting) {
  // A problem leaves setting as it was. A list replaces it whole, so nothing that was there before
  // is kept.
  if (const std::string* problem = std::get_if<std::string>(&parsed)) {
    return *problem;
  }
  setting = std::get<std::vector<Item>>(std::move(parsed));
  return {};
}

constexpr const char* seconds_wanted =
    "give a number of seconds above 0 and at most 86400";

// The callbacks capture options by reference and are called after this function has returned, so
// options must live until the parse is over.
void add_what_to_run(const option_adder& add, compare_options& options) {
  // A fresh set of options, so that the help shows the built-in defaults whatever the caller's
  // options already hold.
  const compare_options defaults;
  add.value(
      "--threads", "LIST",
      "team sizes: 1,2,4 or 1-8, from 1 to " + std::to_string(largest_team) +
          " (default 1, 2, 4, ... and the core count)",
      [&options](const std::string& given) {
        const auto teams = parse_team_list(given, largest_team);
        // Assigned only when the whole list was accepted; a refused one leaves the team sizes as
        // they were.
        if (teams) options.threads = *teams;
        return teams ? std::string()
                     : "--threads " + shown(given) +
                           ": give team sizes from 1 to " +
                           std::to_string(largest_team) + " as 1,2,4 or 1-8";
      });
  add.value("--programs", "LIST",
            "comma-separated subset of pi_serial_plain, pi_serial, "
            "pi_partial_sums, pi_locked_terms (default all four; without "
            "pi_serial_plain, the speedup's reference, there is no speedup)",
            [&options](const std::string& given) {
              return read_programs(given, options);
            });
  // Has to follow the declaration above: CLI11's get_option throws when the app has no option of
  // that name.
  offer_words(*add.app.get_option("--programs"), all_programs);
  add.values("--bin-dir", "[LABEL=]DIR",
             "where the programs are (default: beside pi_compare); repeat as "
             "LABEL=DIR to compare builds, the first the reference",
             [&options](const std::vector<std::string>& given) {
               return take(parse_builds(given), options.builds);
             });
  add.values("--env", "NAME=VALUE",
             "added to every run's environment (repeatable, each name once)",
             [&options](const std::vector<std::string>& given) {
               return read_env(given, options);
             });
  // After --env, whose names it may not vary.
  add.values("--vary", "NAME=VALUE",
             "one value of an environment variable to compare (repeatable; the "
             "values of one key form an axis, and the axes and builds cross "
             "into configurations; the value is taken whole, so "
             "OMP_PLACES={0}:4 works)",
             [&options](const std::vector<std::string>& given) {
               return take(parse_varied_settings(given, options.env),
                           options.varied);
             });
  add.flag("--unbound",
           "run the threads unbound: set no OMP_PROC_BIND and OMP_PLACES "
           "when the environment sets no placement",
           options.unbound);
  // The cast is for the help text alone, where std::to_string of a double would print six
  // decimals.
  add.value("--timeout", "SECONDS",
            "seconds before a run is killed and reported as failed, above 0 "
            "and at most 86400 (default " +
                std::to_string(static_cast<int>(defaults.timeout_seconds)) +
                ")",
            amount_into("--timeout", longest_timeout_seconds, 1.0,
                        std::string(seconds_wanted) + " (one day)",
                        options.timeout_seconds));
}

void add_how_many_runs(const option_adder& add, compare_options& options) {
  const compare_options defaults;
  // Before --max-runs, whose least value it is.
  add.value("--runs", "N",
            "counted runs per cell, 1 to " + std::to_string(most_runs) +
                " (default " + std::to_string(defaults.runs) +
                ", the fewest whose median has a 95% interval)",
            whole_into("--runs", 1, most_runs, options.runs));
  add.value("--warmup", "N",
            "uncounted runs per cell first, 0 to " + std::to_string(most_runs) +
                " (default " + std::to_string(defaults.warmup) + ")",
            whole_into("--warmup", 0, most_runs, options.warmup));
  add.value("--precision", "PERCENT",
            "add runs to each cell in rounds until its median's 95% interval "
            "is within PERCENT of the median (--runs is then the minimum)",
            amount_into("--precision", 100.0, 100.0, percent_wanted,
                        options.precision));
  add.value("--budget", "SECONDS",
            "with --precision or --until-decided, the whole sweep's wall time, "
            "warm-ups included: after --runs runs of every cell, rounds of "
            "runs go where they narrow the intervals most for their time, "
            "until every cell is done or the time is spent",
            amount_into("--budget", longest_timeout_seconds, 1.0,
                        "give the sweep's seconds, above 0 and at most 86400",
                        options.budget_seconds));
  // The bounds here are fixed. That the cap is not below --runs, and what it becomes when not
  // given, is decided in settle_run_options, once both values are known.
  add.value("--max-runs", "N",
            "with --precision or --budget, the most counted runs a cell gets "
            "(default " +
                std::to_string(default_max_runs) + ", no limit with --budget)",
            whole_into("--max-runs", 1, most_runs, options.max_runs));
  add.value("--max-cell-seconds", "SECONDS",
            "with --precision or --budget, add no run to a cell whose counted "
            "runs would then take more than SECONDS together (default: no "
            "limit)",
            amount_into("--max-cell-seconds", longest_timeout_seconds, 1.0,
                        seconds_wanted, options.max_cell_seconds));
  add.value("--max-planned-runs", "N",
            "allow a plan of up to N runs, warm-ups and --precision's most "
            "included, from 1 to " +
                std::to_string(largest_max_planned_runs) + " (default " +
                std::to_string(default_max_planned_runs) +
                "); a larger plan is refused before anything is built",
            whole_into("--max-planned-runs", std::uint64_t{1},
                       largest_max_planned_runs, options.max_planned_runs));
  // Every 64-bit number is a valid seed, 0 included, so no number is left over to mean that none
  // was given.
  add.value(
      "--seed", "N",
      "seed of the run order, 0 to 18446744073709551615 (default: "
      "random, printed)",
      whole_into("--seed", std::uint64_t{0},
                 std::numeric_limits<std::uint64_t>::max(), options.seed));
}

}  // namespace

// Declares both groups on app, so that a command such as slurm offers them under the same names
// and with the same checks. settle_run_options has to follow the parse, for the rules that need
// more than one value.
void add_run_options(CLI::App& app, compare_options& options) {
  add_what_to_run({app, run_group}, options);
  add_how_many_runs({app, count_group}, options);
}

// Configurations are the builds times the values of each axis: two builds and one axis of three
// values make 6. One build without an axis makes 1, which has nothing to be compared with unless a
// baseline is given.
bool compares_cells(const compare_options& options) {
  return !options.baseline_path.empty() ||
         size_of_plan(options).configurations > 1;
}

namespace {

// What --budget is spent on: --precision's widths, or with --until-decided
// the verdicts of the cells still inconclusive, which only compared cells
// have: configurations, or a baseline where the command takes one (a Slurm
// task's sweep does not). The problem, or "".
std::string budget_goal_problem(const CLI::App& app,
                                const compare_options& options) {
  // Without --until-decided the goal can only be --precision. Giving neither a budget nor a
  // precision passes, and so does a precision without a budget.
  if (!options.until_decided) {
    if (options.budget_seconds && !options.precision) {
      return "--budget needs --precision or --until-decided: the goal the "
             "budget is spent on";
    }
    return {};
  }
  if (!options.budget_seconds) {
    return "--until-decided needs --budget: the time to spend on the cells "
           "whose verdict is still inconclusive";
  }
  if (options.precision) {
    return "--until-decided and --precision aim at different goals (the "
           "verdicts, the widths); give one";
  }
  if (!compares_cells(options)) {
    // The slurm command refuses --baseline, so its message names just the ways that work there:
    // several builds or varied values.
    return "--until-decided needs " +
           (app.get_name() == "slurm"
                ? "several configurations (--bin-dir LABEL=DIR, --vary)"
                : comparing_options) +
           ": only a compared cell has a verdict";
  }
  return {};
}

}  // namespace

// Runs once after the parse. It checks the run counts against each other, fills in the cap on runs
// when a goal is set and none was given, and ends with the budget's rules. The result is the first
// problem found, or an empty string.
std::string settle_run_options(const CLI::App& app, compare_options& options) {
  // --precision and --budget set goals that stop adding runs: a width for
  // every median, or the cells' verdicts; without one, every cell gets
  // --runs.
  const bool precision = given(app, "--precision");
  // Asks what was given and not what the fields hold, because options.max_runs can hold a number
  // nobody typed.
  if (!precision && !given(app, "--budget")) {
    for (const char* cap : {"--max-runs", "--max-cell-seconds"}) {
      if (given(app, cap)) {
        return std::string(cap) +
               " needs --precision or --budget: without them every cell "
               "gets --runs runs";
      }
    }
  } else {
    // A goal is judged by the cells' intervals, so a minimum too small to yield one could not be
    // worked with.
    if (options.runs < fewest_runs_with_interval) {
      return fmt::format(
          "--runs {} with {}: give at least {}, the fewest runs whose median "
          "has a 95% interval",
          options.runs, precision ? "--precision" : "--budget",
          fewest_runs_with_interval);
    }
    // Without a budget the cap is the larger of the default and --runs, so a --runs above
    // default_max_runs lifts the cap along with it instead of ending up above it.
    if (!given(app, "--max-runs")) {
      // Under a budget the time left decides how many runs a cell gets.
      options.max_runs = options.budget_seconds
                             ? most_runs
                             : std::max(default_max_runs, options.runs);
    } else if (options.max_runs < options.runs) {
      // Equal values pass: --runs 10 takes --max-runs 10, while 9 is refused with 10 named as the
      // least.
      return fmt::format(
          "--max-runs '{}': give a whole number from {} to {} (at least "
          "--runs)",
          options.max_runs, options.runs, most_runs);
    }
  }
  // Reached with or without a goal, so --until-decided given on its own is caught here too.
  return budget_goal_problem(app, options);
}

// Turns 4,1-3,2 into 4, 1, 2, 3: sizes keep the order of their first mention and a repeat is
// skipped. One bad entry refuses the whole text, which gives no value, and a list that is returned
// has at least one size.
std::optional<std::vector<int>> parse_team_list(const std::string& text,
                                                int max_team) {
  std::vector<int> teams;
  // Marks the sizes already listed, so that a long list of wide ranges
  // costs no more than the sizes it names.
  std::vector<bool> listed(static_cast<std::size_t>(std::max(max_team, 0)) + 1);
  for (const std::string& entry : split(text, ',')) {
    // An entry without a dash gives npos, and substr(0, npos) is the whole entry, so 8 is read as
    // the range from 8 to 8.
    const std::size_t dash = entry.find('-');
    const std::optional<int> first = whole_number(entry.substr(0, dash));
    const std::optional<int> last = dash == std::string::npos
                                        ? first
                                        : whole_number(entry.substr(dash + 1));
    // The optionals are tested before they are read. What passes has 1 <= first <= last <=
    // max_team, which keeps every index into listed in range; 5-2 fails because its end is below
    // its start.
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
  // Holds only when split gave no entries, since an accepted entry adds a size or repeats one
  // already added.
  if (teams.empty()) return {};
  return teams;
}

}  // namespace pi_compare
