// Median and bootstrap intervals against exact arithmetic and simulation.
#include "stats/intervals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using pi_compare::interval;

// The ratio's interval alone, as a speedup or a comparison shows it.
std::optional<interval> ratio_interval(
    const std::vector<double>& a, const std::vector<double>& b,
    const pi_compare::bootstrap_settings& settings = {}) {
  const auto estimate = pi_compare::median_ratio_bootstrap(a, b, settings);
  if (!estimate) return std::nullopt;
  return estimate->bounds;
}

// Drawn here rather than with the standard distributions, whose output
// differs between libraries, so that every run sees the same samples.
class synthetic_timings {
 public:
  explicit synthetic_timings(std::uint64_t seed) : engine_(seed) {}

  double uniform() {  // in [0, 1)
    return static_cast<double>(engine_() >> 11U) * 0x1p-53;
  }

  double normal() {
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    return radius * std::cos(two_pi * uniform());
  }

  // Median `median`, right-skewed as a timing is.
  double lognormal(double median, double sigma) {
    return median * std::exp(sigma * normal());
  }

  // Fast runs on [10, 11] with probability 0.6, runs that lost scheduler
  // ticks on [14, 16]; the median solves 0.6 (m - 10) = 0.5.
  double bimodal() {
    const bool fast = uniform() < 0.6;
    const double within = uniform();
    return fast ? 10.0 + within : 14.0 + 2.0 * within;
  }

  static constexpr double two_pi = 6.283185307179586;

 private:
  std::mt19937_64 engine_;
};

std::vector<double> sample(std::size_t count,
                           const std::function<double()>& draw) {
  std::vector<double> values(count);
  for (double& value : values) value = draw();
  return values;
}

constexpr double bimodal_median = 10.0 + 5.0 / 6.0;

bool contains(const interval& bounds, double value) {
  return bounds.low <= value && value <= bounds.high;
}

// P(X_(l) <= m < X_(n+1-l)) = 1 - 2 P(B <= l - 1), B ~ binomial(n, 1/2); the
// ranks are the largest l with P(B <= l - 1) <= 0.025.  By hand:
//   n = 5:  P(B = 0) = 1/32 > 0.025, so not even (1, 5) reaches 95 %.
//   n = 6:  P(B = 0) = 1/64;  P(B <= 1) = 7/64 > 0.025:  l = 1, 1 - 2/64.
//   n = 9:  P(B <= 1) = 10/512;  P(B <= 2) = 46/512:       l = 2, 1 - 20/512.
//   n = 10: P(B <= 1) = 11/1024; P(B <= 2) = 56/1024:      l = 2, 1 - 22/1024.
//   n = 15: 1 + 15 + 105 + 455 = 576 of 32768; + 1365 = 1941 (0.059):
//           l = 4, 1 - 1152/32768.
//   n = 20: 1 + 20 + 190 + 1140 + 4845 + 15504 = 21700 of 2^20 (0.0207);
//           + 38760 = 60460 (0.058): l = 6, 1 - 43400/2^20.
// In exact integers, sum C(n, k) for k < l against 2^n / 40:
//   n = 1000: l = 469, coverage 0.9537088026395019;
//   n = 5000: l = 2431, coverage 0.9506841418958282.
TEST(MedianInterval, RanksFromExactBinomialTails) {
  struct ranks_case {
    std::size_t count, lower;
    double coverage;
  };
  const ranks_case cases[] = {
      {6, 1, 1.0 - 2.0 / 64},          {7, 1, 1.0 - 2.0 / 128},
      {9, 2, 1.0 - 20.0 / 512},        {10, 2, 1.0 - 22.0 / 1024},
      {15, 4, 1.0 - 1152.0 / 32768},   {20, 6, 1.0 - 43400.0 / 1048576},
      {1000, 469, 0.9537088026395019}, {5000, 2431, 0.9506841418958282},
  };
  for (const ranks_case& c : cases) {
    const auto ranks = pi_compare::median_rank_pair(c.count);
    ASSERT_TRUE(ranks) << c.count;
    EXPECT_EQ(ranks->lower, c.lower) << c.count;
    EXPECT_EQ(ranks->upper, c.count + 1 - c.lower) << c.count;
    EXPECT_NEAR(ranks->coverage, c.coverage, 1e-12) << c.count;
  }
  for (std::size_t count = 0; count <= 5; ++count) {
    EXPECT_FALSE(pi_compare::median_rank_pair(count)) << count;
  }
}

TEST(MedianInterval, BoundsAreTheRankedValues) {
  struct values_case {
    std::string name;
    std::vector<double> values;
    double median, low, high;
  };
  std::vector<double> thousand(1000);  // 0..999, shuffled by a stride
  for (std::size_t i = 0; i < thousand.size(); ++i) {
    thousand[i] = static_cast<double>(i * 17 % 1000);
  }
  const values_case cases[] = {
      {"six, ranks 1 and 6", {6, 1, 5, 2, 4, 3}, 3.5, 1, 6},
      {"nine, ranks 2 and 8", {9, 1, 8, 2, 7, 3, 6, 4, 5}, 5, 2, 8},
      {"ten, ranks 2 and 9", {0.5, 9, 3, 7, 1, 8, 2, 6, 4, 5}, 4.5, 1, 8},
      {"all tied", {2, 2, 2, 2, 2, 2, 2}, 2, 2, 2},
      {"tied middle, far ends", {3, 1, 3, 3, 2, 3, 3, 9}, 3, 1, 9},
      {"ties on both ranks", {5, 5, 1, 5, 5, 9, 5, 5, 5}, 5, 5, 5},
      {"a thousand, ranks 469 and 532", thousand, 499.5, 468, 531},
  };
  for (const values_case& c : cases) {
    const auto estimate = pi_compare::median_interval(c.values);
    ASSERT_TRUE(estimate) << c.name;
    EXPECT_DOUBLE_EQ(estimate->median, c.median) << c.name;
    EXPECT_DOUBLE_EQ(estimate->bounds.low, c.low) << c.name;
    EXPECT_DOUBLE_EQ(estimate->bounds.high, c.high) << c.name;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(pi_compare::median_interval({}));
  EXPECT_FALSE(pi_compare::median_interval({5, 4, 3, 2, 1}));
  EXPECT_FALSE(pi_compare::median_interval({1, 2, 3, nan, 5, 6}));
}

// Fifteen values get ranks (4, 12), exact coverage 247/256 = 0.9648 for any
// continuous distribution.  Over 2000 samples the observed share is that
// plus binomial noise of standard deviation sqrt(p (1 - p) / 2000) = 0.0041;
// four of those (0.0165) leave room for any seed, yet a pair one rank too
// narrow (0.8815) or too wide (0.9926) falls far outside.
TEST(MedianInterval, CoversTheTrueMedianOfSkewedAndBimodalTimings) {
  constexpr int samples = 2000;
  constexpr double exact = 247.0 / 256.0;
  const double tolerance = 4.0 * std::sqrt(exact * (1.0 - exact) / samples);
  synthetic_timings timings(7);
  struct coverage_case {
    std::string name;
    std::function<double()> draw;
    double true_median;
  };
  const coverage_case cases[] = {
      {"lognormal", [&] { return timings.lognormal(1.0, 1.0); }, 1.0},
      {"bimodal", [&] { return timings.bimodal(); }, bimodal_median},
  };
  for (const coverage_case& c : cases) {
    int covered = 0;
    for (int i = 0; i < samples; ++i) {
      const auto estimate = pi_compare::median_interval(sample(15, c.draw));
      ASSERT_TRUE(estimate);
      covered += contains(estimate->bounds, c.true_median) ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(covered) / samples, exact, tolerance)
        << c.name;
  }
}

// With b = {1, 1} the ratio is median(a) and the difference from {0, 0} is
// median(a) itself, so the percentiles can be checked against the exact
// bootstrap distribution of the median, found by enumerating every count
// vector of n draws from 1..n with its multinomial weight:
//   n = 9:  P(median <= 1) = 0.0014, P(<= 2) = 0.0304; by symmetry [2, 8].
//   n = 10: P(median <= 2.5) = 0.0195, P(<= 3) = 0.0547; by symmetry [3, 8].
// With 20000 resamples the share at or below a value is within 0.0011 (one
// standard deviation) of its probability, and each is more than four of
// those away from 0.025.
TEST(BootstrapInterval, PercentilesOfTheExactBootstrapDistribution) {
  struct percentile_case {
    std::vector<double> a;
    interval expected;
  };
  const percentile_case cases[] = {
      {{4, 9, 1, 7, 3, 8, 2, 6, 5}, {2, 8}},
      {{4, 9, 1, 10, 7, 3, 8, 2, 6, 5}, {3, 8}},
  };
  pi_compare::bootstrap_settings settings;
  settings.resamples = 20000;
  for (const percentile_case& c : cases) {
    const auto ratio = ratio_interval(c.a, {1, 1}, settings);
    const auto difference = pi_compare::scaled_median_difference_interval(
        c.a, {0, 0}, 2.0, settings);
    ASSERT_TRUE(ratio && difference) << c.a.size();
    EXPECT_DOUBLE_EQ(ratio->low, c.expected.low) << c.a.size();
    EXPECT_DOUBLE_EQ(ratio->high, c.expected.high) << c.a.size();
    EXPECT_DOUBLE_EQ(difference->low, 2.0 * c.expected.low) << c.a.size();
    EXPECT_DOUBLE_EQ(difference->high, 2.0 * c.expected.high) << c.a.size();
  }
}

// Twenty-five runs a cell, as a long sweep would have: a kernel twice as
// fast as the baseline, a per-term kernel 55 ms slower than that partial
// sums kernel (5.5 ns a term over ten million terms), and two cells drawn
// alike.
TEST(BootstrapInterval, SeparatesDifferentTimingsAndNotAlikeOnes) {
  synthetic_timings timings(11);
  const auto baseline =
      sample(25, [&] { return timings.lognormal(14e-3, 0.05); });
  const auto partial_sums =
      sample(25, [&] { return timings.lognormal(7e-3, 0.05); });
  const auto locked = sample(25, [&] { return timings.lognormal(62e-3, 0.1); });
  const auto alike_1 = sample(25, [&] { return timings.bimodal(); });
  const auto alike_2 = sample(25, [&] { return timings.bimodal(); });
  const double ns_per_term = 1e9 / 1e7;

  const auto speedup = ratio_interval(baseline, partial_sums);
  ASSERT_TRUE(speedup);
  EXPECT_TRUE(contains(*speedup, 2.0));
  EXPECT_GT(speedup->low, 1.0);

  // A reference resampled once and shared, as every speedup of a sweep
  // shares its serial kernel's: the same interval, near enough, and none
  // for a sample no interval can come from.
  const auto reference = pi_compare::reference_medians(baseline);
  ASSERT_TRUE(reference);
  const auto shared =
      pi_compare::median_ratio_interval_over(*reference, partial_sums);
  ASSERT_TRUE(shared);
  EXPECT_TRUE(contains(*shared, 2.0));
  EXPECT_NEAR(shared->low, speedup->low, 0.05);
  EXPECT_NEAR(shared->high, speedup->high, 0.05);
  EXPECT_FALSE(pi_compare::reference_medians({1.0}));
  EXPECT_FALSE(pi_compare::median_ratio_interval_over(*reference, {1.0, 0.0}));

  const auto lock_cost = pi_compare::scaled_median_difference_interval(
      locked, partial_sums, ns_per_term);
  ASSERT_TRUE(lock_cost);
  EXPECT_TRUE(contains(*lock_cost, (62e-3 - 7e-3) * ns_per_term));
  EXPECT_GT(lock_cost->low, 0.0);

  const auto alike_ratio = ratio_interval(alike_1, alike_2);
  const auto alike_difference =
      pi_compare::scaled_median_difference_interval(alike_1, alike_2, 1.0);
  ASSERT_TRUE(alike_ratio && alike_difference);
  EXPECT_TRUE(contains(*alike_ratio, 1.0));
  EXPECT_TRUE(contains(*alike_difference, 0.0));
}

TEST(BootstrapInterval, SameSeedSameInterval) {
  synthetic_timings timings(13);
  const auto a = sample(40, [&] { return timings.bimodal(); });
  const auto b = sample(30, [&] { return timings.bimodal(); });
  const auto first = ratio_interval(a, b);
  const auto again = ratio_interval(a, b);
  pi_compare::bootstrap_settings other;
  other.seed = 1;
  const auto reseeded = ratio_interval(a, b, other);
  ASSERT_TRUE(first && again && reseeded);
  EXPECT_EQ(first->low, again->low);
  EXPECT_EQ(first->high, again->high);
  EXPECT_TRUE(first->low != reseeded->low || first->high != reseeded->high);
}

TEST(BootstrapInterval, NoIntervalFromUnusableSamples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> good = {1.0, 2.0};
  pi_compare::bootstrap_settings none;
  none.resamples = 0;
  EXPECT_FALSE(ratio_interval({1.0}, good));
  EXPECT_FALSE(ratio_interval(good, {1.0}));
  EXPECT_FALSE(ratio_interval(good, {1.0, 0.0}));
  EXPECT_FALSE(ratio_interval({1.0, nan}, good));
  EXPECT_FALSE(ratio_interval(good, good, none));
  EXPECT_FALSE(pi_compare::scaled_median_difference_interval({}, good, 1.0));
  EXPECT_FALSE(pi_compare::scaled_median_difference_interval(good, good, inf));
  EXPECT_FALSE(
      pi_compare::scaled_median_difference_interval({inf, 1.0}, good, 1.0));
  // Two values each are enough, and a difference may cross zero.
  EXPECT_TRUE(ratio_interval(good, good));
  EXPECT_TRUE(
      pi_compare::scaled_median_difference_interval({-1.0, 0.0}, good, 1.0));
}

TEST(RelativeHalfWidth, StopsOnceTheMedianIntervalIsNarrowEnough) {
  EXPECT_DOUBLE_EQ(pi_compare::relative_half_width({9.0, 11.0}, 10.0), 0.1);
  EXPECT_TRUE(std::isinf(pi_compare::relative_half_width({0.0, 1.0}, 0.0)));
  // A cell has reached a precision when the forecast at the runs it has,
  // its interval now, does. Six values: ranks 1 and 6, so [10, 10.5] around
  // a median of 10.
  const std::vector<double> six = {10.0, 10.0, 10.0, 10.0, 10.2, 10.5};
  EXPECT_EQ(pi_compare::runs_to_reach(six, 0.025, 10000), six.size());
  EXPECT_GT(pi_compare::runs_to_reach(six, 0.024, 10000).value_or(0),
            six.size());
  // Five identical values are as precise as can be, but have no interval.
  const std::vector<double> five(5, 10.0);
  EXPECT_GT(pi_compare::runs_to_reach(five, 1.0, 10000).value_or(0),
            five.size());
}

}  // namespace
