// The rounds of extra runs after the first plan: how many a cell gets, from
// the forecast of its median interval's width (the one the table's "about N
// more runs" comes from), within --max-runs, --max-cell-seconds and the
// time a budget leaves; without a budget the time is unlimited.
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "running/plan.hpp"
#include "support/locations.hpp"
#include "support/run_builder.hpp"

namespace {

// Forty distinct runs of a second each: past twenty runs and past its own
// count the forecast narrows as 1 / sqrt(runs), so a half-width s times too
// wide asks for 40 s^2 runs in all.
std::vector<pi_compare::run_record> forty_runs() {
  std::vector<pi_compare::run_record> runs;
  runs.reserve(40);
  for (int k = 0; k < 40; ++k) {
    runs.push_back(pi_test::run_of("pi_serial", 1)
                       .repeat(k)
                       .seconds(1.0 + 0.005 * ((k * 7) % 40))
                       .wall_seconds(1.0));
  }
  return runs;
}

double width_now(const std::vector<pi_compare::run_record>& runs) {
  std::vector<double> times;
  times.reserve(runs.size());
  for (const pi_compare::run_record& run : runs) {
    times.push_back(run.report->timeofday_seconds);
  }
  const auto estimate = pi_compare::median_interval(times);
  return pi_compare::relative_half_width(estimate->bounds, estimate->median);
}

TEST(ExtraRounds, ExtraRunsFollowTheHalfWidthsSquareWithinEveryLimit) {
  constexpr double unlimited = std::numeric_limits<double>::infinity();
  struct round_case {
    const char* name;
    double shrink;    // the half-width reached over the one asked for
    double left;      // of a budget, in seconds
    double overhead;  // pi_compare's own seconds per run
    std::optional<double> max_cell_seconds;  // the 40 runs took 40 s
    int max_runs;
    int extra;
  };
  // 40 * 1.2^2 = 57.6: 58 runs, 18 more; 40 * 1.3^2 = 67.6: 28 more.
  const std::optional<double> no_limit;
  const round_case cases[] = {
      {"1.2 times too wide", 1.2, unlimited, 0.0, no_limit, 1000, 18},
      {"1.3 times too wide", 1.3, unlimited, 0.0, no_limit, 1000, 28},
      {"twice too wide: doubled at most", 2.0, unlimited, 0.0, no_limit, 1000,
       40},
      {"narrow enough", 0.9, unlimited, 0.0, no_limit, 1000, 0},
      {"capped by --max-runs", 1.2, unlimited, 0.0, no_limit, 50, 10},
      {"capped by the seconds left", 1.2, unlimited, 0.0, 45.5, 1000, 5},
      {"no seconds left", 1.2, unlimited, 0.0, 39.0, 1000, 0},
      {"seconds enough", 1.2, unlimited, 0.0, 100.0, 1000, 18},
      {"capped by the budget", 1.2, 7.5, 0.0, no_limit, 1000, 7},
      {"the budget pays pi_compare's share too", 1.2, 7.5, 0.5, no_limit, 1000,
       5},
  };
  const std::vector<pi_compare::run_record> runs = forty_runs();
  for (const round_case& c : cases) {
    SCOPED_TRACE(c.name);
    pi_compare::sweep_context context;
    context.programs = {"pi_serial"};
    context.threads = {1};
    context.precision = width_now(runs) / c.shrink;
    context.max_runs = c.max_runs;
    context.max_cell_seconds = c.max_cell_seconds;
    const pi_compare::planned_round round =
        pi_compare::plan_round(runs, context, {}, c.overhead, c.left, 1);
    ASSERT_EQ(round.runs.size(), static_cast<std::size_t>(c.extra));
    EXPECT_DOUBLE_EQ(round.run_seconds.at({"", "pi_serial", 1}),
                     1.0 + c.overhead);
    std::vector<bool> repeats(static_cast<std::size_t>(c.extra), false);
    for (const pi_compare::planned_run& run : round.runs) {
      EXPECT_FALSE(run.warmup);
      EXPECT_EQ(run.program, "pi_serial");
      // Numbered on from the cell's counted runs, each repeat once.
      ASSERT_GE(run.repeat, 40);
      ASSERT_LT(run.repeat, 40 + c.extra);
      EXPECT_FALSE(repeats[static_cast<std::size_t>(run.repeat - 40)]);
      repeats[static_cast<std::size_t>(run.repeat - 40)] = true;
    }
  }
}

// A budget is spent by the sweep's clock: given the seconds taken, what
// the rounds add follows from them and from the runs' own times, however
// fast the machine runs the stand-ins. The six noisy runs are far from a
// precision of 1 %, so only the budget and --max-runs hold the rounds
// back; the clock says how long every run made took.
TEST(ExtraRounds, TheBudgetIsSpentByTheSweepsClock) {
  struct clock_case {
    const char* name;
    double taken;    // of a budget of 10 s, when the first plan ends
    double per_run;  // the clock's seconds for every run made after it
    std::size_t fewest, most;  // runs added
  };
  // The first plan: two warm-ups of 2.4 s and six runs of 0.4 s, 7.2 s of
  // processes; at 7.9 s pi_compare's share is 0.0875 s a run, so a run is
  // expected to cost 0.4875 s and the 2.1 s left take four at most (the
  // rounds add runs in the steps that narrow the interval). Runs that take
  // 1.5 s leave none to start after the second, at 9.4 s.
  const clock_case cases[] = {
      {"nothing spent: up to --max-runs", 0.0, 0.5, 6, 6},
      {"2.1 s left: some runs, four at most", 7.9, 0.5, 1, 4},
      {"runs slower than expected: the rest held back", 7.9, 1.5, 2, 2},
      {"the warm-ups took the budget", 9.9, 0.5, 0, 0},
      {"past the budget", 12.0, 0.5, 0, 0},
  };
  for (const clock_case& c : cases) {
    SCOPED_TRACE(c.name);
    pi_compare::sweep_context context;
    context.programs = {"pi_serial"};
    context.threads = {1};
    context.precision = 0.01;
    context.max_runs = 12;
    context.budget_seconds = 10.0;
    pi_compare::configuration_setup setup;
    setup.config.bin_dir = pi_test::locations::fake_bin_dir;
    context.configurations = {setup};
    const std::vector<pi_compare::run_settings> settings{
        {context.configurations.front(),
         {{"FAKE_FAULT", "noisy"}},
         60.0,
         nullptr,
         {}}};
    pi_compare::sweep_outcome outcome;
    for (int k = 0; k < 2; ++k) {
      outcome.runs.push_back(pi_test::run_of("pi_serial", 1)
                                 .warmup(true)
                                 .repeat(k)
                                 .order(k)
                                 .wall_seconds(2.4));
    }
    for (int k = 0; k < 6; ++k) {
      outcome.runs.push_back(pi_test::run_of("pi_serial", 1)
                                 .repeat(k)
                                 .order(2 + k)
                                 .seconds(0.01 + 0.004 * k)
                                 .wall_seconds(0.4));
    }
    const std::size_t first_plan = outcome.runs.size();
    pi_compare::round_inputs inputs;
    inputs.elapsed = [&] {
      return c.taken +
             c.per_run * static_cast<double>(outcome.runs.size() - first_plan);
    };
    pi_compare::progress_line progress(false, first_plan, true);
    pi_compare::run_extra_rounds(context, settings, progress, outcome, inputs);
    const std::size_t added = outcome.runs.size() - first_plan;
    EXPECT_GE(added, c.fewest);
    EXPECT_LE(added, c.most);
  }
}

}  // namespace
