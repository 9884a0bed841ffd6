// Medians and quartiles of a handful of timings.
#include "stats/statistics.hpp"

#include <algorithm>
#include <cmath>

namespace pi_compare {
namespace {

// Callers must pass at least one value, since size() - 1 wraps around on none. With four values
// and p = 0.25 the position is 0.75, so the answer lies three quarters of the way from sorted[0]
// to sorted[1].
double quantile(const std::vector<double>& sorted, double p) {
  const double position = p * static_cast<double>(sorted.size() - 1);
  const double below = std::floor(position);
  const auto k = static_cast<std::size_t>(below);
  // The last position has no right-hand neighbour to interpolate towards.
  if (k + 1 >= sorted.size()) return sorted.back();
  return sorted[k] + (position - below) * (sorted[k + 1] - sorted[k]);
}

}  // namespace

order_statistics summarize(std::vector<double> values) {
  order_statistics stats;
  if (values.empty()) return stats;
  std::sort(values.begin(), values.end());
  stats.count = values.size();
  stats.min = values.front();
  stats.q1 = quantile(values, 0.25);
  stats.median = quantile(values, 0.5);
  stats.q3 = quantile(values, 0.75);
  stats.max = values.back();
  return stats;
}

}  // namespace pi_compare
