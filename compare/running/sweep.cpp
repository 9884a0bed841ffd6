/*
 * Plans a sweep's runs in a random but repeatable order and carries out one at a time. plan_runs
 * crosses programs with team sizes, and execute turns one planned run into a record holding the
 * child's result and its parsed report.
 */
#include "sweep.hpp"

#include <random>
#include <utility>

namespace pi_compare {
namespace {

// cppcheck-suppress constParameter ; drawing from rng advances it
void shuffle(std::vector<planned_run>& runs, std::mt19937_64& rng) {
  // Fisher-Yates from the back: place k - 1 swaps with one of places 0 to k - 1. Taking the
  // remainder directly, not through a library distribution, keeps a seed's order the same across
  // standard libraries.
  for (std::size_t k = runs.size(); k > 1; --k) {
    std::swap(runs[k - 1], runs[rng() % k]);
  }
}

}  // namespace

std::vector<planned_run> plan_runs(const std::vector<std::string>& programs,
                                   const std::vector<int>& teams, int warmup,
                                   int runs, std::uint64_t seed) {
  std::vector<planned_run> warmups;
  std::vector<planned_run> counted;
  for (const std::string& program : programs) {
    for (const int team : teams) {
      for (int k = 0; k < warmup; ++k)
        warmups.push_back({program, team, true, k, 0, ""});
      for (int k = 0; k < runs; ++k)
        counted.push_back({program, team, false, k, 0, ""});
    }
  }
  std::mt19937_64 rng(seed);
  // Both shuffles draw from one generator, so changing the warmup count also changes the counted
  // runs' order.
  shuffle(warmups, rng);
  shuffle(counted, rng);
  warmups.insert(warmups.end(), counted.begin(), counted.end());
  return warmups;
}

run_record execute(const planned_run& plan, const run_settings& settings,
                   int order) {
  child_options options;
  options.env = settings.env;
  // Set after the copy, so the planned team overrides any value in the settings.
  options.env["OMP_NUM_THREADS"] = std::to_string(plan.team);
  options.timeout_seconds = settings.timeout_seconds;
  options.interrupt = settings.interrupt;

  run_record record{plan, order, {}, {}, {}};
  record.child = run_child(settings.bin_dir + "/" + plan.program, options);
  // A run cut short printed no report to judge.
  if (!record.child.timed_out && !record.child.interrupted) {
    parse_outcome parsed = parse_report(record.child.out);
    record.report = std::move(parsed.report);
    record.parse_problem = std::move(parsed.problem);
  }
  return record;
}

}  // namespace pi_compare
