// Summarising the valid counted runs of every cell, and their cost beside the
// serial kernel and beside the reference configuration, each with its 95 %
// interval.
#include "analysing/summary.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "analysing/disturbance.hpp"
#include "model/programs.hpp"
#include "stats/precision_forecast.hpp"

namespace pi_compare {
namespace {

// A cell's runs, by its configuration's index, program and team.
using place_key = std::tuple<std::size_t, std::string, int>;
using runs_by_place = std::map<place_key, std::vector<const run_record*>>;

runs_by_place group_runs(const std::vector<run_record>& runs) {
  runs_by_place grouped;
  for (const run_record& run : runs) {
    grouped[{run.plan.configuration, run.plan.program, run.plan.team}]
        .push_back(&run);
  }
  return grouped;
}

cell_summary summarize_cell(const std::vector<const run_record*>& runs,
                            const std::string& config,
                            const cell_place& place) {
  cell_summary cell;
  cell.config = config;
  cell.program = place.program;
  cell.team = place.team;
  std::vector<double> process;
  std::vector<double> cpu_per_wall;
  std::vector<double> clock_per_wall;
  std::vector<const run_record*> valid;
  for (const run_record* counted : runs) {
    const run_record& run = *counted;
    // The counting runs are untimed: their count, not their time, counts.
    if (run.critical_entries && !cell.critical_entries) {
      cell.critical_entries = run.critical_entries;
    }
    if (run.plan.warmup) continue;
    if (!is_valid_run(run)) {
      ++cell.left_out;
      if (!run.placement_problem.empty()) ++cell.misplaced;
      continue;
    }
    valid.push_back(&run);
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
  mark_disturbed(cell, valid);
  return cell;
}

// The serial kernel does not depend on the team: all its runs in one
// configuration are that configuration's serial reference.
std::vector<std::vector<double>> serial_kernel_times(
    const std::vector<run_record>& runs, std::size_t configurations) {
  std::vector<std::vector<double>> times(configurations);
  for (const run_record& run : runs) {
    if (run.plan.configuration < configurations &&
        is_counted_in(run, run.plan.configuration, serial_kernel_program,
                      any_team) &&
        is_valid_run(run)) {
      times[run.plan.configuration].push_back(run.report->timeofday_seconds);
    }
  }
  return times;
}

// A configuration's serial reference, worked out once for all its cells:
// its median, and its resampled medians for every speedup's interval.
struct serial_reference {
  bool measured = false;
  double median = 0.0;
  std::optional<std::vector<double>> resampled;
};

serial_reference reference_of(const std::vector<double>& times,
                              const bootstrap_settings& bootstrap) {
  serial_reference reference;
  if (times.empty()) return reference;
  reference.measured = true;
  reference.median = summarize(times).median;
  reference.resampled = reference_medians(times, bootstrap);
  return reference;
}

void add_speedup(cell_summary& cell, const serial_reference& serial,
                 const bootstrap_settings& bootstrap) {
  if (!serial.measured || !(cell.kernel.median > 0.0)) return;
  const double team = cell.team_that_ran();
  cell.speedup = serial.median / cell.kernel.median;
  cell.efficiency = *cell.speedup / team;
  if (serial.resampled) {
    cell.speedup_ci95 = median_ratio_interval_over(
        *serial.resampled, cell.kernel_times, bootstrap);
  }
  if (cell.speedup_ci95) {
    cell.efficiency_ci95 =
        interval{cell.speedup_ci95->low / team, cell.speedup_ci95->high / team};
  }
}

// The extra time over the partial sums, per critical entry: the entries
// counted where the cell has a count, else the one per term the program is
// built for.
void add_lock_cost(cell_summary& cell, const cell_summary& partial,
                   const bootstrap_settings& bootstrap) {
  const double entries = cell.critical_entries
                             ? static_cast<double>(*cell.critical_entries)
                             : terms_per_run;
  if (partial.kernel.count == 0 || !(entries > 0.0)) return;
  const double ns_per_entry = 1e9 / entries;
  cell.lock_cost_ns =
      (cell.kernel.median - partial.kernel.median) * ns_per_entry;
  cell.lock_cost_ci95 = scaled_median_difference_interval(
      cell.kernel_times, partial.kernel_times, ns_per_entry, bootstrap);
}

void add_ratio(cell_summary& cell, const cell_summary& reference,
               const summary_settings& settings) {
  if (reference.kernel.count == 0 || !(reference.kernel.median > 0.0)) return;
  cell.against_reference =
      compare_runs(reference.kernel_times, cell.kernel_times,
                   {settings.threshold, settings.bootstrap});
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

std::vector<cell_place> planned_cells(std::size_t configurations,
                                      const std::vector<std::string>& programs,
                                      const std::vector<int>& teams) {
  std::vector<cell_place> places;
  for (const std::string& program : programs) {
    for (const int team : teams) {
      for (std::size_t c = 0; c < configurations; ++c) {
        places.push_back({c, program, team});
      }
    }
  }
  return places;
}

std::vector<cell_place> cells_with_runs(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& programs, const std::vector<int>& teams) {
  // Ranked as planned_cells orders them; a program or team that the lists
  // lack comes after those they hold.
  const auto rank = [](const auto& list, const auto& item) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), item) -
                                    list.begin());
  };
  std::map<std::string, std::size_t> program_rank;
  std::map<int, std::size_t> team_rank;
  for (const std::string& program : programs) {
    program_rank.emplace(program, rank(programs, program));
  }
  for (const int team : teams) team_rank.emplace(team, rank(teams, team));
  const auto rank_of = [](const auto& ranks, const auto& item) {
    const auto found = ranks.find(item);
    return found == ranks.end() ? ranks.size() : found->second;
  };
  std::set<std::tuple<std::size_t, std::string, std::size_t, int, std::size_t>>
      ordered;
  for (const run_record& run : runs) {
    ordered.emplace(rank_of(program_rank, run.plan.program), run.plan.program,
                    rank_of(team_rank, run.plan.team), run.plan.team,
                    run.plan.configuration);
  }
  std::vector<cell_place> places;
  places.reserve(ordered.size());
  for (const auto& [p, program, t, team, configuration] : ordered) {
    places.push_back({configuration, program, team});
  }
  return places;
}

std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& configs,
    const std::vector<cell_place>& places, const summary_settings& settings) {
  const runs_by_place grouped = group_runs(runs);
  const std::vector<const run_record*> none;
  std::vector<cell_summary> cells;
  cells.reserve(places.size());
  // Where each cell is, by its configuration's label, program and team.
  std::map<cell_key, std::size_t> index;
  for (const cell_place& place : places) {
    const auto found =
        grouped.find({place.configuration, place.program, place.team});
    cells.push_back(
        summarize_cell(found == grouped.end() ? none : found->second,
                       configs.at(place.configuration), place));
    index.emplace(cell_key{cells.back().config, place.program, place.team},
                  cells.size() - 1);
  }
  const auto find_cell = [&](const std::string& config,
                             const std::string& program,
                             int team) -> const cell_summary* {
    const auto found = index.find(cell_key{config, program, team});
    return found == index.end() ? nullptr : &cells[found->second];
  };

  std::vector<serial_reference> serial_references;
  for (const std::vector<double>& times :
       serial_kernel_times(runs, configs.size())) {
    serial_references.push_back(reference_of(times, settings.bootstrap));
  }
  for (std::size_t k = 0; k < cells.size(); ++k) {
    cell_summary& cell = cells[k];
    if (cell.kernel.count == 0) continue;
    const std::size_t c = places[k].configuration;
    add_speedup(cell, serial_references.at(c), settings.bootstrap);
    if (cell.program == "pi_locked_terms") {
      if (const cell_summary* partial =
              find_cell(cell.config, "pi_partial_sums", cell.team)) {
        add_lock_cost(cell, *partial, settings.bootstrap);
      }
    }
    if (c != 0 && c < settings.compared_configurations) {
      if (const cell_summary* reference =
              find_cell(configs.front(), cell.program, cell.team)) {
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
