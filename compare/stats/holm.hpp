// Holm's step-down adjustment of p-values, so that a decision taken over
// many cells at once keeps its error rate for all of them together.
#pragma once

#include <vector>

namespace pi_compare {

// The family-wise error rate a sweep's exit status is decided at.
inline constexpr double family_error_rate = 0.05;

// Holm-adjusted p-values, in the order given: sorted ascending, the k-th
// smallest (1-based, of m) becomes the largest of (m - j + 1) p_(j) over
// j <= k, at most 1. Rejecting every hypothesis whose adjusted p-value is
// at most alpha rejects any true one with probability at most alpha,
// whatever the dependence between the tests.
std::vector<double> holm_adjusted(const std::vector<double>& p_values);

}  // namespace pi_compare
