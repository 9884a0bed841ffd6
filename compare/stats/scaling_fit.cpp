// Weighted least-squares fits of the Universal Scalability Law and of a
// straight line over team sizes.
#include "stats/scaling_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

namespace pi_compare {
namespace {

// Damped Gauss-Newton stops when a step gains less than this share of the
// sum of squares, or after this many steps.
constexpr double least_relative_gain = 1e-14;
constexpr int most_steps = 200;

bool usable(const std::vector<weighted_point>& points) {
  return std::all_of(points.begin(), points.end(), [](const weighted_point& p) {
    return std::isfinite(p.team) && p.team >= 1.0 && std::isfinite(p.value) &&
           std::isfinite(p.weight) && p.weight > 0.0;
  });
}

std::size_t distinct_teams(const std::vector<weighted_point>& points) {
  std::set<double> teams;
  for (const weighted_point& p : points) teams.insert(p.team);
  return teams.size();
}

// 1 + sigma (T - 1) + kappa T (T - 1): positive for every team, or the law
// has no speedup there.
double usl_denominator(const usl_law& law, double team) {
  return 1.0 + law.sigma * (team - 1.0) + law.kappa * team * (team - 1.0);
}

bool defined_everywhere(const usl_law& law,
                        const std::vector<weighted_point>& points) {
  return law.gamma > 0.0 &&
         std::all_of(points.begin(), points.end(),
                     [&](const weighted_point& p) {
                       return usl_denominator(law, p.team) > 0.0;
                     });
}

double usl_objective(const usl_law& law,
                     const std::vector<weighted_point>& points) {
  return weighted_squared_residuals(
      points, [&](double team) { return usl_speedup(law, team); });
}

// The parameters as a vector: gamma, sigma, kappa.
using triple = std::array<double, 3>;
using matrix = std::array<triple, 3>;

triple as_triple(const usl_law& law) {
  return {law.gamma, law.sigma, law.kappa};
}
usl_law as_law(const triple& t) { return {t[0], t[1], t[2]}; }

// Which parameters a fit may move; the others stay as they are (sigma and
// kappa at zero). Gamma is always free.
using free_parameters = std::array<bool, 3>;

// Solves a x = b over the free parameters (Gauss with partial pivoting);
// the others get 0. False when the system is singular.
bool solve(matrix m, triple r, const free_parameters& free, triple& x) {
  // A parameter held fixed has the equation x_k = 0, and no part in the
  // others': its row never becomes another's pivot, so the free ones are
  // solved as if alone.
  for (std::size_t k = 0; k < 3; ++k) {
    if (free[k]) continue;
    for (std::size_t j = 0; j < 3; ++j) m[k][j] = m[j][k] = 0.0;
    m[k][k] = 1.0;
    r[k] = 0.0;
  }
  for (std::size_t col = 0; col < 3; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < 3; ++row) {
      if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
    }
    if (!(std::fabs(m[pivot][col]) > 0.0)) return false;
    std::swap(m[col], m[pivot]);
    std::swap(r[col], r[pivot]);
    for (std::size_t row = col + 1; row < 3; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (std::size_t j = col; j < 3; ++j) m[row][j] -= factor * m[col][j];
      r[row] -= factor * r[col];
    }
  }
  for (std::size_t i = 3; i-- > 0;) {
    double sum = r[i];
    for (std::size_t j = i + 1; j < 3; ++j) sum -= m[i][j] * x[j];
    x[i] = sum / m[i][i];
  }
  return std::all_of(x.begin(), x.end(),
                     [](double v) { return std::isfinite(v); });
}

// One observation y of x, of weight w, added to the normal equations of a
// weighted least-squares fit.
void accumulate(matrix& normal, triple& right, double w, const triple& x,
                double y) {
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) normal[i][j] += w * x[i] * x[j];
    right[i] += w * x[i] * y;
  }
}

// The law's linear form, T / S = a + b (T - 1) + c T (T - 1) with
// a = 1 / gamma, b = sigma / gamma and c = kappa / gamma, by weighted least
// squares over the free parameters; its weights carry the speedup's over
// (d(T / S) = -T / S^2 dS). A start, not the answer: it weighs the points
// otherwise than the fit proper.
usl_law linear_start(const std::vector<weighted_point>& points,
                     const free_parameters& free) {
  matrix normal{};
  triple right{};
  for (const weighted_point& p : points) {
    const double slope = p.team / (p.value * p.value);
    const double w = p.weight / (slope * slope);
    accumulate(normal, right, w, {1.0, p.team - 1.0, p.team * (p.team - 1.0)},
               p.team / p.value);
  }
  triple abc{};
  usl_law law;
  if (solve(normal, right, free, abc) && abc[0] > 0.0) {
    law = {1.0 / abc[0], abc[1] / abc[0], abc[2] / abc[0]};
  }
  if (!defined_everywhere(law, points)) {
    law.sigma = std::max(law.sigma, 0.0);
    law.kappa = std::max(law.kappa, 0.0);
    if (!(law.gamma > 0.0)) law.gamma = 1.0;
  }
  return law;
}

// The Gauss-Newton normal equations at law: J^T W J and J^T W r.
struct linearised {
  matrix normal{};
  triple gradient{};
};

linearised linearise(const std::vector<weighted_point>& points,
                     const usl_law& law) {
  linearised at;
  for (const weighted_point& p : points) {
    const double d = usl_denominator(law, p.team);
    const double dsigma = -law.gamma * p.team * (p.team - 1.0) / (d * d);
    accumulate(at.normal, at.gradient, p.weight,
               {p.team / d, dsigma, dsigma * p.team},
               p.value - law.gamma * p.team / d);
  }
  return at;
}

// The step of Gauss-Newton damped by damping, when it leads to a law
// defined at every team.
std::optional<usl_law> damped_step(const std::vector<weighted_point>& points,
                                   const usl_law& law, const linearised& at,
                                   const free_parameters& free,
                                   double damping) {
  matrix damped = at.normal;
  for (std::size_t k = 0; k < 3; ++k) damped[k][k] *= 1.0 + damping;
  triple step_by{};
  if (!solve(damped, at.gradient, free, step_by)) return std::nullopt;
  triple next = as_triple(law);
  for (std::size_t k = 0; k < 3; ++k) next[k] += step_by[k];
  const usl_law candidate = as_law(next);
  if (!defined_everywhere(candidate, points)) return std::nullopt;
  return candidate;
}

// Marquardt's damping of Gauss-Newton on the free parameters: a step that
// lowers the sum of squares is taken and the damping eased, any other
// refused and the damping raised.
usl_law refine(const std::vector<weighted_point>& points, usl_law law,
               const free_parameters& free) {
  double sum = usl_objective(law, points);
  double damping = 1e-3;
  for (int step = 0; step < most_steps; ++step) {
    const linearised at = linearise(points, law);
    std::optional<double> lower;
    for (; damping < 1e12 && !lower; damping *= 10.0) {
      const std::optional<usl_law> next =
          damped_step(points, law, at, free, damping);
      if (next && usl_objective(*next, points) < sum) {
        law = *next;
        lower = usl_objective(law, points);
      }
    }
    if (!lower) break;
    damping = std::max(damping / 100.0, 1e-12);
    const double gain = sum - *lower;
    sum = *lower;
    if (gain <= least_relative_gain * sum) break;
  }
  return law;
}

}  // namespace

std::vector<double> pooled_relative_weights(
    const std::vector<double>& half_widths, const std::vector<double>& scales,
    double least_half_width) {
  std::vector<double> weights(half_widths.size(), 0.0);
  const bool usable_inputs =
      half_widths.size() == scales.size() && least_half_width > 0.0 &&
      std::all_of(half_widths.begin(), half_widths.end(),
                  [](double half) { return std::isfinite(half); }) &&
      std::all_of(scales.begin(), scales.end(), [](double scale) {
        return std::isfinite(scale) && scale > 0.0;
      });
  if (!usable_inputs || half_widths.empty()) return weights;
  std::vector<double> relative;
  for (std::size_t k = 0; k < half_widths.size(); ++k) {
    relative.push_back(half_widths[k] / scales[k]);
  }
  std::vector<double> sorted = relative;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  const double typical = sorted.size() % 2 == 1
                             ? sorted[middle]
                             : (sorted[middle - 1] + sorted[middle]) / 2.0;
  for (std::size_t k = 0; k < weights.size(); ++k) {
    const double half =
        std::max(std::max(typical, relative[k]) * scales[k], least_half_width);
    weights[k] = 1.0 / (half * half);
  }
  return weights;
}

double usl_speedup(const usl_law& law, double team) {
  return law.gamma * team / usl_denominator(law, team);
}

std::optional<usl_law> fit_usl(const std::vector<weighted_point>& points) {
  if (distinct_teams(points) < 4 || !usable(points)) {
    return std::nullopt;
  }
  if (std::any_of(points.begin(), points.end(),
                  [](const weighted_point& p) { return !(p.value > 0.0); })) {
    return std::nullopt;
  }
  std::optional<usl_law> best;
  double best_sum = std::numeric_limits<double>::infinity();
  for (const free_parameters& free :
       {free_parameters{true, true, true}, free_parameters{true, true, false},
        free_parameters{true, false, true},
        free_parameters{true, false, false}}) {
    const usl_law law = refine(points, linear_start(points, free), free);
    if (law.sigma < 0.0 || law.kappa < 0.0) continue;
    const double sum = usl_objective(law, points);
    if (sum < best_sum) {
      best = law;
      best_sum = sum;
    }
  }
  return best;
}

double usl_peak_team(const usl_law& law) {
  if (law.sigma >= 1.0) return 1.0;
  if (!(law.kappa > 0.0)) return std::numeric_limits<double>::infinity();
  return std::max(1.0, std::sqrt((1.0 - law.sigma) / law.kappa));
}

double usl_peak_speedup(const usl_law& law) {
  const double team = usl_peak_team(law);
  if (std::isfinite(team)) return usl_speedup(law, team);
  return law.sigma > 0.0 ? law.gamma / law.sigma
                         : std::numeric_limits<double>::infinity();
}

double line_value(const line_law& law, double team) {
  const double x =
      law.scale == growth_scale::linear ? team - 1.0 : std::log2(team);
  return law.at_one + law.growth * x;
}

std::optional<line_law> fit_line(const std::vector<weighted_point>& points,
                                 growth_scale scale) {
  if (distinct_teams(points) < 2 || !usable(points)) return std::nullopt;
  line_law law;
  law.scale = scale;
  double w = 0.0;
  double wx = 0.0;
  double wy = 0.0;
  for (const weighted_point& p : points) {
    const double x = line_value({scale, 0.0, 1.0}, p.team);
    w += p.weight;
    wx += p.weight * x;
    wy += p.weight * p.value;
  }
  // About the weighted mean of x, so that the sums do not cancel.
  const double mean_x = wx / w;
  const double mean_y = wy / w;
  double sxx = 0.0;
  double sxy = 0.0;
  for (const weighted_point& p : points) {
    const double dx = line_value({scale, 0.0, 1.0}, p.team) - mean_x;
    sxx += p.weight * dx * dx;
    sxy += p.weight * dx * (p.value - mean_y);
  }
  if (!(sxx > 0.0)) return std::nullopt;
  law.growth = sxy / sxx;
  law.at_one = mean_y - law.growth * mean_x;
  return law;
}

}  // namespace pi_compare
