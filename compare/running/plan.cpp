// Listing a sweep's cells in blocks and shuffling them from the seed.
#include "running/plan.hpp"

#include <numeric>
#include <random>

#include "base/seeded_shuffle.hpp"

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
    for (const int team : threads) {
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
      plan.push_back({*cell.program, cell.team, warmup, cell.repeat,
                      configuration, configs[configuration]});
    }
  }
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

std::vector<planned_run> counting_runs(const sweep_context& context) {
  std::vector<planned_run> plan;
  for (std::size_t c = 0; c < context.configurations.size(); ++c) {
    const configuration_setup& setup = context.configurations[c];
    if (setup.critical_counter.empty()) continue;
    for (const std::string& program : context.programs) {
      if (program == "pi_serial_plain") continue;  // no runtime to load it
      for (const int team : context.threads) {
        plan.push_back({program, team, true, 0, c, setup.config.label, true});
      }
    }
  }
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

}  // namespace pi_compare
