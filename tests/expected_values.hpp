// Values every program must reproduce, obtained independently of this code:
// tests/reference/compute_references.py evaluates the same separately rounded
// double operations in Python and prints them as hex-float literals.
#pragma once

#include <string>

namespace pi_test {

// width * sum over i = 1 ... n in ascending order.
constexpr double serial_result = 0x1.921fb54442c8cp+1;
constexpr double serial_sum = 0x1.df5e76893090fp+24;
inline const std::string serial_pi_line =
    "computed pi =        3.141592653589731";

constexpr double pi_to_double = 0x1.921fb54442d18p+1;

}  // namespace pi_test
