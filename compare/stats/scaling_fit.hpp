// Scaling laws fitted over team sizes by weighted least squares: the
// Universal Scalability Law to speedups, and a straight line (in the team or
// in its logarithm) to the cost of one critical entry.
#pragma once

#include <optional>
#include <vector>

namespace pi_compare {

// One figure at one team size, weighted by how well it is known: the
// inverse square of its half-width.
struct weighted_point {
  double team = 1.0;
  double value = 0.0;
  double weight = 1.0;
};

// The weights of figures whose noise grows with their scale, figure k
// known to within half_widths[k] and its noise growing with scales[k]:
// each 1 / half^2, half being scales[k] times the larger of its own
// relative half-width (half_widths[k] / scales[k]) and the median one, so
// that no figure counts as more precise than the typical one, and at least
// least_half_width, so that figures that never varied (identical runs) do
// not take all the weight. All zero when a half-width or a scale is not
// finite, a scale is not positive, or least_half_width is not positive.
std::vector<double> pooled_relative_weights(
    const std::vector<double>& half_widths, const std::vector<double>& scales,
    double least_half_width);

// S(T) = gamma T / (1 + sigma (T - 1) + kappa T (T - 1)): sigma is the
// share of the work that contends (serialises), kappa the cost of keeping
// every pair of threads coherent, and gamma the speedup of a team of one
// (below 1 by what the parallel construct itself costs). With gamma = 1 this
// is the law as usually written; a speedup over another program's time
// needs it, or the team of one would always sit off the law.
struct usl_law {
  double gamma = 1.0;
  double sigma = 0.0;
  double kappa = 0.0;
};

double usl_speedup(const usl_law& law, double team);

// gamma > 0 and sigma, kappa >= 0 minimising sum w (S - S(T))^2: each side
// of the constraint (sigma and kappa free, one held at zero, both) is solved
// by damped Gauss-Newton from the law's linear form (T / S is linear in
// 1 / gamma, sigma / gamma and kappa / gamma), and the best feasible one is
// kept. Nullopt with fewer than four distinct teams (three parameters and
// one point to test them), a value or weight that is not finite and
// positive, or a team below 1.
std::optional<usl_law> fit_usl(const std::vector<weighted_point>& points);

// The team of peak speedup, sqrt((1 - sigma) / kappa): infinite when kappa
// is 0 (the speedup only levels off), 1 when sigma >= 1 (it falls from the
// start).
double usl_peak_team(const usl_law& law);

// The speedup at the peak team, or its limit gamma / sigma when that is
// infinite (infinite too when sigma is also 0).
double usl_peak_speedup(const usl_law& law);

// c(T) = at_one + growth x(T), with x = T - 1 (each added thread adds
// growth) or x = log2 T (each doubling adds growth).
enum class growth_scale { linear, logarithmic };

// x's name in the saved file and in the fit's criterion: "T" or "log2 T".
inline const char* growth_scale_name(growth_scale scale) {
  return scale == growth_scale::linear ? "T" : "log2 T";
}

struct line_law {
  growth_scale scale = growth_scale::linear;
  double at_one = 0.0;
  double growth = 0.0;
};

double line_value(const line_law& law, double team);

// The weighted least-squares line on that scale; nullopt with fewer than
// two distinct teams or a value or weight that is not finite (a weight must
// be positive), or a team below 1.
std::optional<line_law> fit_line(const std::vector<weighted_point>& points,
                                 growth_scale scale);

// sum w (value - at(team))^2.
template <typename Law>
double weighted_squared_residuals(const std::vector<weighted_point>& points,
                                  const Law& at) {
  double sum = 0.0;
  for (const weighted_point& p : points) {
    const double residual = p.value - at(p.team);
    sum += p.weight * residual * residual;
  }
  return sum;
}

}  // namespace pi_compare
