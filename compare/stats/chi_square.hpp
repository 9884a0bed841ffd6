// How far a fit's weighted residuals lie from what the weights predict: the
// chi-square test of goodness of fit.
#pragma once

#include <cstddef>

#include "stats/intervals.hpp"

namespace pi_compare {

// Q(a, x) = Gamma(a, x) / Gamma(a), the regularised upper incomplete gamma
// function, for a > 0 and x >= 0: 1 at x = 0, falling to 0. NaN outside its
// domain.
double upper_incomplete_gamma(double a, double x);

// The chance that a chi-square variable of degrees_of_freedom reaches
// statistic: the p-value of a fit whose weighted squared residuals sum to
// statistic. NaN with no degree of freedom.
double chi_square_p_value(double statistic, int degrees_of_freedom);

// The test of a fit of parameters to points, of weights 1 / variance, whose
// weighted squared residuals sum to statistic.
struct fit_test {
  double statistic = 0.0;
  int degrees_of_freedom = 0;
  double p_value = 1.0;

  // The law is not rejected at the 5 % level.
  [[nodiscard]] bool fits() const { return !(p_value < rejection_level); }
  // How much wider the residuals spread than the weights say, as a factor
  // on standard deviations: sqrt(statistic / degrees of freedom), never
  // below 1.
  [[nodiscard]] double dispersion_scale() const;

  static constexpr double rejection_level = 0.05;
};

// With no degree of freedom left the test cannot reject: p = 1.
fit_test test_fit(double statistic, std::size_t points, std::size_t parameters);

// bounds about value, each side stretched by scale (as a fit's residual
// dispersion asks), the lower one no further than least, where the
// figure's own constraint stops it.
interval widened(const interval& bounds, double value, double scale,
                 double least);

}  // namespace pi_compare
