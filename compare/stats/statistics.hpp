// Order statistics of a handful of timings.
#pragma once

#include <cstddef>
#include <vector>

namespace pi_compare {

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

}  // namespace pi_compare
