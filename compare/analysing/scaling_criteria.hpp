// How each scaling law is fitted, tested and chosen, in the words the saved
// file gives beside the law.
#pragma once

#include <string>

#include "stats/scaling_fit.hpp"

namespace pi_compare {

extern const char* const usl_criterion;

// The entry cost's criterion, with both lines' weighted sums of squared
// residuals and the line kept.
std::string entry_cost_criterion(double linear, double logarithmic,
                                 growth_scale kept);

}  // namespace pi_compare
