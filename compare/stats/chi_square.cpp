// The regularised incomplete gamma function by its power series below
// x = a + 1 and by its continued fraction above, where each converges fast.
#include "stats/chi_square.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pi_compare {
namespace {

constexpr double relative_tolerance = 1e-15;
constexpr int most_terms = 1000;
// Keeps the continued fraction's terms off an exact zero (Lentz).
constexpr double tiny = 1e-300;

// ln Gamma(a) for a > 0 by Stirling's series, taken at a + shift >= 10
// where its first terms are exact to double precision, and brought back by
// Gamma(a + 1) = a Gamma(a). Written here because std::lgamma sets the
// process-wide signgam, which no thread may share.
double log_gamma(double a) {
  double product = 1.0;
  while (a < 10.0) {
    product *= a;
    a += 1.0;
  }
  const double inverse = 1.0 / a;
  const double inverse_square = inverse * inverse;
  const double series =
      inverse * (1.0 / 12.0 -
                 inverse_square * (1.0 / 360.0 -
                                   inverse_square * (1.0 / 1260.0 -
                                                     inverse_square / 1680.0)));
  constexpr double half_log_two_pi = 0.91893853320467274178;
  return (a - 0.5) * std::log(a) - a + half_log_two_pi + series -
         std::log(product);
}

// e^-x x^a / Gamma(a), the factor both expansions share, in logarithms so
// that large a and x do not overflow.
double prefactor(double a, double x) {
  return std::exp(a * std::log(x) - x - log_gamma(a));
}

// P(a, x) = prefactor / a * sum x^n / ((a + 1) ... (a + n)).
double lower_by_series(double a, double x) {
  double term = 1.0 / a;
  double sum = term;
  for (int n = 1; n < most_terms; ++n) {
    term *= x / (a + n);
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * relative_tolerance) break;
  }
  return sum * prefactor(a, x);
}

// Q(a, x) = prefactor / (x + 1 - a - 1 (1 - a) / (x + 3 - a - ...)),
// evaluated by the modified Lentz method.
double upper_by_fraction(double a, double x) {
  double b = x + 1.0 - a;
  double c = 1.0 / tiny;
  double d = 1.0 / b;
  double fraction = d;
  for (int n = 1; n < most_terms; ++n) {
    const double an = -n * (n - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double factor = d * c;
    fraction *= factor;
    if (std::fabs(factor - 1.0) < relative_tolerance) break;
  }
  return fraction * prefactor(a, x);
}

}  // namespace

double upper_incomplete_gamma(double a, double x) {
  if (!(a > 0.0) || !(x >= 0.0) || std::isnan(x)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (x == 0.0) return 1.0;
  if (std::isinf(x)) return 0.0;
  if (x < a + 1.0) return 1.0 - lower_by_series(a, x);
  return upper_by_fraction(a, x);
}

double chi_square_p_value(double statistic, int degrees_of_freedom) {
  if (degrees_of_freedom < 1) return std::numeric_limits<double>::quiet_NaN();
  return upper_incomplete_gamma(degrees_of_freedom / 2.0,
                                std::max(statistic, 0.0) / 2.0);
}

double fit_test::dispersion_scale() const {
  if (degrees_of_freedom < 1) return 1.0;
  return std::max(1.0, std::sqrt(statistic / degrees_of_freedom));
}

fit_test test_fit(double statistic, std::size_t points,
                  std::size_t parameters) {
  fit_test test;
  test.statistic = statistic;
  if (points <= parameters) return test;
  test.degrees_of_freedom = static_cast<int>(points - parameters);
  test.p_value = chi_square_p_value(statistic, test.degrees_of_freedom);
  return test;
}

interval widened(const interval& bounds, double value, double scale,
                 double least) {
  const double below = std::max(value - bounds.low, 0.0);
  const double above = std::max(bounds.high - value, 0.0);
  return {std::max(least, std::min(bounds.low, value - scale * below)),
          std::max(bounds.high, value + scale * above)};
}

}  // namespace pi_compare
