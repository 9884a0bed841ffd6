// Summarising the valid counted runs of every cell, and their cost beside the
// serial kernel and beside the reference configuration, each with its 95 %
// interval.
#include "analysing/summary.hpp"

#include <algorithm>
#include <cmath>

#include "model/programs.hpp"
#include "stats/precision_forecast.hpp"

namespace pi_compare {
namespace {

const cell_summary* find_cell(const std::vector<cell_summary>& cells,
                              const std::string& config,
                              const std::string& program, int team) {
  for (const cell_summary& cell : cells) {
    if (cell.config == config && cell.program == program && cell.team == team) {
      return &cell;
    }
  }
  return nullptr;
}

cell_summary summarize_cell(const std::vector<run_record>& runs,
                            std::size_t configuration,
                            const std::string& config,
                            const std::string& program, int team) {
  cell_summary cell;
  cell.config = config;
  cell.program = program;
  cell.team = team;
  std::vector<double> process;
  std::vector<double> cpu_per_wall;
  std::vector<double> clock_per_wall;
  for (const run_record& run : runs) {
    if (!is_counted_in(run, configuration, program, team)) continue;
    if (!is_valid_run(run)) {
      ++cell.left_out;
      continue;
    }
    const parsed_report& report = *run.report;
    cell.kernel_times.push_back(report.timeofday_seconds);
    process.push_back(run.child.wall_seconds);
    if (run.child.wall_seconds > 0.0) {
      cpu_per_wall.push_back(
          (run.child.user_seconds + run.child.system_seconds) /
          run.child.wall_seconds);
    }
    if (report.timeofday_seconds > 0.0) {
      clock_per_wall.push_back(report.cpu_seconds / report.timeofday_seconds);
    }
    const int greeted = static_cast<int>(report.greetings.size());
    if (greeted > 0 && std::find(cell.teams_ran.begin(), cell.teams_ran.end(),
                                 greeted) == cell.teams_ran.end()) {
      cell.teams_ran.push_back(greeted);
    }
    if (std::find(cell.results.begin(), cell.results.end(),
                  report.result_text) == cell.results.end()) {
      cell.results.push_back(report.result_text);
    }
    cell.max_error =
        std::max(cell.max_error, std::fabs(report.result - pi_double));
  }
  cell.kernel = summarize(cell.kernel_times);
  if (const auto estimate = median_interval(cell.kernel_times)) {
    cell.median_ci95 = estimate->bounds;
  }
  cell.process = summarize(process);
  cell.cpu_per_wall = summarize(cpu_per_wall).median;
  cell.clock_per_wall = summarize(clock_per_wall).median;
  std::sort(cell.teams_ran.begin(), cell.teams_ran.end());
  return cell;
}

// The serial kernel does not depend on the team: all its runs in one
// configuration are that configuration's serial reference.
std::vector<double> serial_kernel_times(const std::vector<run_record>& runs,
                                        std::size_t configuration) {
  std::vector<double> times;
  for (const run_record& run : runs) {
    if (is_counted_in(run, configuration, serial_kernel_program, any_team) &&
        is_valid_run(run)) {
      times.push_back(run.report->timeofday_seconds);
    }
  }
  return times;
}

void add_speedup(cell_summary& cell, const std::vector<double>& serial,
                 const bootstrap_settings& bootstrap) {
  if (serial.empty() || !(cell.kernel.median > 0.0)) return;
  const double team = cell.team_that_ran();
  cell.speedup = summarize(serial).median / cell.kernel.median;
  cell.efficiency = *cell.speedup / team;
  cell.speedup_ci95 =
      median_ratio_interval(serial, cell.kernel_times, bootstrap);
  if (cell.speedup_ci95) {
    cell.efficiency_ci95 =
        interval{cell.speedup_ci95->low / team, cell.speedup_ci95->high / team};
  }
}

void add_lock_cost(cell_summary& cell, const cell_summary& partial,
                   const bootstrap_settings& bootstrap) {
  if (partial.kernel.count == 0) return;
  const double ns_per_term = 1e9 / terms_per_run;
  cell.lock_cost_ns =
      (cell.kernel.median - partial.kernel.median) * ns_per_term;
  cell.lock_cost_ci95 = scaled_median_difference_interval(
      cell.kernel_times, partial.kernel_times, ns_per_term, bootstrap);
}

void add_ratio(cell_summary& cell, const cell_summary& reference,
               const summary_settings& settings) {
  if (reference.kernel.count == 0 || !(reference.kernel.median > 0.0)) return;
  cell.ratio = cell.kernel.median / reference.kernel.median;
  cell.ratio_ci95 = median_ratio_interval(
      cell.kernel_times, reference.kernel_times, settings.bootstrap);
  cell.verdict = change_verdict::inconclusive;
  if (cell.ratio_ci95) {
    cell.verdict = judge(*cell.ratio, *cell.ratio_ci95, settings.threshold);
    cell.detectable = detectable_change(*cell.ratio_ci95);
  }
}

void add_precision(cell_summary& cell, double precision) {
  cell.precision_reached =
      reaches_relative_half_width(cell.kernel_times, precision);
  if (*cell.precision_reached || !cell.median_ci95) return;
  std::vector<double> sorted = cell.kernel_times;
  std::sort(sorted.begin(), sorted.end());
  const std::optional<std::size_t> runs =
      runs_to_reach(sorted, precision, forecast_horizon);
  if (!runs) return;
  cell.more_runs_needed = *runs - sorted.size();
  cell.more_seconds_needed =
      static_cast<double>(*cell.more_runs_needed) * cell.process.median;
}

}  // namespace

std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& configs,
    const std::vector<std::string>& programs, const std::vector<int>& teams,
    const summary_settings& settings) {
  std::vector<cell_summary> cells;
  for (const std::string& program : programs) {
    for (const int team : teams) {
      for (std::size_t c = 0; c < configs.size(); ++c) {
        cells.push_back(summarize_cell(runs, c, configs[c], program, team));
      }
    }
  }

  std::vector<std::vector<double>> serial_times;
  for (std::size_t c = 0; c < configs.size(); ++c) {
    serial_times.push_back(serial_kernel_times(runs, c));
  }
  for (cell_summary& cell : cells) {
    if (cell.kernel.count == 0) continue;
    const std::size_t c = static_cast<std::size_t>(
        std::find(configs.begin(), configs.end(), cell.config) -
        configs.begin());
    add_speedup(cell, serial_times.at(c), settings.bootstrap);
    if (cell.program == "pi_locked_terms") {
      if (const cell_summary* partial =
              find_cell(cells, cell.config, "pi_partial_sums", cell.team)) {
        add_lock_cost(cell, *partial, settings.bootstrap);
      }
    }
    if (c != 0) {
      if (const cell_summary* reference =
              find_cell(cells, configs.front(), cell.program, cell.team)) {
        add_ratio(cell, *reference, settings);
      }
    }
    if (settings.precision) add_precision(cell, *settings.precision);
  }
  return cells;
}

// The bootstrap's seed follows the sweep's, so that a sweep's intervals
// can be had again from its saved runs.
summary_settings summary_settings_for(const sweep_context& context) {
  summary_settings settings;
  settings.bootstrap.seed = context.seed ^ 0x9e3779b97f4a7c15U;
  settings.precision = context.precision;
  settings.threshold = context.threshold;
  return settings;
}

}  // namespace pi_compare
