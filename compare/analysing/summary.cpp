// Summarising the valid counted runs of every cell, and their cost beside the
// serial kernel and beside the reference configuration, each with its 95 %
// interval.
#include "analysing/summary.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "model/cell.hpp"
#include "model/run.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {
namespace {

// Of a cell's valid counted runs, the count of switches or migrations
// beyond which a run is disturbed.
double disturbance_limit(const std::vector<double>& counts) {
  return 2.0 * summarize(counts).median +
         static_cast<double>(disturbance_margin);
}

double range_of(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return *high - *low;
}

// Marks the cell's disturbed runs (its valid counted runs, in the sweep's
// order) and whether they explain its spread: without them the cell's range
// (max - min) is at most half of what it is with them.
void mark_disturbed(cell_summary& cell,
                    const std::vector<const run_record*>& runs) {
  if (runs.empty()) return;
  std::vector<double> switches;
  std::vector<double> migrations;
  for (const run_record* run : runs) {
    switches.push_back(static_cast<double>(run->child.involuntary_switches));
    if (run->child.cpu_migrations) {
      migrations.push_back(static_cast<double>(*run->child.cpu_migrations));
    }
  }
  const double switch_limit = disturbance_limit(switches);
  const std::optional<double> migration_limit =
      migrations.size() == runs.size()
          ? std::optional<double>(disturbance_limit(migrations))
          : std::nullopt;
  std::vector<double> quiet_times;
  for (const run_record* run : runs) {
    const bool disturbed =
        static_cast<double>(run->child.involuntary_switches) > switch_limit ||
        (migration_limit &&
         static_cast<double>(*run->child.cpu_migrations) > *migration_limit);
    if (disturbed) {
      cell.disturbed_runs.push_back(run->order);
    } else {
      quiet_times.push_back(run->report->timeofday_seconds);
    }
  }
  const double whole = range_of(cell.kernel_times);
  cell.disturbance_explains_spread = !cell.disturbed_runs.empty() &&
                                     quiet_times.size() >= 2 && whole > 0.0 &&
                                     range_of(quiet_times) <= 0.5 * whole;
}

cell_summary summarize_cell(const cell_runs& runs, const cell_key& key) {
  cell_summary cell;
  cell.config = key.config;
  cell.program = key.program;
  cell.team = key.team;
  for (const run_record* run : runs.all) {
    // The counting runs are untimed: their count, not their time, counts.
    if (run->critical_entries && !cell.critical_entries) {
      cell.critical_entries = run->critical_entries;
    }
    if (!run->plan.warmup && !is_valid_run(*run)) {
      ++cell.left_out;
      if (!run->placement_problem.empty()) ++cell.misplaced;
    }
  }
  cell.kernel_times = runs.kernel_times;
  std::vector<double> cpu_per_wall;
  std::vector<double> clock_per_wall;
  for (const run_record* valid : runs.valid) {
    const run_record& run = *valid;
    const parsed_report& report = *run.report;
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
  cell.process = summarize(runs.process_seconds);
  cell.cpu_per_wall = summarize(cpu_per_wall).median;
  cell.clock_per_wall = summarize(clock_per_wall).median;
  std::sort(cell.teams_ran.begin(), cell.teams_ran.end());
  mark_disturbed(cell, runs.valid);
  return cell;
}

// The serial kernel does not depend on the team: all its valid counted runs
// in one configuration are that configuration's serial reference, worked
// out once for all its cells: its median, and its resampled medians for
// every speedup's interval.
struct serial_reference {
  std::vector<double> times;
  double median = 0.0;
  std::optional<std::vector<double>> resampled;
};

std::map<std::string, serial_reference> serial_references(
    const runs_by_cell& grouped, const bootstrap_settings& bootstrap) {
  std::map<std::string, serial_reference> references;
  for (const auto& [key, cell] : grouped) {
    if (key.program == serial_kernel_program) {
      std::vector<double>& times = references[key.config].times;
      times.insert(times.end(), cell.kernel_times.begin(),
                   cell.kernel_times.end());
    }
  }
  for (auto& [config, reference] : references) {
    reference.median = summarize(reference.times).median;
    reference.resampled = reference_medians(reference.times, bootstrap);
  }
  return references;
}

void add_speedup(cell_summary& cell, const serial_reference& serial,
                 const bootstrap_settings& bootstrap) {
  if (serial.times.empty() || !(cell.kernel.median > 0.0)) return;
  const double team = cell.team_that_ran();
  cell.speedup = serial.median / cell.kernel.median;
  if (serial.resampled) {
    cell.speedup_ci95 = median_ratio_interval_over(
        *serial.resampled, cell.kernel_times, bootstrap);
  }
  // Efficiency is a team's share of its speedup; a program without a team
  // has none.
  if (!uses_openmp(cell.program)) return;
  cell.efficiency = *cell.speedup / team;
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

// Reached when the forecast at the runs so far, which is their interval,
// is narrow enough; else the runs the forecast still needs.
void add_precision(cell_summary& cell, double precision) {
  std::vector<double> sorted = cell.kernel_times;
  std::sort(sorted.begin(), sorted.end());
  const std::optional<std::size_t> runs =
      runs_to_reach(sorted, precision, forecast_horizon);
  cell.precision_reached = runs && *runs == sorted.size();
  if (*cell.precision_reached || !cell.median_ci95 || !runs) return;
  cell.more_runs_needed = *runs - sorted.size();
  cell.more_seconds_needed =
      static_cast<double>(*cell.more_runs_needed) * cell.process.median;
}

}  // namespace

std::vector<cell_key> planned_cells(const std::vector<std::string>& configs,
                                    const std::vector<std::string>& programs,
                                    const std::vector<int>& teams) {
  std::vector<cell_key> keys;
  for (const std::string& program : programs) {
    for (const int team : cell_teams(program, teams)) {
      for (const std::string& config : configs) {
        keys.push_back({config, program, team});
      }
    }
  }
  return keys;
}

std::vector<cell_key> cells_with_runs(const std::vector<run_record>& runs,
                                      const std::vector<std::string>& programs,
                                      const std::vector<int>& teams) {
  // Ranked as planned_cells orders them, by the first place of each program
  // and team in its list; one that the list lacks comes after those it holds.
  std::map<std::string, std::size_t> program_rank;
  std::map<int, std::size_t> team_rank;
  for (std::size_t k = 0; k < programs.size(); ++k) {
    program_rank.emplace(programs[k], k);
  }
  for (std::size_t k = 0; k < teams.size(); ++k) team_rank.emplace(teams[k], k);
  const auto rank_of = [](const auto& ranks, const auto& item) {
    const auto found = ranks.find(item);
    return found == ranks.end() ? ranks.size() : found->second;
  };
  std::map<std::tuple<std::size_t, std::string, std::size_t, int, std::size_t>,
           cell_key>
      ordered;
  for (const auto& [key, cell] : group_by_cell(runs)) {
    ordered.emplace(std::make_tuple(rank_of(program_rank, key.program),
                                    key.program, rank_of(team_rank, key.team),
                                    key.team, cell.config_index),
                    key);
  }
  std::vector<cell_key> keys;
  keys.reserve(ordered.size());
  for (const auto& entry : ordered) keys.push_back(entry.second);
  return keys;
}

std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& configs, const std::vector<cell_key>& keys,
    const summary_settings& settings) {
  const runs_by_cell grouped = group_by_cell(runs);
  const cell_runs none;
  std::vector<cell_summary> cells;
  cells.reserve(keys.size());
  std::map<cell_key, std::size_t> index;  // where each cell is
  for (const cell_key& key : keys) {
    const auto found = grouped.find(key);
    cells.push_back(
        summarize_cell(found == grouped.end() ? none : found->second, key));
    index.emplace(key, cells.size() - 1);
  }
  const auto find_cell = [&](const std::string& config,
                             const std::string& program,
                             int team) -> const cell_summary* {
    const auto found = index.find(cell_key{config, program, team});
    return found == index.end() ? nullptr : &cells[found->second];
  };

  const std::map<std::string, serial_reference> serials =
      serial_references(grouped, settings.bootstrap);
  const serial_reference unmeasured;
  for (cell_summary& cell : cells) {
    if (cell.kernel.count == 0) continue;
    const auto serial = serials.find(cell.config);
    add_speedup(cell, serial == serials.end() ? unmeasured : serial->second,
                settings.bootstrap);
    if (cell.program == "pi_locked_terms") {
      if (const cell_summary* partial =
              find_cell(cell.config, "pi_partial_sums", cell.team)) {
        add_lock_cost(cell, *partial, settings.bootstrap);
      }
    }
    // A cell with a kernel time has runs, and they say its configuration.
    const std::size_t c = grouped.at(cell).config_index;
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
