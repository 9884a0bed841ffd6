// One row per program and team size: the counted runs' timings and results,
// and what they cost beside the serial kernel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "intervals.hpp"
#include "reference.hpp"
#include "statistics.hpp"
#include "sweep.hpp"

namespace pi_compare {

// A run whose figures count: it exited 0 in time and its report held the
// exact layout. Any other run (one that printed a good report and then
// failed included) is left out of every summary.
[[nodiscard]] inline bool is_valid_run(const run_record& run) {
  return run.child.exited_zero() && !run.child.timed_out &&
         run.report.has_value();
}

struct cell_summary {
  std::string config;  // the configuration's label
  std::string program;
  int team = 1;
  std::size_t left_out = 0;  // counted runs that were not valid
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

  // 95 % intervals: the median's from order statistics (none below six
  // runs), the others from the bootstrap over the raw runs.
  std::optional<interval> median_ci95;
  std::optional<interval> speedup_ci95;
  std::optional<interval> efficiency_ci95;
  std::optional<interval> lock_cost_ci95;
  // This cell's median over the reference configuration's same cell
  // (program and team); none in the reference configuration itself.
  std::optional<double> ratio;
  std::optional<interval> ratio_ci95;
  // Under --precision: whether the median's interval reached it.
  std::optional<bool> precision_reached;

  // The team the runs had: the one asked for unless the environment made
  // every run's team another single size.
  [[nodiscard]] int team_that_ran() const {
    return teams_ran.size() == 1 ? teams_ran.front() : team;
  }

  [[nodiscard]] double ns_per_term() const {
    return kernel.median / terms_per_run * 1e9;
  }
};

struct summary_settings {
  bootstrap_settings bootstrap;     // for every bootstrapped interval
  std::optional<double> precision;  // --precision as a fraction
};

// A time ratio's verdict: "slower" or "faster" when its interval excludes
// 1, otherwise "".
const char* ratio_verdict(const std::optional<interval>& ratio_ci95);

// Valid counted runs only; warm-ups count nowhere, and invalid counted runs
// only in left_out. Cells come by program, then team, then configuration
// (configs, by index); the first configuration is the reference.
std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& configs,
    const std::vector<std::string>& programs, const std::vector<int>& teams,
    const summary_settings& settings = {});

}  // namespace pi_compare
