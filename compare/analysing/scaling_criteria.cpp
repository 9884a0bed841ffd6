// The criteria of the scaling laws, in words.
#include "analysing/scaling_criteria.hpp"

#include <fmt/format.h>

namespace pi_compare {

// Fixed text that usl_model stores in model.criterion. Its numbers are typed in, not read from the
// code, so a change to least_relative_half_width, standard_normal_975 or the three parameters
// usl_fit reports must be repeated here. With the fewest teams allowed, four, points - 3 leaves
// one degree of freedom for the test.
const char* const usl_criterion =
    "S(T) = gamma T / (1 + sigma (T - 1) + kappa T (T - 1)), gamma the speedup "
    "of a team of one, sigma and kappa >= 0, fitted to the median speedups by "
    "least squares weighted by 1 / half-width^2 of their 95% intervals (at "
    "least 0.1% of the largest speedup); intervals and band are the 2.5th and "
    "97.5th percentiles over the bootstrap resamples of the raw runs; a team "
    "is flagged when its speedup's interval and the band do not overlap; no "
    "peak within the model when the peak team's interval has no upper end "
    "(kappa's interval reaches 0), and none within the measured teams unless "
    "its interval lies among them; the law fits when the chi-square test of "
    "its weighted residuals (1.96^2 times their sum, on points - 3 degrees of "
    "freedom) does not reject it at 5%, and every interval is widened by "
    "sqrt(chi-square / degrees of freedom) when that exceeds 1 and the law "
    "fits";

// Compares nothing itself: kept has to be the scale entry_cost_model chose from these same two
// sums, or the sentence contradicts its numbers. There an exact tie keeps the linear line.
std::string entry_cost_criterion(double linear, double logarithmic,
                                 growth_scale kept) {
  // Arguments fill the braces by position, the sum in T before the one in log2 T. Four significant
  // digits can hide a narrow choice: 1.2341 and 1.2344 both print as 1.234.
  return fmt::format(
      "c(T) = a + b (T - 1) and c(T) = a + b log2 T fitted to the median costs "
      "by least squares weighted by 1 / half-width^2 of their 95% intervals "
      "(at least 0.1% of the largest cost); the one with the smaller weighted "
      "sum of squared residuals is kept (both have two parameters, so it is "
      "also the one of lower AIC): {:.4g} in T against {:.4g} in log2 T, {} "
      "kept; each line is tested by the chi-square test of its weighted "
      "residuals on points - 2 degrees of freedom, and one is said to fit "
      "better only when the other's test rejects it at 5%; the kept line's "
      "intervals are widened by sqrt(chi-square / degrees of freedom) when "
      "that exceeds 1 and the line fits; intervals and band are the 2.5th and "
      "97.5th percentiles "
      "over the "
      "bootstrap resamples of the raw runs; a team is flagged when its cost's "
      "interval and the band do not overlap",
      linear, logarithmic, growth_scale_name(kept));
}

}  // namespace pi_compare
