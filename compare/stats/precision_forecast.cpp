// Forecasting a median interval's width from the runs so far.
#include "stats/precision_forecast.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stats/intervals.hpp"

namespace pi_compare {
namespace {

// The sample's estimate of the rank-th of count values: the quantile
// rank / (count + 1), at position rank (n + 1) / (count + 1) among the n
// sorted values, kept within them. At count = n that is the rank-th value
// itself, to the bit.
double quantile(const std::vector<double>& sorted, std::size_t rank,
                std::size_t count) {
  const auto n = static_cast<double>(sorted.size());
  const double position = std::clamp(static_cast<double>(rank) * (n + 1.0) /
                                         (static_cast<double>(count) + 1.0),
                                     1.0, n);
  const auto below = static_cast<std::size_t>(position);
  const double within = position - static_cast<double>(below);
  if (below >= sorted.size()) return sorted.back();
  return sorted[below - 1] + within * (sorted[below] - sorted[below - 1]);
}

// Up to here the rank pair's steps decide the width, and the values' own
// quantiles show them (from six runs to nine, the interval drops the two
// extremes); beyond it they would leave the forecast stuck at the gap
// between the middle values, so the width shrinks as 1 / sqrt(count) from
// there, as a median's does.
constexpr std::size_t stepped_counts = 20;

double quantile_forecast(const std::vector<double>& sorted, std::size_t count) {
  constexpr double none = std::numeric_limits<double>::infinity();
  const std::optional<median_ranks> ranks = median_rank_pair(count);
  if (!ranks || sorted.size() < 2) return none;
  // As summarize() forms it, from the sorted values at once.
  const std::size_t middle = sorted.size() / 2;
  const double median =
      sorted.size() % 2 != 0
          ? sorted[middle]
          : sorted[middle - 1] + 0.5 * (sorted[middle] - sorted[middle - 1]);
  if (!(median > 0.0)) return none;
  const double low = quantile(sorted, ranks->lower, count);
  const double high = quantile(sorted, ranks->upper, count);
  return (high - low) / 2.0 / median;
}

}  // namespace

double forecast_relative_half_width(const std::vector<double>& sorted,
                                    std::size_t count) {
  const std::size_t stepped = std::max(stepped_counts, sorted.size());
  if (count <= stepped) return quantile_forecast(sorted, count);
  return quantile_forecast(sorted, stepped) *
         std::sqrt(static_cast<double>(stepped) / static_cast<double>(count));
}

std::optional<std::size_t> runs_to_reach(const std::vector<double>& sorted,
                                         double target, std::size_t limit) {
  const auto reaches = [&](std::size_t count) {
    return forecast_relative_half_width(sorted, count) <= target;
  };
  std::size_t reached = std::max<std::size_t>(sorted.size(), 1);
  if (reaches(reached)) return reached;
  std::size_t short_of = reached;
  while (!reaches(reached)) {
    if (reached >= limit) return std::nullopt;
    short_of = reached;
    reached = std::min(limit, 2 * reached);
  }
  while (reached - short_of > 1) {
    const std::size_t middle = short_of + (reached - short_of) / 2;
    (reaches(middle) ? reached : short_of) = middle;
  }
  return reached;
}

}  // namespace pi_compare
