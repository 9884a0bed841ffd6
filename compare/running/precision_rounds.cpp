// Choosing each --precision round's extra runs from the runs so far.
#include "running/precision_rounds.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <utility>

#include "base/seeded_shuffle.hpp"
#include "running/sweep_runner.hpp"
#include "stats/intervals.hpp"
#include "stats/statistics.hpp"

namespace pi_compare {
namespace {

struct cell_runs {
  int counted = 0;       // valid or not
  double seconds = 0.0;  // the counted runs' process seconds together
  std::vector<double> times;
  std::vector<double> process_seconds;  // the valid runs'
};

// Every cell's counted runs so far, in one pass over the runs.
std::map<std::tuple<std::size_t, std::string, int>, cell_runs> runs_by_cell(
    const std::vector<run_record>& runs) {
  std::map<std::tuple<std::size_t, std::string, int>, cell_runs> cells;
  for (const run_record& run : runs) {
    if (run.plan.warmup) continue;
    cell_runs& cell =
        cells[{run.plan.configuration, run.plan.program, run.plan.team}];
    ++cell.counted;
    cell.seconds += run.child.wall_seconds;
    if (is_valid_run(run)) {
      cell.times.push_back(run.report->timeofday_seconds);
      cell.process_seconds.push_back(run.child.wall_seconds);
    }
  }
  return cells;
}

// The extra runs a cell needs, 0 when it needs none or may have no more.
int extra_runs(const cell_runs& cell, const precision_goal& goal) {
  if (cell.times.empty() || cell.counted >= goal.max_runs) return 0;
  int room = goal.max_runs - cell.counted;
  if (goal.max_cell_seconds) {
    const double per_run = summarize(cell.process_seconds).median;
    const double left = *goal.max_cell_seconds - cell.seconds;
    if (per_run > 0.0) {
      room = std::min(room, static_cast<int>(std::max(0.0, left / per_run)));
    }
  }
  if (room <= 0) return 0;
  const std::optional<median_estimate> estimate = median_interval(cell.times);
  if (!estimate) return std::min(room, cell.counted);
  const double reached =
      relative_half_width(estimate->bounds, estimate->median);
  if (reached <= goal.relative_half_width) return 0;
  const auto valid = static_cast<double>(cell.times.size());
  const double needed =
      std::isfinite(reached)
          ? std::ceil(valid * std::pow(reached / goal.relative_half_width, 2.0))
          : 2.0 * valid;
  const double wanted = std::clamp(needed - valid, 1.0, valid);
  return std::min(room, static_cast<int>(wanted));
}

}  // namespace

std::vector<planned_run> next_precision_round(
    const std::vector<run_record>& runs, const precision_goal& goal,
    std::uint64_t seed) {
  std::vector<planned_run> round;
  const auto cells = runs_by_cell(runs);
  const cell_runs none;
  for (std::size_t c = 0; c < goal.configs.size(); ++c) {
    for (const std::string& program : goal.programs) {
      for (const int team : goal.threads) {
        const auto found = cells.find({c, program, team});
        const cell_runs& cell = found == cells.end() ? none : found->second;
        const int extra = extra_runs(cell, goal);
        for (int k = 0; k < extra; ++k) {
          round.push_back(
              {program, team, false, cell.counted + k, c, goal.configs[c]});
        }
      }
    }
  }
  std::mt19937_64 rng(seed);
  seeded_shuffle(round, rng);
  return round;
}

// Under --precision, rounds of extra runs until every cell's median is as
// precise as asked or has its most runs; a stop signal ends it at once.
void run_precision_rounds(const sweep_context& context,
                          const std::vector<run_settings>& settings,
                          progress_line& progress, sweep_outcome& outcome) {
  if (!context.precision) return;
  const precision_goal goal{configuration_labels(context),
                            context.programs,
                            context.threads,
                            *context.precision,
                            context.max_runs,
                            context.max_cell_seconds};
  for (std::uint64_t round = 1; !outcome.stopped(); ++round) {
    const std::vector<planned_run> plan =
        next_precision_round(outcome.runs, goal, context.seed + round);
    if (plan.empty()) break;
    progress.plan_more(plan.size());
    run_sweep(plan, settings, progress, outcome);
  }
}

}  // namespace pi_compare
