// One cell of a sweep (a configuration, a program and a team size): its
// runs grouped once for every stage, its counted runs summarised, and its
// runs beside another cell's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/run.hpp"
#include "stats/intervals.hpp"
#include "stats/verdict.hpp"

namespace pi_compare {

// The one cell a program's runs at a team make. A program without OpenMP
// has no team, so all its runs in a configuration are one cell, of team 1,
// whatever team a run was planned or saved with (older saved sweeps ran it
// at every team size; their runs keep the team they were saved with).
[[nodiscard]] inline cell_key cell_named(std::string config,
                                         std::string program, int team) {
  const int cell_team = uses_openmp(program) ? team : 1;
  return {std::move(config), std::move(program), cell_team};
}

[[nodiscard]] inline cell_key cell_of(const run_record& run) {
  return cell_named(run.plan.config, run.plan.program, run.plan.team);
}

// The teams of a program's cells, from the sweep's team sizes in their
// order: the one team 1 for a program without OpenMP.
[[nodiscard]] inline std::vector<int> cell_teams(
    const std::string& program, const std::vector<int>& threads) {
  if (!uses_openmp(program)) return {1};
  return threads;
}

// One cell's runs, in the sweep's order. The pointers are into the runs
// grouped, and last only as long as those are neither moved nor added to.
struct cell_runs {
  std::size_t config_index = 0;
  // Every run of the cell: the warm-ups and untimed counting runs too.
  std::vector<const run_record*> all;
  int counted = 0;                       // the counted runs, valid or not
  double counted_seconds = 0.0;          // their process seconds together
  std::vector<const run_record*> valid;  // the valid counted runs
  std::vector<double> kernel_times;      // theirs, the program's own time
  std::vector<double> process_seconds;   // theirs, start to reaped
};

using runs_by_cell = std::map<cell_key, cell_runs>;

// Every cell that has a run, a warm-up alone making one, in one pass.
runs_by_cell group_by_cell(const std::vector<run_record>& runs);

// Kernel seconds (the program's own gettimeofday time) of a cell's valid
// counted runs, in the sweep's order.
using cell_samples = std::map<cell_key, std::vector<double>>;

struct comparison_settings {
  double threshold = 0.05;       // a fraction: --threshold 5 gives 0.05
  bootstrap_settings bootstrap;  // for every bootstrapped interval
  // The ratio that counts as no change: 1, or the shift every cell of a
  // baseline comparison shares when it is corrected for.
  double unchanged_ratio = 1.0;
  // How far a cell's log ratio varies between two sweeps beyond what its runs
  // show (machine_drift's cell_scatter): a cell is judged with it as well.
  double log_scatter = 0.0;
  std::size_t log_scatter_freedom = 0;  // 0: known, a normal; else Student's t
  // Whether a baseline comparison corrects for that shift at all
  // (--no-drift-correction turns it off).
  bool correct_drift = true;
};

// One cell's runs beside another's (a configuration beside the reference,
// a sweep beside its baseline). "baseline" names the old side, whether a
// baseline sweep or the reference configuration: the names are the saved
// file's keys.
struct cell_comparison {
  std::size_t baseline_runs = 0;
  std::size_t new_runs = 0;
  double baseline_median = 0.0;  // 0 when there are no runs
  double new_median = 0.0;
  std::optional<double> ratio;  // new / baseline; none without both medians
  std::optional<interval> ratio_ci95;  // 95 %, percentile bootstrap
  change_verdict verdict = change_verdict::inconclusive;
  double threshold = 0.05;  // the one the verdict was judged at, a fraction
  // The interval's half-width: the smallest change this cell could show.
  std::optional<double> detectable;
  // One-sided bootstrap p-value of a slowdown beyond the threshold (the
  // resampled ratios at or below 1 + threshold), from the same resamples as
  // the interval; 1 without an interval.
  double p_slower = 1.0;
  // Holm-adjusted over every cell the exit status is decided on; none
  // without an interval or outside that family.
  std::optional<double> adjusted_p_slower;
  // Named by the sweep-wide decision: slower, and adjusted_p_slower at most
  // family_error_rate. Only such a cell makes the exit status 3.
  bool named_slower = false;
  // Why no interval could be had ("1 valid run in the baseline"), or "".
  std::string reason;

  // The verdict in the words of every output.
  [[nodiscard]] std::string verdict_words() const {
    return verdict_name(verdict, threshold);
  }
};

// The one way two cells are compared, from their valid kernel times: a
// ratio once both have a run and the old median is above 0, an interval
// and a verdict once the bootstrap has one. The seed is fixed by settings,
// so the same runs always give the same interval. Outside any sweep-wide
// decision (see name_slower_cells).
cell_comparison compare_runs(const std::vector<double>& baseline,
                             const std::vector<double>& current,
                             const comparison_settings& settings);

struct cell_summary : cell_key {
  std::size_t left_out = 0;  // counted runs that were not valid
  // Of those, the runs whose threads broke their placement.
  std::size_t misplaced = 0;
  // Valid runs that something outside the program disturbed (see
  // analysing/summary.hpp), by their order in the sweep; they stay in
  // the figures. Whether they, not the program, explain the cell's spread.
  std::vector<int> disturbed_runs;
  bool disturbance_explains_spread = false;
  order_statistics kernel;   // the program's own gettimeofday time
  order_statistics process;  // the whole process, start to reaped
  // Cores kept busy: the whole process's user + system time (wait4) over
  // its wall time, median of the runs. The programs' own clock() reading
  // lags by a scheduler tick, so its ratio is kept beside, not headlined.
  double cpu_per_wall = 0.0;
  double clock_per_wall = 0.0;         // median of clock / gettimeofday
  std::vector<int> teams_ran;          // distinct greeting counts, sorted
  std::vector<std::string> results;    // distinct values, as printed
  double max_error = 0.0;              // largest |result - pi|
  std::optional<double> speedup;       // over pi_serial_plain's median
  std::optional<double> efficiency;    // speedup / team
  std::optional<double> lock_cost_ns;  // pi_locked_terms only
  std::vector<double> kernel_times;    // the valid counted runs', in order
  // Entries into critical constructs, as the cell's counting run counted
  // them; none where nothing counted.
  std::optional<std::int64_t> critical_entries;

  // 95 % intervals: the median's from order statistics (none below six
  // runs), the others from the bootstrap over the raw runs.
  std::optional<interval> median_ci95;
  std::optional<interval> speedup_ci95;
  std::optional<interval> efficiency_ci95;
  std::optional<interval> lock_cost_ci95;
  // This cell beside the reference configuration's same cell (program and
  // team); none in the reference configuration itself, nor without a
  // reference time.
  std::optional<cell_comparison> against_reference;
  // Under --precision: whether the median's interval reached it, and when
  // not, about how many more runs (and seconds of them) it would take.
  std::optional<bool> precision_reached;
  std::optional<std::size_t> more_runs_needed;
  std::optional<double> more_seconds_needed;

  // The team the runs had: the one asked for unless the environment made
  // every run's team another single size.
  [[nodiscard]] int team_that_ran() const {
    return teams_ran.size() == 1 ? teams_ran.front() : team;
  }

  [[nodiscard]] double ns_per_term() const {
    return kernel.median / terms_per_run * 1e9;
  }
};

struct summary_settings : comparison_settings {
  std::optional<double> precision;  // --precision as a fraction
  // The configurations, from the first, whose cells are compared with the
  // reference's: a report that compares later sweeps with the first as
  // baselines leaves their configurations to that comparison, so that each
  // comparison is said once.
  std::size_t compared_configurations = std::numeric_limits<std::size_t>::max();
};

}  // namespace pi_compare
