// One cell of a sweep (a configuration, a program and a team size): its
// counted runs summarised, and what they cost beside the serial kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/cell_comparison.hpp"
#include "model/programs.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {

struct cell_summary {
  std::string config;  // the configuration's label
  std::string program;
  int team = 1;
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

struct summary_settings {
  bootstrap_settings bootstrap;     // for every bootstrapped interval
  std::optional<double> precision;  // --precision as a fraction
  double threshold = 0.05;          // --threshold as a fraction
  // The configurations, from the first, whose cells are compared with the
  // reference's: a report that compares later sweeps with the first as
  // baselines leaves their configurations to that comparison, so that each
  // comparison is said once.
  std::size_t compared_configurations = std::numeric_limits<std::size_t>::max();
};

// A cell's identity in every stage and output: its configuration's label
// (unique within a sweep, and what pairs a configuration with its like in
// another sweep), its program and its team.
struct cell_key {
  std::string config;  // the configuration's label, "" for an unlabelled one
  std::string program;
  int team = 1;
};

inline bool operator<(const cell_key& a, const cell_key& b) {
  return std::tie(a.config, a.program, a.team) <
         std::tie(b.config, b.program, b.team);
}

inline bool operator==(const cell_key& a, const cell_key& b) {
  return std::tie(a.config, a.program, a.team) ==
         std::tie(b.config, b.program, b.team);
}

inline bool operator!=(const cell_key& a, const cell_key& b) {
  return !(a == b);
}

[[nodiscard]] inline cell_key cell_of(const cell_summary& cell) {
  return {cell.config, cell.program, cell.team};
}

// Kernel seconds (the program's own gettimeofday time) of a cell's valid
// counted runs, in the sweep's order.
using cell_samples = std::map<cell_key, std::vector<double>>;

}  // namespace pi_compare
