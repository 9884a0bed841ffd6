// What every program's result is measured against.
#pragma once

namespace pi_compare {

constexpr double pi_double = 3.141592653589793;
constexpr double pi_tolerance = 1e-12;
constexpr double terms_per_run = 10000000.0;  // the programs' interval count

}  // namespace pi_compare
