// Judging a time ratio by its interval and the threshold, and Holm's
// step-down over a family of p-values.
#include "stats/verdict.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>

namespace pi_compare {

std::string verdict_name(change_verdict verdict, double threshold) {
  // The threshold as the option took it, in percent: "5%", "2.5%". The
  // data show the change's direction, not that it passes the threshold.
  const std::string less =
      " (not shown beyond " + fmt::format("{:g}%", threshold * 100.0) + ")";
  switch (verdict) {
    case change_verdict::slower:
      return "slower";
    case change_verdict::faster:
      return "faster";
    case change_verdict::no_change:
      return "no change";
    case change_verdict::slightly_slower:
      return "slower" + less;
    case change_verdict::slightly_faster:
      return "faster" + less;
    case change_verdict::inconclusive:
      break;
  }
  return "inconclusive";
}

bool undecided(change_verdict verdict) {
  return verdict == change_verdict::inconclusive ||
         verdict == change_verdict::slightly_slower ||
         verdict == change_verdict::slightly_faster;
}

change_verdict judge(double ratio, const interval& bounds, double threshold) {
  if (bounds.low > 1.0 + threshold && ratio > 1.0 + threshold) {
    return change_verdict::slower;
  }
  if (bounds.high < 1.0 - threshold && ratio < 1.0 - threshold) {
    return change_verdict::faster;
  }
  if (bounds.low >= 1.0 - threshold && bounds.high <= 1.0 + threshold) {
    return change_verdict::no_change;
  }
  if (bounds.low > 1.0) return change_verdict::slightly_slower;
  if (bounds.high < 1.0) return change_verdict::slightly_faster;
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
