// How far a fit's weighted residuals lie from what the weights predict: the
// chi-square test of goodness of fit.
#pragma once

namespace pi_compare {

// Q(a, x) = Gamma(a, x) / Gamma(a), the regularised upper incomplete gamma
// function, for a > 0 and x >= 0: 1 at x = 0, falling to 0. NaN outside its
// domain.
double upper_incomplete_gamma(double a, double x);

// The chance that a chi-square variable of degrees_of_freedom reaches
// statistic: the p-value of a fit whose weighted squared residuals sum to
// statistic. NaN with no degree of freedom.
double chi_square_p_value(double statistic, int degrees_of_freedom);

}  // namespace pi_compare
