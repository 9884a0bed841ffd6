/*
 * Checks the two conversions from raw clock readings to seconds: processor ticks at a million to
 * the second, and pairs of seconds and microseconds.
 */
#include "elapsed_time.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ElapsedTime, CpuSecondsAreTickDifferencesOverAMillion) {
  EXPECT_EQ(pi::cpu_seconds(250000, 1750000), 1.5);
  EXPECT_EQ(pi::cpu_seconds(0, 0), 0.0);
  // Past the 32-bit tick range, where a narrower difference would wrap.
  EXPECT_EQ(pi::cpu_seconds(0, 5000000000LL), 5000.0);
}

TEST(ElapsedTime, TimeofdayHandlesEveryMicrosecondCarry) {
  struct timeofday_case {
    pi::timeofday_reading start, stop;
    double seconds;
  };
  const timeofday_case cases[] = {
      {{100, 250000}, {101, 750000}, 1.5},
      {{100, 999999}, {101, 1}, 2e-6},  // stop's microseconds below start's
      {{100, 900000}, {103, 100000}, 2.2},
      {{100, 500000}, {100, 500000}, 0.0},
      {{1700000000, 999999}, {1700000001, 0}, 1e-6},
  };
  for (const timeofday_case& c : cases) {
    // Near rather than equal, because 2.2, 2e-6 and 1e-6 have no exact double. The bound is still
    // a millionth of the smallest nonzero case.
    EXPECT_NEAR(pi::timeofday_seconds(c.start, c.stop), c.seconds, 1e-12)
        << c.start.seconds << "." << c.start.microseconds << " -> "
        << c.stop.seconds << "." << c.stop.microseconds;
  }
}

}  // namespace
