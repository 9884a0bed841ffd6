// Planning and running the rounds of extra runs after the first plan.
#include "running/extra_rounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "base/seeded_shuffle.hpp"
#include "model/cell_runs.hpp"
#include "running/budget_allocation.hpp"
#include "running/sweep_runner.hpp"
#include "stats/statistics.hpp"

namespace pi_compare {
namespace {

// What pi_compare itself adds to every run (starting, reading, checking),
// from the whole sweep so far.
double overhead_per_run(const std::vector<run_record>& runs, double elapsed) {
  if (runs.empty()) return 0.0;
  double process = 0.0;
  for (const run_record& run : runs) process += run.child.wall_seconds;
  // Elapsed time not spent inside child processes, spread over the runs: 10 runs of 2 s within 23
  // s give 0.3 s each. The clamp keeps the overhead from going negative and pulling a run's
  // expected cost below its process time.
  return std::max(0.0, (elapsed - process) / static_cast<double>(runs.size()));
}

// The runs a cell may still have: --max-runs less its counted runs, and no
// more than its median process time per run leaves of --max-cell-seconds.
int room_left(const cell_runs& cell, const sweep_context& context,
              double per_run) {
  int room = context.max_runs - cell.counted;
  if (context.max_cell_seconds && per_run > 0.0) {
    const double left = *context.max_cell_seconds - cell.counted_seconds;
    // Rounding down keeps the last run inside the limit: 10 s left at 3 s per run allow 3 runs. A
    // cell already past its seconds gets 0 rather than a negative count.
    room = std::min(
        room, static_cast<int>(std::max(0.0, std::floor(left / per_run))));
  }
  return room;
}

}  // namespace

planned_round plan_round(const std::vector<run_record>& runs,
                         const sweep_context& context,
                         const round_inputs& inputs, double overhead,
                         double left, std::uint64_t round) {
  const std::vector<std::string> configs = configuration_labels(context);
  const runs_by_cell grouped = group_by_cell(runs);
  // Every cell of the plan, by configuration, program and team.
  struct planned_cell {
    cell_key key;
    std::size_t config_index;
    const cell_runs* runs;
  };
  // Stands in for a cell that has no runs yet, so the pointers in cells are never null. Both it
  // and grouped must outlive cells, which points into them.
  const cell_runs none;
  std::vector<planned_cell> cells;
  cell_samples times;
  for (std::size_t c = 0; c < configs.size(); ++c) {
    for (const std::string& program : context.programs) {
      for (const int team : context.threads) {
        const cell_key key{configs[c], program, team};
        const auto found = grouped.find(key);
        cells.push_back(
            {key, c, found == grouped.end() ? &none : &found->second});
        times.emplace(key, cells.back().runs->kernel_times);
      }
    }
  }
  std::map<cell_key, double> decided;
  if (context.until_decided) {
    // The first configuration serves as the reference the others are compared with, so there must
    // be at least one.
    decided = decision_targets(times, {inputs.baseline, configs.front(),
                                       context.threshold, inputs.bootstrap});
  }
  std::vector<cell_need> needs;
  for (const planned_cell& cell : cells) {
    const double per_run = summarize(cell.runs->process_seconds).median;
    cell_need need;
    need.sorted = cell.runs->kernel_times;
    std::sort(need.sorted.begin(), need.sorted.end());
    need.run_seconds = per_run + overhead;
    need.target = context.precision;
    if (context.until_decided) {
      // Under --until-decided this replaces the --precision target even when the cell is absent
      // from decided: it then has no target at all.
      const auto target = decided.find(cell.key);
      need.target = target == decided.end()
                        ? std::nullopt
                        : std::optional<double>(target->second);
    }
    need.room = room_left(*cell.runs, context, per_run);
    // Exactly one need per cell, in the order of cells: the loop after the allocation matches
    // needs, extra and cells by index alone.
    needs.push_back(std::move(need));
  }
  const std::vector<int> extra = allocate_round(needs, left);
  planned_round plan;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const planned_cell& cell = cells[k];
    // Stored for every cell, also those given no runs, because run_extra_rounds looks costs up
    // with at(), which throws on a missing key.
    plan.run_seconds[cell.key] = needs[k].run_seconds;
    for (int n = 0; n < extra[k]; ++n) {
      // Repeat numbers carry on from the counted runs: with 5 counted and 3 extra, the new ones
      // are 5, 6 and 7.
      plan.runs.push_back({cell.key.program, cell.key.team, false,
                           cell.runs->counted + n, cell.config_index,
                           cell.key.config});
    }
  }
  // Adding the round number gives each round its own order, while the same seed and round
  // reproduce it.
  std::mt19937_64 rng(context.seed + round);
  seeded_shuffle(plan.runs, rng);
  return plan;
}

void run_extra_rounds(const sweep_context& context,
                      const std::vector<run_settings>& settings,
                      progress_line& progress, sweep_outcome& outcome,
                      const round_inputs& inputs) {
  // A budget alone starts no rounds; some width goal must be set.
  if (!context.precision && !context.until_decided) return;
  // With an infinite budget the time left stays infinite, so neither time check below can end the
  // rounds.
  const double budget =
      context.budget_seconds.value_or(std::numeric_limits<double>::infinity());
  for (std::uint64_t round = 1; !outcome.stopped(); ++round) {
    const double elapsed = seconds_since(inputs.started);
    const double left = budget - elapsed;
    if (left <= 0.0) break;
    // Each round is planned afresh from all runs so far, so costs, overhead and targets follow
    // what earlier rounds measured.
    const planned_round plan =
        plan_round(outcome.runs, context, inputs,
                   overhead_per_run(outcome.runs, elapsed), left, round);
    if (plan.runs.empty()) break;
    progress.plan_more(plan.runs.size());
    const std::size_t before = outcome.runs.size();
    // A run starts only if the time left can take it.
    run_sweep(plan.runs, settings, progress, outcome,
              [&](const planned_run& run) {
                // Checked against the clock as it stands before the run, not as it stood at
                // planning: at 57 s of a 60 s budget, a run expected to take 4 s is refused.
                const double expected =
                    plan.run_seconds.at({run.config, run.program, run.team});
                return seconds_since(inputs.started) + expected <= budget;
              });
    // A round that added no run leaves the next plan nothing new to work from; without this exit
    // the loop could go on planning runs that are refused each time.
    if (outcome.runs.size() == before) break;
  }
}

}  // namespace pi_compare
