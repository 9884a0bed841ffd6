// Everything a sweep measured, as its exports hold it: JSON with the machine
// and every raw run, CSV with one row per run, the summary as Markdown.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "baseline_comparison.hpp"
#include "configurations.hpp"
#include "invariants.hpp"
#include "machine_info.hpp"
#include "openmp_environment.hpp"
#include "summary.hpp"
#include "sweep_runner.hpp"
#include "thread_placement.hpp"

namespace pi_compare {

// Raised whenever a field is added, renamed or changes meaning. 2: the
// sweep may end early ("interrupted", "interruption_signal", "error",
// "planned_runs"), runs say whether they are "valid", cells how many runs
// they "left_out"; the thread "placement" of the sweep and of every run;
// a cell's "cpu_per_wall" is the whole process's (user + system) / wall
// from the kernel's accounting, with the programs' own clock() ratio beside
// it as "clock_per_wall", and "teams_ran" holds the teams its runs had.
// Still 2 (unreleased): several configurations in one sweep, the
// sweep's "configurations" (each "label", "bin_dir", its varied "env" and
// its "placement"; the first is the reference), every run's and every
// cell's "config" label, each run's "placement" that of its
// configuration; "precision_percent", "max_runs" and "max_cell_seconds"
// (null without --precision, the last also without --max-cell-seconds); per
// cell the 95 % intervals as [low, high] or null: "median_ci95" (order
// statistics of the kernel seconds, null below six runs), "speedup_ci95",
// "efficiency_ci95", "ns_per_lock_ci95" and, beside the reference
// configuration's same cell, "ratio" (median over the reference's median) with
// "ratio_ci95" (bootstrap over the raw runs, seeded from the sweep's seed) and
// "ratio_verdict" ("slower" or "faster" when the interval excludes 1, else
// null); "relative_half_width" of the median's interval, and
// "precision_reached" (null without --precision); the sweep's top-level
// "label" and "tool_version", and with --baseline a "baseline" object (or,
// from report --reference with several later sweeps, a "baselines" list).
constexpr int json_schema_version = 2;

// One configuration as it ran: the build, its varied settings, and what
// its effective environment made of placement and teams.
struct configuration_setup {
  configuration config;
  thread_placement placement;
  team_rules team_limits;
};

struct sweep_context {
  machine_info machine;
  std::uint64_t seed = 0;
  int warmup = 0;
  int runs = 0;
  std::vector<int> teams;
  std::vector<std::string> programs;
  std::vector<std::pair<std::string, std::string>> env;  // --env
  double timeout_seconds = 0.0;
  double sweep_seconds = 0.0;  // the whole sweep, as pi_compare saw it
  std::vector<std::string> warnings;
  // The reference configuration's (the first); every configuration's own
  // is in configurations.
  thread_placement placement;
  team_rules team_limits;  // what the environment lets the runtime do
  std::vector<configuration_setup> configurations;  // never empty once run
  std::optional<double> precision;                  // --precision as a fraction
  int max_runs = 0;
  std::optional<double> max_cell_seconds;  // --max-cell-seconds
};

// A sweep beside a saved one (--baseline): the saved sweep's file and
// label, the other sweep's label, the threshold (a fraction), how the two were
// set up apart, and the comparison of their cells.
struct baseline_report {
  std::string file;
  std::string label;
  std::string current_label;  // the sweep set beside it
  double threshold = 0.0;
  std::vector<std::string> differences;
  baseline_comparison comparison;
};

// Everything a sweep leaves behind, filled in as far as pi_compare got.
struct sweep_results {
  sweep_context context;
  sweep_outcome outcome;
  std::vector<cell_summary> cells;
  std::vector<violation> violations;
  std::string label;  // --label, or the host name
  // --baseline's one, or report --reference's, one per later sweep.
  std::vector<baseline_report> baselines;
  bool merged = false;  // saved sweeps shown together by `pi_compare report`
};

// The heading over the table, the Markdown and the plot; it says when the
// sweep stopped early.
std::string sweep_title(const sweep_results& results);

// The plot's: the machine, its compiler, the configurations and the
// placement, and whether the sweep stopped early.
std::string plot_title(const sweep_results& results);

// The configurations' labels by index, the reference first.
std::vector<std::string> configuration_labels(const sweep_context& context);

// Strings as collected; whatever is not UTF-8 in them becomes U+FFFD only
// when dumped (see json_text).
nlohmann::json sweep_json(const sweep_results& results);

// The JSON export's text: never throws on bytes that are not UTF-8.
std::string json_text(const sweep_results& results);

// One row per run; every field printable.
// Against a baseline, every row also carries its cell's comparison.
std::string runs_csv(const std::vector<run_record>& runs,
                     const baseline_report* baseline = nullptr);

// The summary table's column of configuration labels: "sweep" for saved
// sweeps shown together, else "config".
inline const char* group_column(const sweep_results& results) {
  return results.merged ? "sweep" : "config";
}

// The title and the summary table.
std::string summary_markdown(const sweep_results& results);

}  // namespace pi_compare
