// Listing a sweep's cells in blocks and shuffling them from the seed, then
// planning and running the rounds of extra runs after the first plan.
#include "running/plan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>

#include "base/seeded_shuffle.hpp"
#include "model/cell.hpp"
#include "running/budget_allocation.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {
namespace {

// The runs of one program, team and repeat in every configuration.
struct block {
  const std::string* program;
  int team;
  int repeat;
};

std::vector<block> blocks_of(const std::vector<std::string>& programs,
                             const std::vector<int>& threads, int repeats) {
  std::vector<block> blocks;
  for (const std::string& program : programs) {
    for (const int team : cell_teams(program, threads)) {
      for (int k = 0; k < repeats; ++k) blocks.push_back({&program, team, k});
    }
  }
  return blocks;
}

void append_shuffled(std::vector<block> blocks,
                     const std::vector<std::string>& configs, bool warmup,
                     std::mt19937_64& rng, std::vector<planned_run>& plan) {
  seeded_shuffle(blocks, rng);
  std::vector<std::size_t> order(configs.size());
  for (const block& cell : blocks) {
    std::iota(order.begin(), order.end(), std::size_t{0});
    seeded_shuffle(order, rng);
    for (const std::size_t configuration : order) {
      plan.push_back({{configs[configuration], *cell.program, cell.team},
                      warmup,
                      cell.repeat,
                      configuration});
    }
  }
}

// What pi_compare itself adds to every run (starting, reading, checking),
// from the whole sweep so far.
double overhead_per_run(const std::vector<run_record>& runs, double elapsed) {
  if (runs.empty()) return 0.0;
  double process = 0.0;
  for (const run_record& run : runs) process += run.child.wall_seconds;
  return std::max(0.0, (elapsed - process) / static_cast<double>(runs.size()));
}

// The runs a cell may still have: --max-runs less its counted runs, and no
// more than its median process time per run leaves of --max-cell-seconds.
int room_left(const cell_runs& cell, const sweep_context& context,
              double per_run) {
  int room = context.max_runs - cell.counted;
  if (context.max_cell_seconds && per_run > 0.0) {
    const double left = *context.max_cell_seconds - cell.counted_seconds;
    room = std::min(
        room, static_cast<int>(std::max(0.0, std::floor(left / per_run))));
  }
  return room;
}

// One untimed run with the critical-entry counter loaded for every cell
// built with OpenMP of every configuration that has a counter, in the
// order of configurations, programs and teams: the counter's callback runs
// inside the lock, so no timed run carries it.
std::vector<planned_run> counting_runs(const sweep_context& context) {
  std::vector<planned_run> plan;
  for (std::size_t c = 0; c < context.configurations.size(); ++c) {
    const configuration_setup& setup = context.configurations[c];
    if (setup.critical_counter.empty()) continue;
    for (const std::string& program : context.programs) {
      if (!uses_openmp(program)) continue;  // no runtime to load it
      for (const int team : context.threads) {
        plan.push_back({{setup.config.label, program, team}, true, 0, c, true});
      }
    }
  }
  return plan;
}

}  // namespace

std::vector<planned_run> plan_sweep(const std::vector<std::string>& configs,
                                    const std::vector<std::string>& programs,
                                    const std::vector<int>& threads, int warmup,
                                    int runs, std::uint64_t seed) {
  std::vector<planned_run> plan;
  if (configs.empty()) return plan;
  std::mt19937_64 rng(seed);
  append_shuffled(blocks_of(programs, threads, warmup), configs, true, rng,
                  plan);
  append_shuffled(blocks_of(programs, threads, runs), configs, false, rng,
                  plan);
  return plan;
}

std::vector<planned_run> first_plan(const sweep_context& context) {
  std::vector<planned_run> plan = counting_runs(context);
  std::vector<planned_run> timed =
      plan_sweep(configuration_labels(context), context.programs,
                 context.threads, context.warmup, context.runs, context.seed);
  plan.insert(plan.end(), timed.begin(), timed.end());
  return plan;
}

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
  const cell_runs none;
  std::vector<planned_cell> cells;
  cell_samples times;
  for (std::size_t c = 0; c < configs.size(); ++c) {
    for (const std::string& program : context.programs) {
      for (const int team : cell_teams(program, context.threads)) {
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
    decision_inputs judged{inputs.baseline, configs.front(), inputs.comparison};
    if (inputs.baseline != nullptr && inputs.baseline_shift) {
      judged.baseline_shift = inputs.baseline_shift(runs);
    }
    decided = decision_targets(times, judged);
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
      const auto target = decided.find(cell.key);
      need.target = target == decided.end()
                        ? std::nullopt
                        : std::optional<double>(target->second);
    }
    need.room = room_left(*cell.runs, context, per_run);
    needs.push_back(std::move(need));
  }
  const std::vector<int> extra = allocate_round(needs, left);
  planned_round plan;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const planned_cell& cell = cells[k];
    plan.run_seconds[cell.key] = needs[k].run_seconds;
    for (int n = 0; n < extra[k]; ++n) {
      plan.runs.push_back(
          {cell.key, false, cell.runs->counted + n, cell.config_index});
    }
  }
  std::mt19937_64 rng(context.seed + round);
  seeded_shuffle(plan.runs, rng);
  return plan;
}

void run_extra_rounds(const sweep_context& context,
                      const std::vector<run_settings>& settings,
                      progress_line& progress, sweep_outcome& outcome,
                      const round_inputs& inputs) {
  if (!context.precision && !context.until_decided) return;
  const double budget =
      context.budget_seconds.value_or(std::numeric_limits<double>::infinity());
  for (std::uint64_t round = 1; !outcome.stopped(); ++round) {
    const double elapsed = inputs.elapsed();
    const double left = budget - elapsed;
    if (left <= 0.0) break;
    const planned_round plan =
        plan_round(outcome.runs, context, inputs,
                   overhead_per_run(outcome.runs, elapsed), left, round);
    if (plan.runs.empty()) break;
    progress.plan_more(plan.runs.size());
    const std::size_t before = outcome.runs.size();
    // A run starts only if the time left can take it.
    run_sweep(plan.runs, settings, progress, outcome,
              [&](const planned_run& run) {
                const double expected =
                    plan.run_seconds.at({run.config, run.program, run.team});
                return inputs.elapsed() + expected <= budget;
              });
    if (outcome.runs.size() == before) break;
  }
}

}  // namespace pi_compare
