// One row per program and team size: the counted runs' timings and results,
// and what they cost beside the serial kernel.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

  // The team the runs had: the one asked for unless the environment made
  // every run's team another single size.
  [[nodiscard]] int team_that_ran() const {
    return teams_ran.size() == 1 ? teams_ran.front() : team;
  }

  [[nodiscard]] double ns_per_term() const {
    return kernel.median / terms_per_run * 1e9;
  }
};

// Valid counted runs only; warm-ups count nowhere, and invalid counted runs
// only in left_out.
std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& programs, const std::vector<int>& teams);

}  // namespace pi_compare
