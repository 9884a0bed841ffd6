// How narrow a median's interval would get with more runs like the ones so
// far: what --precision and --budget plan with, and what a cell short of
// its goal says it still needs.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace pi_compare {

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
