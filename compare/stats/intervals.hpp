// Order statistics of a handful of timings, distribution-free 95 %
// confidence intervals for them and their ratios, and the forecast of a
// median interval's width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pi_compare {

// Timings here are skewed and often bimodal (a worker that lands on the main
// thread's core costs whole scheduler ticks), so nothing below assumes a
// normal distribution or estimates a variance.

struct order_statistics {
  std::size_t count = 0;
  double min = 0.0;
  double q1 = 0.0;
  double median = 0.0;
  double q3 = 0.0;
  double max = 0.0;

  [[nodiscard]] double iqr() const { return q3 - q1; }
};

// Quartiles interpolate linearly between the order statistics around
// position p * (count - 1), so that the median of an even count is the mean
// of the middle two.  All zero for no values.
order_statistics summarize(std::vector<double> values);

inline constexpr double interval_confidence = 0.95;

// The fewest values whose median has an interval (see median_rank_pair).
inline constexpr int fewest_runs_with_interval = 6;
// The fewest values in a sample the bootstrap resamples: below two, every
// resample is the sample itself.
inline constexpr std::size_t fewest_values_to_resample = 2;

struct interval {
  double low = 0.0;
  double high = 0.0;
};

// Ranks (1-based, of the sorted values) bounding the median's interval.
struct median_ranks {
  std::size_t lower = 0;
  std::size_t upper = 0;  // count + 1 - lower
  double coverage = 0.0;  // exact P(X_(lower) <= median < X_(upper))
};

struct median_estimate {
  double median = 0.0;  // the mean of the middle two for an even count
  interval bounds;      // [X_(lower), X_(upper)]
  median_ranks ranks;
};

// The narrowest pair symmetric around the middle whose coverage, from the
// binomial(count, 1/2) law of how many values fall below the true median,
// reaches interval_confidence.  The coverage is exact for any continuous
// distribution, whatever its shape, and at least that for the closed
// interval with ties.  Below six
// values no pair reaches 95 % (five give at best 0.9375, six 0.96875), and
// the answer is no interval.  The binomial tail is summed in log space, so
// thousands of values cost well under a millisecond and never overflow.
std::optional<median_ranks> median_rank_pair(std::size_t count);

// The same for values in any order; no interval below six values or when a
// value is not finite.
std::optional<median_estimate> median_interval(std::vector<double> values);

// Percentile bootstrap: each resample draws every sample again, with
// replacement and independently of the other, and the interval is the
// 2.5th and 97.5th percentile of the resampled statistic (the k-th smallest
// and k-th largest of the resamples, k = max(1, floor(0.025 * resamples))).
// The percentile method needs neither a variance nor a symmetric
// distribution, stays within the values the statistic can take (a ratio of
// positive timings never gets a negative bound), and maps through any
// monotone transform (over the same resamples, 1 / ratio has the interval
// 1 / [low, high]).
// Adjusted variants lean on a jackknife, which is unreliable for medians.
// With a handful of values per sample the resampled medians take few
// distinct values, so the interval is coarse and covers somewhat less than
// 95 %; the exact interval above is the honest one for a single sample.
//
// The resamples are the same on every machine and standard library for the
// same seed: the engine is std::mt19937_64, whose output the standard fixes,
// and the index draw is this module's own (std::uniform_int_distribution
// differs between libraries).
struct bootstrap_settings {
  std::size_t resamples = 2000;
  std::uint64_t seed = 20240601;
};

// For a reference that many ratios share (the serial kernel of every
// speedup): the medians of its resamples, drawn once from a stream of the
// seed's own, so that each ratio then resamples only its other sample and
// the work grows with the cells, not with the cells times the reference's
// size. None under median_ratio_bootstrap's conditions for a.
std::optional<std::vector<double>> reference_medians(
    const std::vector<double>& a, const bootstrap_settings& settings = {});

// median(a) / median(b) with a's resampled medians given (as
// reference_medians draws them), b resampled from the seed: the ratio's
// interval resample by resample. None under median_ratio_bootstrap's
// conditions for b.
std::optional<interval> median_ratio_interval_over(
    const std::vector<double>& a_medians, const std::vector<double>& b,
    const bootstrap_settings& settings = {});

// median(a) / median(b), e.g. the ratio of two configurations, with its
// interval and, from the very same resamples, the one-sided bootstrap
// p-values of a change larger than margin (a fraction, 0 for any change):
// p_slower is (1 + the resamples at or below 1 + margin) / (resamples + 1),
// small only when nearly every resampled ratio lies above 1 + margin (a is
// slower than b by more than the margin); p_faster the same for the
// resamples at or above 1 - margin.  The + 1 keeps a p-value from being 0,
// which no finite number of resamples can show.  None if either sample has
// fewer than two values (or more than 2^32 - 1), a value is not finite, b holds
// a value that is not positive, or resamples is zero.  2000 resamples of two
// samples of 200 values take a few milliseconds.
// A log_scatter above 0 moves each resampled ratio by exp(log_scatter z), z a
// standard normal drawn from a stream of the seed's own: the ratio as it also
// varies from one pair of sweeps to the next, beyond what the runs show. With
// scatter_freedom above 0, z is Student's t of that many degrees of freedom,
// for a scatter that is itself estimated.
struct ratio_estimate {
  interval bounds;
  double p_slower = 1.0;
  double p_faster = 1.0;
};
std::optional<ratio_estimate> median_ratio_bootstrap(
    const std::vector<double>& a, const std::vector<double>& b,
    const bootstrap_settings& settings = {}, double margin = 0.0,
    double log_scatter = 0.0, std::size_t scatter_freedom = 0);

// (median(a) - median(b)) * scale, e.g. the cost of one critical entry.
// No interval if either sample has fewer than two values (or more than
// 2^32 - 1), a value or the scale is not finite, or resamples is zero.
std::optional<interval> scaled_median_difference_interval(
    const std::vector<double>& a, const std::vector<double>& b, double scale,
    const bootstrap_settings& settings = {});

// Any figures computed from the medians of several samples (a scaling law
// fitted to many cells' speedups, its curve, its peak): each resample draws
// every sample again, in order, and hands their medians to statistic, which
// writes `outputs` values. Each output's interval is its percentile
// interval over the resamples, as above; an infinite value counts as a value
// (a peak beyond every team), while an output that was NaN in any resample
// has none. No interval at all when a sample is not bootstrappable (as
// above) or resamples is zero.
using median_statistic = std::function<void(const std::vector<double>& medians,
                                            std::vector<double>& outputs)>;
std::vector<std::optional<interval>> bootstrap_median_statistics(
    const std::vector<std::vector<double>>& samples, std::size_t outputs,
    const median_statistic& statistic, const bootstrap_settings& settings = {});

// (high - low) / 2 / center: the precision a stopping rule aims for.
// Infinite when center is not positive, so such a cell is never precise
// enough.
double relative_half_width(const interval& bounds, double center);

// How narrow a median's interval would get with more runs like the ones so
// far: what --precision and --budget plan with, whether a cell reached its
// goal, and what a cell short of it says it still needs.

// The most runs a forecast looks ahead to: pi_compare's most for a cell.
inline constexpr std::size_t forecast_horizon = 10000;

// The relative half-width the median's interval would have at `count`
// runs, from the values so far (sorted ascending). At count runs the
// interval is [X_(l), X_(u)] for count's rank pair; the k-th of n values
// estimates the k / (n + 1) quantile, so the values so far estimate X_(l)
// and X_(u) by their own quantiles at l / (count + 1) and u / (count + 1),
// interpolated between neighbours. This takes no shape for granted, and at
// count = n it is the interval the values have now. Past 20 runs and past
// the values' own count it shrinks as 1 / sqrt(count) from there, as a
// median's interval does, rather than stall at the gap between the middle
// values. Infinite below six runs (no interval), for fewer than two values
// or a median that is not positive.
double forecast_relative_half_width(const std::vector<double>& sorted,
                                    std::size_t count);

// About how many runs in all (at least sorted.size()) the forecast needs to
// reach target; nullopt when not even limit runs would. The forecast is not
// quite monotone in the count (the rank pair moves in steps), so this is
// the edge of a doubling search, good for planning and for saying "about".
std::optional<std::size_t> runs_to_reach(const std::vector<double>& sorted,
                                         double target, std::size_t limit);

}  // namespace pi_compare
