// Judging a time ratio by its interval and the threshold, and Holm's
// step-down over a family of p-values.
#include "stats/verdict.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace pi_compare {

const char* verdict_name(change_verdict verdict) {
  switch (verdict) {
    case change_verdict::slower:
      return "slower";
    case change_verdict::faster:
      return "faster";
    case change_verdict::no_change:
      return "no change";
    case change_verdict::inconclusive:
      break;
  }
  return "inconclusive";
}

change_verdict judge(double ratio, const interval& bounds, double threshold) {
  if (bounds.low > 1.0 && ratio > 1.0 + threshold) {
    return change_verdict::slower;
  }
  if (bounds.high < 1.0 && ratio < 1.0 - threshold) {
    return change_verdict::faster;
  }
  if (bounds.low >= 1.0 - threshold && bounds.high <= 1.0 + threshold) {
    return change_verdict::no_change;
  }
  return change_verdict::inconclusive;
}

double detectable_change(const interval& bounds) {
  return (bounds.high - bounds.low) / 2.0;
}

std::vector<double> holm_adjusted(const std::vector<double>& p_values) {
  const std::size_t m = p_values.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so that ties keep their order and the answer is the same on
  // every standard library.
  std::stable_sort(
      order.begin(), order.end(),
      [&](std::size_t a, std::size_t b) { return p_values[a] < p_values[b]; });
  std::vector<double> adjusted(m);
  double running = 0.0;
  for (std::size_t k = 0; k < m; ++k) {
    const double scaled = static_cast<double>(m - k) * p_values[order[k]];
    running = std::max(running, std::min(1.0, scaled));
    adjusted[order[k]] = running;
  }
  return adjusted;
}

}  // namespace pi_compare
