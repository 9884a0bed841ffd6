// The incomplete gamma function against closed forms and the chi-square
// test against the critical values of its tables.
#include "stats/chi_square.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pi_compare::chi_square_p_value;
using pi_compare::upper_incomplete_gamma;

// Q(n, x) = e^-x sum_{k<n} x^k / k! for whole n, and Q(1/2, x) =
// erfc(sqrt x): both sides of x = a + 1, where the method changes.
TEST(ChiSquare, IncompleteGammaMatchesItsClosedForms) {
  const struct {
    double a, x, expected;
  } cases[] = {
      {1.0, 0.3, std::exp(-0.3)},
      {1.0, 7.0, std::exp(-7.0)},
      {3.0, 2.0, 5.0 * std::exp(-2.0)},
      {3.0, 4.5, std::exp(-4.5) * (1.0 + 4.5 + 4.5 * 4.5 / 2.0)},
      {0.5, 0.2, std::erfc(std::sqrt(0.2))},
      {0.5, 9.0, std::erfc(3.0)},
      {2.0, 0.0, 1.0},
  };
  for (const auto& each : cases) {
    EXPECT_NEAR(upper_incomplete_gamma(each.a, each.x), each.expected,
                1e-12 * std::max(1.0, each.expected))
        << each.a << ", " << each.x;
  }
  EXPECT_TRUE(std::isnan(upper_incomplete_gamma(0.0, 1.0)));
  EXPECT_TRUE(std::isnan(upper_incomplete_gamma(1.0, -1.0)));
}

TEST(ChiSquare, PValuesMatchTheTablesCriticalValues) {
  const struct {
    double statistic;
    int degrees;
    double p;
  } cases[] = {{3.841459, 1, 0.05},     {5.991465, 2, 0.05},
               {7.814728, 3, 0.05},     {18.307038, 10, 0.05},
               {124.342113, 100, 0.05}, {0.454936, 1, 0.5},
               {9.210340, 2, 0.01},     {0.0, 4, 1.0}};
  for (const auto& each : cases) {
    EXPECT_NEAR(chi_square_p_value(each.statistic, each.degrees), each.p, 2e-7)
        << each.statistic << " on " << each.degrees;
  }
  EXPECT_TRUE(std::isnan(chi_square_p_value(1.0, 0)));
}

// The test, and the widening its excess asks for: never a narrowing, never
// past the figure's own bound.
TEST(ChiSquare, AFitsTestAndItsWideningFollowTheResiduals) {
  const pi_compare::fit_test spread = pi_compare::test_fit(8.0, 6, 2);
  EXPECT_EQ(spread.degrees_of_freedom, 4);
  EXPECT_DOUBLE_EQ(spread.dispersion_scale(), std::sqrt(2.0));
  EXPECT_TRUE(spread.fits());
  EXPECT_FALSE(pi_compare::test_fit(9.5, 6, 2).fits());
  EXPECT_EQ(pi_compare::test_fit(2.0, 6, 2).dispersion_scale(), 1.0);
  const pi_compare::fit_test none = pi_compare::test_fit(5.0, 3, 3);
  EXPECT_EQ(none.degrees_of_freedom, 0);
  EXPECT_TRUE(none.fits());

  const pi_compare::interval wide =
      pi_compare::widened({1.0, 2.5}, 2.0, 2.0, -10.0);
  EXPECT_DOUBLE_EQ(wide.low, 0.0);
  EXPECT_DOUBLE_EQ(wide.high, 3.0);
  EXPECT_DOUBLE_EQ(pi_compare::widened({1.0, 2.5}, 2.0, 2.0, 0.5).low, 0.5);
}

}  // namespace
