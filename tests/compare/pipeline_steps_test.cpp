// The steps the pipelines take that decide something of their own: the
// defaults, the bootstrap's seed rule and the final exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "analysing/summary.hpp"
#include "analysing/sweep_analysis.hpp"
#include "model/run.hpp"
#include "options/options.hpp"

namespace {

using pi_compare::sweep_results;

// The sizes are the powers of two below the core count, then the count itself. 15 cores give 1, 2,
// 4, 8 and then 15, while 16 is a power of two already and must not come twice.
TEST(PipelineDefaults, TeamSizesDoubleUpToTheCores) {
  struct threads_case {
    int cores;
    std::vector<int> threads;
  };
  const threads_case cases[] = {{1, {1}},
                                {2, {1, 2}},
                                {3, {1, 2, 3}},
                                {8, {1, 2, 4, 8}},
                                {15, {1, 2, 4, 8, 15}},
                                {16, {1, 2, 4, 8, 16}}};
  for (const threads_case& c : cases) {
    EXPECT_EQ(pi_compare::default_threads(c.cores), c.threads) << c.cores;
  }
}

TEST(PipelineDefaults, OnlyWhatWasLeftOutIsFilledIn) {
  pi_compare::machine_info machine;
  machine.usable_cpu_count = 4;
  const auto filled = pi_compare::with_defaults({}, machine);
  EXPECT_EQ(filled.programs, pi_compare::all_programs);
  EXPECT_EQ(filled.threads, (std::vector<int>{1, 2, 4}));
  // front() on an empty vector is undefined, so the size is asserted before the next line uses it.
  ASSERT_EQ(filled.builds.size(), 1U);
  EXPECT_FALSE(filled.builds.front().bin_dir.empty());

  pi_compare::compare_options given;
  given.programs = {"pi_serial"};
  // Four usable cores would give 1, 2, 4 by default, so a 3 that survives shows the given list was
  // kept and not merged.
  given.threads = {3};
  given.builds = {{"", "/somewhere"}};
  given.outputs.quiet = true;
  given.outputs.json_path = "-";
  const auto kept = pi_compare::with_defaults(given, machine);
  EXPECT_EQ(kept.programs, given.programs);
  EXPECT_EQ(kept.threads, given.threads);
  EXPECT_EQ(kept.builds.front().bin_dir, "/somewhere");
  EXPECT_TRUE(kept.outputs.quiet);
  EXPECT_EQ(kept.outputs.json_path, "-");
}

// Under a budget, time bounds the rounds: only the first plan is built
// before them, so the main job's options pass on a machine of many cores.
TEST(PipelineDefaults, ABudgetCountsOnlyTheFirstPlan) {
  pi_compare::compare_options options;
  options.programs = pi_compare::all_programs;
  options.threads = {1, 2, 4, 8, 16, 32, 64, 128};
  options.warmup = 0;
  options.runs = 6;
  options.precision = 0.02;
  options.max_runs = 10000;
  // The problem comes back as text, empty when there is none. Each cell may grow to max_runs here,
  // which makes up to 4 * 8 * 10000 = 320000 runs.
  EXPECT_NE(pi_compare::plan_size_problem(options), "");
  options.budget_seconds = 40.0;
  EXPECT_EQ(pi_compare::plan_size_problem(options), "");
  // The count takes all four programs at each of the eight team sizes with the six first runs, 192
  // in all; max_runs has no part in it.
  EXPECT_EQ(pi_compare::size_of_plan(options).runs, 4U * 8 * 6);
}

// A saved sweep's intervals can be had again only if the bootstrap's seed
// follows from the sweep's alone.
TEST(PipelineSummary, BootstrapSeedFollowsTheSweepSeed) {
  pi_compare::sweep_context context;
  context.seed = 7;
  context.precision = 0.02;
  const auto settings = pi_compare::summary_settings_for(context);
  // XOR with a fixed constant maps different sweep seeds to different bootstrap seeds. Another
  // constant would change the intervals worked out again from a saved sweep.
  EXPECT_EQ(settings.bootstrap.seed, 7U ^ 0x9e3779b97f4a7c15U);
  EXPECT_EQ(settings.precision, context.precision);
  context.seed = 8;
  EXPECT_NE(pi_compare::summary_settings_for(context).bootstrap.seed,
            settings.bootstrap.seed);
}

// Alone, this sweep ends with status 3. The cases below add a violation, an error or a signal to
// it, so each shows what outranks a slower cell.
sweep_results slower_sweep() {
  sweep_results results;
  pi_compare::baseline_report report;
  report.file = "old.json";
  report.current_label = "new";
  pi_compare::cell_comparison change;
  change.verdict = pi_compare::change_verdict::slower;
  change.named_slower = true;
  report.comparison.cells.emplace(pi_compare::cell_key{}, change);
  results.baselines.push_back(report);
  return results;
}

// A signal wins over everything, a failure over a slower cell.
TEST(PipelineExitStatus, TheWeightiestOutcomeDecides) {
  sweep_results clean;
  EXPECT_EQ(pi_compare::final_status(clean, true).status, 0);
  EXPECT_EQ(pi_compare::final_status(clean, false).status, 1);

  sweep_results slower = slower_sweep();
  const auto slow = pi_compare::final_status(slower, true);
  EXPECT_EQ(slow.status, 3);
  ASSERT_EQ(slow.messages.size(), 1U);
  EXPECT_EQ(slow.messages.front(),
            "'new' is slower than the baseline old.json");

  sweep_results broken = slower_sweep();
  broken.violations.push_back({"serial-value-fixed", 0, ""});
  // Only the number of runs matters here: it is the 4 in the message.
  broken.outcome.runs.resize(4);
  const auto failed = pi_compare::final_status(broken, true);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.messages.front(), "1 violation in 4 runs");

  sweep_results stopped = slower_sweep();
  stopped.outcome.error = "cannot start";
  EXPECT_EQ(pi_compare::final_status(stopped, true).status, 1);

  // The violation and the slower cell are still in place, so the signal has both to beat.
  broken.outcome.interruption_signal = SIGINT;
  EXPECT_EQ(pi_compare::final_status(broken, true).status, 128 + SIGINT);
}

}  // namespace
