// The problem every program solves: pi as the integral of 4 / (1 + x^2) over
// [0, 1] by the midpoint rule with n intervals.  Every operation below is one
// separately rounded double operation; the build turns off contraction into
// fused multiply-adds so that all programs and compilers agree to the bit.
#pragma once

#include <cstdint>

namespace pi {

constexpr std::int32_t n = 10000000;

inline double interval_width() { return 1.0 / static_cast<double>(n); }

// Midpoint of interval i (1-based): the first is 0.5 * width, the last
// (n - 0.5) * width, so neither end of [0, 1] is ever sampled.
inline double midpoint(std::int32_t i, double width) {
  return (static_cast<double>(i) - 0.5) * width;
}

inline double integrand(double x) { return 4.0 / (x * x + 1.0); }

inline double term(std::int32_t i, double width) {
  return integrand(midpoint(i, width));
}

// Adds term(first) ... term(last) to sum one at a time, in ascending order.
// The terms stay unscaled: the width is applied once, to the finished sum.
inline double add_terms(double sum, std::int32_t first, std::int32_t last,
                        double width) {
  for (std::int32_t i = first; i <= last; ++i) {
    sum += term(i, width);
  }
  return sum;
}

}  // namespace pi
