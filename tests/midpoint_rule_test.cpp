#include "midpoint_rule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "expected_values.hpp"

namespace {

struct term_case {
  std::int32_t i;
  double term;
};

// Terms of intervals where a fused x*x + 1.0 rounds differently (its value in
// the comment), plus the first and the last interval.  From
// tests/reference/compute_references.py; the fused values by exact rational
// arithmetic rounded once.
constexpr term_case term_cases[] = {
    {2082698, 0x1.eab6f1653d415p+1},  // fused: 0x1.eab6f1653d413p+1
    {2534081, 0x1.e11b0233c2f19p+1},  // fused: 0x1.e11b0233c2f17p+1
    {3175520, 0x1.d11985e58f9a1p+1},  // fused: 0x1.d11985e58f99fp+1
    {3531875, 0x1.c7373c0fda10ap+1},  // fused: 0x1.c7373c0fda10cp+1
    {3555632, 0x1.c68909b42a36fp+1},  // fused: 0x1.c68909b42a370p+1
    {4022853, 0x1.b8aecba8bd1dcp+1},  // fused: 0x1.b8aecba8bd1dbp+1
    {1, 0x1.fffffffffffeap+1},        // first interval
    {pi::n, 0x1.000000d6bf953p+1},    // last interval
};

TEST(MidpointRule, EachTermIsSixSeparatelyRoundedOperations) {
  const double width = pi::interval_width();
  for (const term_case& c : term_cases) {
    EXPECT_EQ(pi::term(c.i, width), c.term)
        << "i = " << c.i << std::hexfloat << ": got " << pi::term(c.i, width)
        << ", want " << c.term;
  }
}

TEST(MidpointRule, SamplesOnlyInteriorMidpoints) {
  const double width = pi::interval_width();
  EXPECT_EQ(pi::midpoint(1, width), 0.5 * width);
  EXPECT_EQ(pi::midpoint(pi::n, width), (pi::n - 0.5) * width);
  EXPECT_LT(pi::midpoint(pi::n, width), 1.0);
}

TEST(MidpointRule, SerialSumMatchesIndependentEvaluation) {
  const double width = pi::interval_width();
  const double sum = pi::add_terms(0.0, 1, pi::n, width);
  EXPECT_EQ(sum, pi_test::serial_sum) << std::hexfloat << sum;
  EXPECT_EQ(width * sum, pi_test::serial_result)
      << std::hexfloat << width * sum;
}

TEST(MidpointRule, SerialResultLiesJustBelowPi) {
  EXPECT_LT(pi_test::serial_result, M_PI);
  EXPECT_LT(M_PI - pi_test::serial_result, 1e-13);
  EXPECT_EQ(pi_test::pi_to_double, M_PI);
}

}  // namespace
