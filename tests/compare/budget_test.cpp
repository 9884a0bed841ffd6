// The parts every round of extra runs plans with (--precision and --budget
// alike): the forecast of a median interval's width, the rule that shares a
// round among the cells, and the widths that would decide an inconclusive
// verdict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "running/budget_allocation.hpp"
#include "stats/intervals.hpp"

namespace {

using pi_compare::cell_key;
using pi_compare::cell_need;
using pi_compare::forecast_relative_half_width;

std::vector<double> sorted(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// Lognormal timings around `median` with one run in ten stalled by a
// fifth, drawn here so that every library gives the same values.
std::vector<double> timings(std::size_t count, double median, double spread,
                            std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  const auto uniform = [&] {
    return static_cast<double>(engine() >> 11U) * 0x1p-53;
  };
  std::vector<double> values(count);
  for (double& value : values) {
    const double normal = std::sqrt(-2.0 * std::log(1.0 - uniform())) *
                          std::cos(6.283185307179586 * uniform());
    value = median * std::exp(spread * normal);
    if (uniform() < 0.1) value *= 1.2;
  }
  return sorted(values);
}

double width_now(const std::vector<double>& values) {
  const auto estimate = pi_compare::median_interval(values);
  return pi_compare::relative_half_width(estimate->bounds, estimate->median);
}

TEST(PrecisionForecast, IsTheIntervalNowAndNarrowsAsRunsAreAdded) {
  for (const std::size_t count : {6U, 9U, 13U, 40U}) {
    SCOPED_TRACE(count);
    const std::vector<double> values = timings(count, 0.01, 0.05, count);
    EXPECT_DOUBLE_EQ(forecast_relative_half_width(values, count),
                     width_now(values));
  }
  // Six runs give the whole range; at nine the interval drops both
  // extremes, which the values' own quantiles show: here a stalled run.
  const std::vector<double> six = sorted({10.0, 10.1, 10.2, 10.3, 10.4, 14.0});
  EXPECT_DOUBLE_EQ(forecast_relative_half_width(six, 6), 2.0 / 10.25);
  EXPECT_LT(forecast_relative_half_width(six, 9), 0.7 * 2.0 / 10.25);
  // Past twenty runs it shrinks as 1 / sqrt(runs).
  const std::vector<double> many = timings(40, 0.01, 0.05, 7);
  EXPECT_NEAR(forecast_relative_half_width(many, 160),
              forecast_relative_half_width(many, 40) / 2.0, 1e-12);
  // No interval below six runs, nor from one value or a zero median.
  EXPECT_TRUE(std::isinf(forecast_relative_half_width(six, 5)));
  EXPECT_TRUE(std::isinf(forecast_relative_half_width({1.0}, 10)));
  EXPECT_TRUE(std::isinf(forecast_relative_half_width({0, 0, 0}, 10)));
}

TEST(PrecisionForecast, RunsToReachAreWhereTheForecastGetsThere) {
  const std::vector<double> values = timings(12, 0.01, 0.05, 3);
  const double now = forecast_relative_half_width(values, values.size());
  EXPECT_EQ(pi_compare::runs_to_reach(values, now, 10000), values.size());
  for (const double target : {now / 2.0, now / 5.0}) {
    SCOPED_TRACE(target);
    const auto runs = pi_compare::runs_to_reach(values, target, 10000);
    ASSERT_TRUE(runs);
    EXPECT_GT(*runs, values.size());
    EXPECT_LE(forecast_relative_half_width(values, *runs), target);
    EXPECT_GT(forecast_relative_half_width(values, *runs - 1), target);
  }
  EXPECT_FALSE(pi_compare::runs_to_reach(values, now / 100.0, 10000));
}

cell_need need(std::vector<double> times, double run_seconds,
               std::optional<double> target, int room = 10000) {
  return {sorted(std::move(times)), run_seconds, target, room};
}

double cost(const std::vector<cell_need>& cells, const std::vector<int>& runs) {
  double seconds = 0.0;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    seconds += cells[c].run_seconds * runs[c];
  }
  return seconds;
}

// A cheap cell that can reach the goal comes first; the time after it goes
// to the widest interval; cells done or without a goal get nothing; no
// round spends more than it may or doubles a cell's runs.
TEST(BudgetAllocation, CheapCellsReachTheGoalThenTheWidestShrinks) {
  const double goal = 0.02;
  const std::vector<double> cheap = timings(12, 0.01, 0.05, 11);
  const std::vector<double> done = timings(200, 0.01, 0.001, 12);
  const std::vector<double> wide = timings(6, 1.0, 0.3, 13);
  const std::vector<double> wider = timings(6, 2.0, 0.5, 14);
  ASSERT_LE(forecast_relative_half_width(done, done.size()), goal);
  const std::vector<cell_need> cells{
      need(cheap, 0.01, goal), need(done, 0.01, goal), need(wide, 1.0, goal),
      need(wider, 2.0, goal), need(wide, 1.0, std::nullopt)};

  const std::vector<int> runs = pi_compare::allocate_round(cells, 10.0);
  ASSERT_EQ(runs.size(), cells.size());
  EXPECT_EQ(runs[0], 12) << "the cheap cell doubles its runs toward the goal";
  EXPECT_EQ(runs[1], 0);
  EXPECT_EQ(runs[4], 0);
  EXPECT_LE(runs[2], 6);
  EXPECT_LE(runs[3], 6);
  EXPECT_LE(cost(cells, runs), 10.0);
  // The widest gets the runs that narrow it (three: at nine runs its
  // interval drops both extremes, at ten it would widen again), then the
  // other the same.
  EXPECT_EQ(runs[3], 3) << "the widest interval shrinks first";
  EXPECT_EQ(runs[2], 3);
  EXPECT_LT(forecast_relative_half_width(wider, 9),
            forecast_relative_half_width(wider, 6));

  // Too little time for any run, or no room left: nothing.
  const std::vector<int> none = pi_compare::allocate_round(cells, 0.005);
  EXPECT_EQ(cost(cells, none), 0.0);
  const std::vector<cell_need> full{need(cheap, 0.01, goal, 0)};
  EXPECT_EQ(pi_compare::allocate_round(full, 10.0), std::vector<int>{0});
}

// Past the cells that can reach the goal, time goes where it narrows an
// interval the most per second: a cheap cell far from its goal doubles its
// runs before a costly cell, wider still, gets the three that would narrow
// it but no longer fit.
TEST(BudgetAllocation, TheNarrowingPerSecondDecidesAmongTheRest) {
  const std::vector<double> cheap = timings(6, 0.01, 0.3, 15);
  const std::vector<double> costly = timings(6, 1.0, 0.3, 16);
  ASSERT_GT(forecast_relative_half_width(costly, 6),
            forecast_relative_half_width(cheap, 6));
  const std::vector<cell_need> cells{need(cheap, 0.01, 0.001),
                                     need(costly, 1.0, 0.001)};
  ASSERT_FALSE(pi_compare::runs_to_reach(cells[0].sorted, 0.001, 10000));
  EXPECT_EQ(pi_compare::allocate_round(cells, 3.0), (std::vector<int>{6, 0}));
  EXPECT_EQ(pi_compare::allocate_round(cells, 3.1), (std::vector<int>{6, 3}));
}

// A cell whose failed runs left it short of an interval gets the runs
// that give it one before anything else.
TEST(BudgetAllocation, AnIntervalFirst) {
  const std::vector<cell_need> cells{need({0.010, 0.011, 0.012}, 0.01, 0.02),
                                     need(timings(6, 1.0, 0.3, 5), 1.0, 0.02)};
  const std::vector<int> runs = pi_compare::allocate_round(cells, 0.5);
  EXPECT_EQ(runs, (std::vector<int>{3, 0}));
}

// Only an inconclusive comparison asks for runs, and it asks them of the
// cells this sweep can still run: both against the reference, the new one
// against a saved baseline, and none when the baseline alone is too wide.
TEST(DecisionTargets, OnlyInconclusiveComparisonsAskForNarrowerCells) {
  const auto steady = timings(12, 0.01, 0.002, 21);
  const auto noisy = timings(8, 0.01, 0.15, 22);
  std::vector<double> doubled = steady;
  for (double& value : doubled) value *= 2.0;
  const cell_key a{"a", "pi_serial", 1};
  pi_compare::decision_inputs inputs;
  inputs.reference = "a";

  // Decided: no change (steady against itself), slower (doubled).
  EXPECT_TRUE(pi_compare::decision_targets({{a, steady},
                                            {{"b", "pi_serial", 1}, steady},
                                            {{"c", "pi_serial", 1}, doubled}},
                                           inputs)
                  .empty());

  const cell_key b{"b", "pi_serial", 1};
  const auto open = pi_compare::decision_targets(
      {{a, noisy}, {b, timings(8, 0.01, 0.15, 23)}}, inputs);
  ASSERT_EQ(open.count(a) + open.count(b), 2U);
  EXPECT_LT(open.at(a), forecast_relative_half_width(sorted(noisy), 8));
  EXPECT_GT(open.at(a), 0.0);

  const pi_compare::cell_samples saved{{a, steady}};
  inputs.baseline = &saved;
  EXPECT_EQ(pi_compare::decision_targets({{a, noisy}}, inputs).count(a), 1U);
  const pi_compare::cell_samples wide{{a, timings(6, 0.01, 0.4, 24)}};
  inputs.baseline = &wide;
  EXPECT_EQ(pi_compare::decision_targets({{a, noisy}}, inputs).count(a), 0U)
      << "the saved sweep alone is too wide";
}

// Against a baseline, the rounds judge each cell as the final comparison
// does: on a machine that moved 15 % and is corrected for, a cell 15 %
// slower is still open, though against 1 it is decided slower.
TEST(DecisionTargets, ABaselineCellIsJudgedAgainstTheShiftCorrectedFor) {
  const cell_key a{"a", "pi_serial", 1};
  const pi_compare::cell_samples saved{{a, timings(12, 0.01, 0.002, 31)}};
  const pi_compare::cell_samples now{{a, timings(8, 0.0115, 0.08, 32)}};
  pi_compare::decision_inputs inputs;
  inputs.reference = "a";
  inputs.baseline = &saved;
  EXPECT_EQ(pi_compare::decision_targets(now, inputs).count(a), 0U);
  inputs.baseline_shift = 1.15;
  EXPECT_EQ(pi_compare::decision_targets(now, inputs).count(a), 1U);
}

}  // namespace
