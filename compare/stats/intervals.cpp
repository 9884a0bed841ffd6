// Order statistics, median intervals from them and from bootstrap
// resamples, and their forecast.
#include "stats/intervals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace pi_compare {
namespace {

// The p-quantile of sorted values, linearly between the order statistics
// around position p (count - 1); every median here is formed so, to agree
// to the bit.
double sorted_quantile(const std::vector<double>& sorted, double p) {
  const double position = p * static_cast<double>(sorted.size() - 1);
  const double below = std::floor(position);
  const auto k = static_cast<std::size_t>(below);
  if (k + 1 >= sorted.size()) return sorted.back();
  return sorted[k] + (position - below) * (sorted[k + 1] - sorted[k]);
}

double kth_smallest(std::vector<double>& values, std::size_t rank) {
  const auto kth = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  std::nth_element(values.begin(), kth, values.end());
  return *kth;
}

// Reorders values; the even-count median is formed as summarize() forms it,
// so the two agree to the bit.
double median_in_place(std::vector<double>& values) {
  const auto middle =
      values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  const double upper = *middle;
  if (values.size() % 2 != 0) return upper;
  const double lower = *std::max_element(values.begin(), middle);
  return lower + 0.5 * (upper - lower);
}

// Standard normal and Student's t values from the fixed engine's output, the
// same on every library, where the standard distributions are not.
class scatter_draw {
 public:
  explicit scatter_draw(std::uint64_t seed) : engine_(seed) {}

  // Box and Muller's transform.
  double normal() {
    const double radius = std::sqrt(-2.0 * std::log(1.0 - uniform()));
    return radius * std::cos(2.0 * 3.141592653589793 * uniform());
  }

  // A normal over the root of a chi-square per degree of freedom; the
  // chi-square of each two degrees is twice an exponential, and the
  // exponentials' sum one logarithm of a product of uniforms.
  double student_t(std::size_t freedom) {
    double product = 1.0;
    for (std::size_t k = 0; k + 1 < freedom; k += 2) product *= 1.0 - uniform();
    double chi_square = -2.0 * std::log(product);
    if (freedom % 2 == 1) {
      const double z = normal();
      chi_square += z * z;
    }
    return normal() / std::sqrt(chi_square / static_cast<double>(freedom));
  }

 private:
  double uniform() { return static_cast<double>(engine_() >> 11U) * 0x1p-53; }
  std::mt19937_64 engine_;
};

bool all_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(),
                     [](double v) { return std::isfinite(v); });
}

bool bootstrappable(const std::vector<double>& values) {
  return values.size() >= fewest_values_to_resample &&
         values.size() <= std::numeric_limits<std::uint32_t>::max() &&
         all_finite(values);
}

// Indices below a bound that are all equally likely: a 32-bit draw times the
// bound, keeping the high half, with the few products that would favour
// some indices drawn again.  Each engine output serves two draws, since the
// engine is most of a bootstrap's cost.
class index_draw {
 public:
  explicit index_draw(std::uint64_t seed) : engine_(seed) {}

  std::size_t below(std::uint32_t bound) {
    std::uint64_t product = std::uint64_t{next_half()} * bound;
    if (static_cast<std::uint32_t>(product) < bound) {
      const std::uint32_t rejected_below = (0U - bound) % bound;
      while (static_cast<std::uint32_t>(product) < rejected_below) {
        product = std::uint64_t{next_half()} * bound;
      }
    }
    return static_cast<std::size_t>(product >> 32U);
  }

 private:
  std::uint32_t next_half() {
    have_spare_ = !have_spare_;
    if (!have_spare_) return static_cast<std::uint32_t>(spare_ >> 32U);
    spare_ = engine_();
    return static_cast<std::uint32_t>(spare_);
  }

  std::mt19937_64 engine_;
  std::uint64_t spare_ = 0;
  bool have_spare_ = false;
};

// With the sample sorted, a resample's r-th smallest value is the sample's
// value at the first index whose running count of draws reaches r, so only
// the counts are needed: no resample is built or partitioned.
double resampled_median(const std::vector<double>& sorted, index_draw& draw,
                        std::vector<std::size_t>& counts) {
  const std::size_t n = sorted.size();
  counts.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    ++counts[draw.below(static_cast<std::uint32_t>(n))];
  }
  const std::size_t upper_rank = n / 2 + 1;
  const std::size_t lower_rank = n % 2 != 0 ? upper_rank : n / 2;
  std::size_t index = 0;
  std::size_t through = counts[0];
  while (through < lower_rank) through += counts[++index];
  const double lower = sorted[index];
  while (through < upper_rank) through += counts[++index];
  return lower + 0.5 * (sorted[index] - lower);
}

interval percentile_interval(std::vector<double>& statistics) {
  const double tail = (1.0 - interval_confidence) / 2.0;
  const std::size_t count = statistics.size();
  const auto k = std::max<std::size_t>(
      1, static_cast<std::size_t>(tail * static_cast<double>(count)));
  return {kth_smallest(statistics, k), kth_smallest(statistics, count + 1 - k)};
}

// The medians of resamples resamples of every sample, sample by sample:
// each resample draws the samples again, in order, so that the seed alone
// fixes every resample. None when there are none, no sample or a sample
// that is not bootstrappable.
std::optional<std::vector<std::vector<double>>> resampled_medians(
    std::vector<std::vector<double>> samples, std::size_t resamples,
    std::uint64_t seed) {
  if (samples.empty() || resamples == 0 ||
      !std::all_of(samples.begin(), samples.end(), bootstrappable)) {
    return std::nullopt;
  }
  for (std::vector<double>& sample : samples) {
    std::sort(sample.begin(), sample.end());
  }
  index_draw draw(seed);
  std::vector<std::size_t> counts;
  std::vector<std::vector<double>> medians(samples.size(),
                                           std::vector<double>(resamples));
  for (std::size_t r = 0; r < resamples; ++r) {
    for (std::size_t s = 0; s < samples.size(); ++s) {
      medians[s][r] = resampled_median(samples[s], draw, counts);
    }
  }
  return medians;
}

// statistic(median of a, median of b), resample by resample.
template <typename Statistic>
std::optional<std::vector<double>> paired_statistics(
    const std::vector<double>& a, const std::vector<double>& b,
    const bootstrap_settings& settings, Statistic statistic) {
  const auto medians =
      resampled_medians({a, b}, settings.resamples, settings.seed);
  if (!medians) return std::nullopt;
  std::vector<double> values(settings.resamples);
  for (std::size_t r = 0; r < values.size(); ++r) {
    values[r] = statistic((*medians)[0][r], (*medians)[1][r]);
  }
  return values;
}

bool all_positive(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(),
                     [](double v) { return v > 0.0; });
}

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
  const double median = sorted_quantile(sorted, 0.5);
  if (!(median > 0.0)) return none;
  const double low = quantile(sorted, ranks->lower, count);
  const double high = quantile(sorted, ranks->upper, count);
  return (high - low) / 2.0 / median;
}

}  // namespace

order_statistics summarize(std::vector<double> values) {
  order_statistics stats;
  if (values.empty()) return stats;
  std::sort(values.begin(), values.end());
  stats.count = values.size();
  stats.min = values.front();
  stats.q1 = sorted_quantile(values, 0.25);
  stats.median = sorted_quantile(values, 0.5);
  stats.q3 = sorted_quantile(values, 0.75);
  stats.max = values.back();
  return stats;
}

std::optional<median_ranks> median_rank_pair(std::size_t count) {
  const double tail_limit = (1.0 - interval_confidence) / 2.0;
  const auto n = static_cast<double>(count);
  // B counts the values below the true median, binomial(count, 1/2); the
  // pair (k, count + 1 - k) misses it with probability 2 P(B < k).  Stepping
  // the log of P(B = k) keeps 2^-count from underflowing.
  double log_probability = -n * std::log(2.0);
  double below = 0.0;
  for (std::size_t k = 0; k <= count / 2; ++k) {
    const double through_k = below + std::exp(log_probability);
    if (through_k > tail_limit) {
      if (k == 0) return std::nullopt;
      return median_ranks{k, count + 1 - k, 1.0 - 2.0 * below};
    }
    below = through_k;
    const auto kd = static_cast<double>(k);
    log_probability += std::log((n - kd) / (kd + 1.0));
  }
  return std::nullopt;  // not reached: P(B <= count / 2) >= 1/2
}

std::optional<median_estimate> median_interval(std::vector<double> values) {
  const std::optional<median_ranks> ranks = median_rank_pair(values.size());
  if (!ranks || !all_finite(values)) return std::nullopt;
  median_estimate estimate;
  estimate.ranks = *ranks;
  estimate.median = median_in_place(values);
  estimate.bounds = {kth_smallest(values, ranks->lower),
                     kth_smallest(values, ranks->upper)};
  return estimate;
}

std::optional<std::vector<double>> reference_medians(
    const std::vector<double>& a, const bootstrap_settings& settings) {
  // A stream apart from the one each ratio draws its other sample from.
  const auto medians =
      resampled_medians({a}, settings.resamples, settings.seed ^ 0x5bd1e995U);
  if (!medians) return std::nullopt;
  return medians->front();
}

std::optional<interval> median_ratio_interval_over(
    const std::vector<double>& a_medians, const std::vector<double>& b,
    const bootstrap_settings& settings) {
  if (!all_positive(b)) return std::nullopt;
  auto medians = resampled_medians({b}, a_medians.size(), settings.seed);
  if (!medians) return std::nullopt;
  std::vector<double>& ratios = medians->front();
  for (std::size_t k = 0; k < ratios.size(); ++k) {
    ratios[k] = a_medians[k] / ratios[k];
  }
  return percentile_interval(ratios);
}

std::optional<ratio_estimate> median_ratio_bootstrap(
    const std::vector<double>& a, const std::vector<double>& b,
    const bootstrap_settings& settings, double margin, double log_scatter,
    std::size_t scatter_freedom) {
  if (!all_positive(b) || !std::isfinite(log_scatter)) return std::nullopt;
  std::optional<std::vector<double>> ratios = paired_statistics(
      a, b, settings,
      [](double median_a, double median_b) { return median_a / median_b; });
  if (!ratios) return std::nullopt;
  if (log_scatter > 0.0) {
    scatter_draw draw(settings.seed ^ 0x5ca77e2dU);
    for (double& ratio : *ratios) {
      const double z =
          scatter_freedom > 0 ? draw.student_t(scatter_freedom) : draw.normal();
      ratio *= std::exp(log_scatter * z);
    }
  }
  const auto at_or_below = static_cast<double>(
      std::count_if(ratios->begin(), ratios->end(),
                    [margin](double ratio) { return ratio <= 1.0 + margin; }));
  const auto at_or_above = static_cast<double>(
      std::count_if(ratios->begin(), ratios->end(),
                    [margin](double ratio) { return ratio >= 1.0 - margin; }));
  const double share = 1.0 / (static_cast<double>(ratios->size()) + 1.0);
  ratio_estimate estimate;
  estimate.p_slower = (1.0 + at_or_below) * share;
  estimate.p_faster = (1.0 + at_or_above) * share;
  estimate.bounds = percentile_interval(*ratios);
  return estimate;
}

std::optional<interval> scaled_median_difference_interval(
    const std::vector<double>& a, const std::vector<double>& b, double scale,
    const bootstrap_settings& settings) {
  if (!std::isfinite(scale)) return std::nullopt;
  std::optional<std::vector<double>> differences = paired_statistics(
      a, b, settings, [scale](double median_a, double median_b) {
        return (median_a - median_b) * scale;
      });
  if (!differences) return std::nullopt;
  return percentile_interval(*differences);
}

std::vector<std::optional<interval>> bootstrap_median_statistics(
    const std::vector<std::vector<double>>& samples, std::size_t outputs,
    const median_statistic& statistic, const bootstrap_settings& settings) {
  std::vector<std::optional<interval>> bounds(outputs);
  const auto medians =
      resampled_medians(samples, settings.resamples, settings.seed);
  if (!medians) return bounds;
  std::vector<double> resample(samples.size());
  std::vector<double> values(outputs);
  std::vector<std::vector<double>> by_output(
      outputs, std::vector<double>(settings.resamples));
  for (std::size_t r = 0; r < settings.resamples; ++r) {
    for (std::size_t s = 0; s < samples.size(); ++s) {
      resample[s] = (*medians)[s][r];
    }
    std::fill(values.begin(), values.end(),
              std::numeric_limits<double>::quiet_NaN());
    statistic(resample, values);
    for (std::size_t k = 0; k < outputs; ++k) by_output[k][r] = values[k];
  }
  for (std::size_t k = 0; k < outputs; ++k) {
    if (std::none_of(by_output[k].begin(), by_output[k].end(),
                     [](double v) { return std::isnan(v); })) {
      bounds[k] = percentile_interval(by_output[k]);
    }
  }
  return bounds;
}

double relative_half_width(const interval& bounds, double center) {
  if (!(center > 0.0)) return std::numeric_limits<double>::infinity();
  return (bounds.high - bounds.low) / 2.0 / center;
}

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
