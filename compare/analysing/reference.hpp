// What every program's result is measured against.
#pragma once

#include "midpoint_rule.hpp"

namespace pi_compare {

constexpr double pi_double = 3.141592653589793;
constexpr double pi_tolerance = 1e-12;
// The programs beside pi_compare are built from the same source.
constexpr double terms_per_run = static_cast<double>(pi::n);

}  // namespace pi_compare
