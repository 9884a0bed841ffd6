// Spending --budget round by round.
#include "running/budget_rounds.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>

#include "base/seeded_shuffle.hpp"
#include "running/budget_allocation.hpp"
#include "running/decision_targets.hpp"
#include "running/sweep_runner.hpp"
#include "stats/statistics.hpp"

namespace pi_compare {
namespace {

using cell_index = std::tuple<std::size_t, std::string, int>;

// What one cell has used so far. cell.times and process_seconds grow together, one entry per valid
// run, while counted and seconds take in invalid runs too, since those also use up the cell's
// limits.
struct cell_state {
  running_cell cell;
  int counted = 0;       // valid or not
  double seconds = 0.0;  // the counted runs' process seconds together
  std::vector<double> process_seconds;  // the valid runs'
};

// Every combination of configuration, program and team gets a cell, even with no runs yet. The
// position in the result is the index that the needs, the targets and the extra runs of a round
// all share.
std::vector<cell_state> cells_of(const std::vector<run_record>& runs,
                                 const sweep_context& context,
                                 const std::vector<std::string>& configs) {
  std::vector<cell_state> cells;
  std::map<cell_index, std::size_t> where;
  for (std::size_t c = 0; c < configs.size(); ++c) {
    for (const std::string& program : context.programs) {
      for (const int team : context.threads) {
        where[{c, program, team}] = cells.size();
        cell_state state;
        state.cell.configuration = c;
        state.cell.key = {configs[c], program, team};
        cells.push_back(std::move(state));
      }
    }
  }
  for (const run_record& run : runs) {
    // Warm-ups do not count towards the cell's run limit or its time limit.
    if (run.plan.warmup) continue;
    const auto found =
        where.find({run.plan.configuration, run.plan.program, run.plan.team});
    if (found == where.end()) continue;
    cell_state& state = cells[found->second];
    ++state.counted;
    state.seconds += run.child.wall_seconds;
    if (is_valid_run(run)) {
      // The statistics use the time the program reported, while the cost of a run is the wall time
      // of its whole process.
      state.cell.times.push_back(run.report->timeofday_seconds);
      state.process_seconds.push_back(run.child.wall_seconds);
    }
  }
  return cells;
}

// What pi_compare itself adds to every run (starting, reading, checking),
// from the whole sweep so far.
double overhead_per_run(const std::vector<run_record>& runs, double elapsed) {
  if (runs.empty()) return 0.0;
  double process = 0.0;
  for (const run_record& run : runs) process += run.child.wall_seconds;
  // With 12 s elapsed and 10 runs whose processes took 10 s together, each run is charged 0.2 s.
  // Warm-ups are in both the sum and the count.
  return std::max(0.0, (elapsed - process) / static_cast<double>(runs.size()));
}

std::vector<cell_need> needs_of(const std::vector<cell_state>& cells,
                                const sweep_context& context,
                                const budget_inputs& inputs, double overhead) {
  // Every cell starts from the common precision; under until_decided the targets worked out per
  // cell replace it altogether.
  std::vector<std::optional<double>> targets(cells.size(), context.precision);
  if (context.until_decided) {
    std::vector<running_cell> running;
    running.reserve(cells.size());
    for (const cell_state& state : cells) running.push_back(state.cell);
    targets = decision_targets(
        running, {inputs.baseline, context.threshold, inputs.bootstrap});
  }
  std::vector<cell_need> needs;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const cell_state& state = cells[c];
    cell_need need;
    // A sorted copy, as allocate_round expects ascending times; the cell's own list keeps the
    // order of the runs.
    need.sorted = state.cell.times;
    std::sort(need.sorted.begin(), need.sorted.end());
    const double per_run = summarize(state.process_seconds).median;
    // The overhead is added because the budget is spent in elapsed time. The cell's limit below
    // uses per_run alone, since state.seconds holds process time only.
    need.run_seconds = per_run + overhead;
    need.target = targets[c];
    need.room = context.max_runs - state.counted;
    if (context.max_cell_seconds && per_run > 0.0) {
      const double left = *context.max_cell_seconds - state.seconds;
      // With a limit of 60 s, 45 s used and a median of 4 s, floor(15 / 4) leaves room for 3 runs.
      // A cell already over its limit gets 0 instead of a negative number.
      need.room =
          std::min(need.room,
                   static_cast<int>(std::max(0.0, std::floor(left / per_run))));
    }
    needs.push_back(std::move(need));
  }
  return needs;
}

}  // namespace

// Each round measures the time left, rebuilds the cells from all runs so far, shares out extra
// runs and carries them out, so later rounds rest on the newer results. It ends when the budget is
// spent, the sweep is stopped, nothing more is wanted or a round adds no run.
void run_budget_rounds(const sweep_context& context,
                       const std::vector<run_settings>& settings,
                       progress_line& progress, sweep_outcome& outcome,
                       const budget_inputs& inputs) {
  if (!context.budget_seconds) return;
  const double budget = *context.budget_seconds;
  const std::vector<std::string> configs = configuration_labels(context);
  for (std::uint64_t round = 1; !outcome.stopped(); ++round) {
    const double left = budget - seconds_since(inputs.started);
    if (left <= 0.0) break;
    const std::vector<cell_state> cells =
        cells_of(outcome.runs, context, configs);
    const double overhead =
        overhead_per_run(outcome.runs, seconds_since(inputs.started));
    const std::vector<cell_need> needs =
        needs_of(cells, context, inputs, overhead);
    const std::vector<int> extra = allocate_round(needs, left);
    std::vector<planned_run> plan;
    std::map<cell_index, double> run_seconds;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const running_cell& cell = cells[c].cell;
      run_seconds[{cell.configuration, cell.key.program, cell.key.team}] =
          needs[c].run_seconds;
      // Numbering goes on from the runs already counted: a cell with 5 that gets 3 more plans 5, 6
      // and 7.
      for (int k = 0; k < extra[c]; ++k) {
        plan.push_back({cell.key.program, cell.key.team, false,
                        cells[c].counted + k, cell.configuration,
                        cell.key.config});
      }
    }
    if (plan.empty()) break;
    // Adding the round, which starts at 1, gives each round its own order, and the same seed
    // repeats it.
    std::mt19937_64 rng(context.seed + round);
    seeded_shuffle(plan, rng);
    progress.plan_more(plan.size());
    const std::size_t before = outcome.runs.size();
    // A run starts only if the time left can take it.
    run_sweep(plan, settings, progress, outcome, [&](const planned_run& run) {
      // Asked again before each run because the shares rest on estimates and earlier runs may have
      // taken longer. With a budget of 100 s and 97 s gone, a run expected to take 4 s is not
      // started.
      const double expected =
          run_seconds[{run.configuration, run.program, run.team}];
      return seconds_since(inputs.started) + expected <= budget;
    });
    // Without this, a round whose runs were all held back would be planned again and again until
    // the time ran out.
    if (outcome.runs.size() == before) break;
  }
}

}  // namespace pi_compare
