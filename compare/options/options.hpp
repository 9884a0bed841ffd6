// pi_compare's command line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/configuration.hpp"
#include "model/output_request.hpp"
#include "options/value_checks.hpp"

namespace pi_compare {

struct compare_options {
  std::vector<int>
      threads;   // empty: 1, 2, 4, ... up to the cores, and the cores
  int runs = 6;  // the fewest whose median has a 95 % interval
  int warmup = 1;
  std::vector<std::string> programs;  // empty: all four
  // --bin-dir's builds; one unlabelled with an empty directory (beside
  // pi_compare) when none is given.
  std::vector<build_spec> builds{build_spec{}};
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<varied_setting> varied;  // --vary's axes
  // --precision: the relative half-width (a fraction) each cell's median
  // interval must reach; runs then starts at 6 and max_runs caps each cell.
  std::optional<double> precision;
  int max_runs = 0;
  std::optional<double> max_cell_seconds;  // with --precision only
  // --max-planned-runs: the most runs the plan may hold (options/plan_size).
  std::uint64_t max_planned_runs = default_max_planned_runs;
  // --budget: the whole sweep's wall seconds, with --precision or
  // --until-decided (the goal the budget is spent on).
  std::optional<double> budget_seconds;
  bool until_decided = false;
  std::optional<std::uint64_t> seed;
  double timeout_seconds = 120.0;
  std::string json_path;
  std::string csv_path;
  std::string markdown_path;
  std::string html_path;
  std::string plot_path;
  bool quiet = false;
  bool wide = false;  // --wide: every column of the table
  color_choice color = color_choice::automatic;
  bool unbound = false;
  // --baseline: a saved sweep to compare this one with, and --threshold, the
  // smallest change (a fraction) worth calling slower or faster.
  std::string baseline_path;
  double threshold = 0.05;
  // --label: the sweep's name where sweeps are shown side by side; unset
  // gives the host name.
  std::optional<std::string> label;
};

// `pi_compare report FILE... [--reference] [exports]`: saved sweeps shown
// together, nothing run. The options as parse_options gives them, with the
// files and whether the first is the reference for the others.
struct report_options {
  std::vector<std::string> files;
  bool reference = false;
  compare_options outputs;  // the export paths, --threshold and --quiet
};

// --threshold's value as a fraction into options.threshold: the problem,
// or "".
std::string read_threshold(const std::vector<std::string>& given,
                           compare_options& options);

// argv[0] is "report". The same exit statuses as parse_options.
std::variant<report_options, int> parse_report_options(int argc,
                                                       const char* const* argv,
                                                       std::ostream& out,
                                                       std::ostream& err);

// Either the options, or the exit status to end with at once: 0 after
// --help or --version were written to out, 1 when out could not take them
// (said on err), 2 after a usage error (said on err, one line naming the
// option). Every option but --env and the flags may be given once: a second
// value would otherwise silently replace the first.
std::variant<compare_options, int> parse_options(int argc,
                                                 const char* const* argv,
                                                 std::ostream& out,
                                                 std::ostream& err);

// The same on standard output and standard error.
std::variant<compare_options, int> parse_options(int argc, char** argv);

// "1,2,4", "1-8" or a mix such as "1-4,8,16"; nullopt unless every entry is
// a whole number from 1 to max_team.
std::optional<std::vector<int>> parse_team_list(const std::string& text,
                                                int max_team);

}  // namespace pi_compare
