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

constexpr double least_relative_half_width = 1e-3;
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
  return std::all_of(points.begin(), points.end(),
                     [&](const weighted_point& p) {
                       return usl_denominator(law, p.team) > 0.0;
                     });
}

double usl_objective(const usl_law& law,
                     const std::vector<weighted_point>& points) {
  double sum = 0.0;
  for (const weighted_point& p : points) {
    const double residual = p.value - usl_speedup(law, p.team);
    sum += p.weight * residual * residual;
  }
  return sum;
}

// Which of the two parameters a fit may move; the other stays at zero.
struct free_parameters {
  bool sigma = true;
  bool kappa = true;
};

// The law's linear form, T / S - 1 = sigma (T - 1) + kappa T (T - 1), by
// weighted least squares over the free parameters; its weights carry the
// speedup's over (d(T / S) = -T / S^2 dS). A start, not the answer: it
// weighs the points otherwise than the fit proper.
usl_law linear_start(const std::vector<weighted_point>& points,
                     free_parameters free) {
  std::array<double, 3> normal{};  // aa, ab, bb
  std::array<double, 2> right{};
  for (const weighted_point& p : points) {
    const double slope = p.team / (p.value * p.value);
    const double w = p.weight / (slope * slope);
    const double y = p.team / p.value - 1.0;
    const double a = free.sigma ? p.team - 1.0 : 0.0;
    const double b = free.kappa ? p.team * (p.team - 1.0) : 0.0;
    normal[0] += w * a * a;
    normal[1] += w * a * b;
    normal[2] += w * b * b;
    right[0] += w * a * y;
    right[1] += w * b * y;
  }
  usl_law law;
  if (free.sigma && free.kappa) {
    const double det = normal[0] * normal[2] - normal[1] * normal[1];
    if (det > 0.0) {
      law.sigma = (normal[2] * right[0] - normal[1] * right[1]) / det;
      law.kappa = (normal[0] * right[1] - normal[1] * right[0]) / det;
    }
  } else if (free.sigma && normal[0] > 0.0) {
    law.sigma = right[0] / normal[0];
  } else if (free.kappa && normal[2] > 0.0) {
    law.kappa = right[1] / normal[2];
  }
  if (!defined_everywhere(law, points)) {
    law.sigma = std::max(law.sigma, 0.0);
    law.kappa = std::max(law.kappa, 0.0);
  }
  return law;
}

// Marquardt's damping of Gauss-Newton on the free parameters.
usl_law refine(const std::vector<weighted_point>& points, usl_law law,
               free_parameters free) {
  double sum = usl_objective(law, points);
  double damping = 1e-3;
  for (int step = 0; step < most_steps; ++step) {
    double a11 = 0.0;
    double a12 = 0.0;
    double a22 = 0.0;
    double g1 = 0.0;
    double g2 = 0.0;
    for (const weighted_point& p : points) {
      const double d = usl_denominator(law, p.team);
      const double residual = p.value - p.team / d;
      const double j1 = -p.team * (p.team - 1.0) / (d * d);
      const double j2 = j1 * p.team;
      a11 += p.weight * j1 * j1;
      a12 += p.weight * j1 * j2;
      a22 += p.weight * j2 * j2;
      g1 += p.weight * j1 * residual;
      g2 += p.weight * j2 * residual;
    }
    if (!free.sigma) a11 = 1.0, a12 = 0.0, g1 = 0.0;
    if (!free.kappa) a22 = 1.0, a12 = 0.0, g2 = 0.0;
    if (!(a11 > 0.0) || !(a22 > 0.0)) break;
    bool improved = false;
    double new_sum = sum;
    while (damping < 1e12) {
      const double b11 = a11 * (1.0 + damping);
      const double b22 = a22 * (1.0 + damping);
      const double det = b11 * b22 - a12 * a12;
      usl_law next = law;
      next.sigma += (b22 * g1 - a12 * g2) / det;
      next.kappa += (b11 * g2 - a12 * g1) / det;
      if (defined_everywhere(next, points)) {
        new_sum = usl_objective(next, points);
        if (new_sum < sum) {
          law = next;
          damping = std::max(damping / 10.0, 1e-12);
          improved = true;
          break;
        }
      }
      damping *= 10.0;
    }
    if (!improved) break;
    const double gain = sum - new_sum;
    sum = new_sum;
    if (gain <= least_relative_gain * sum) break;
  }
  return law;
}

}  // namespace

double weight_of(double value, double low, double high) {
  if (!std::isfinite(value) || !std::isfinite(low) || !std::isfinite(high)) {
    return 0.0;
  }
  const double least = std::max(least_relative_half_width * std::fabs(value),
                                std::numeric_limits<double>::min());
  const double half = std::max((high - low) / 2.0, least);
  return 1.0 / (half * half);
}

double usl_speedup(const usl_law& law, double team) {
  return team / usl_denominator(law, team);
}

std::optional<usl_law> fit_usl(const std::vector<weighted_point>& points) {
  if (points.size() < 3 || distinct_teams(points) < 3 || !usable(points)) {
    return std::nullopt;
  }
  if (std::any_of(points.begin(), points.end(),
                  [](const weighted_point& p) { return !(p.value > 0.0); })) {
    return std::nullopt;
  }
  std::optional<usl_law> best;
  double best_sum = std::numeric_limits<double>::infinity();
  for (const free_parameters free :
       {free_parameters{true, true}, free_parameters{true, false},
        free_parameters{false, true}, free_parameters{false, false}}) {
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
  return law.sigma > 0.0 ? 1.0 / law.sigma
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

double weighted_squared_residuals(const std::vector<weighted_point>& points,
                                  const std::vector<double>& predicted) {
  double sum = 0.0;
  for (std::size_t k = 0; k < points.size() && k < predicted.size(); ++k) {
    const double residual = points[k].value - predicted[k];
    sum += points[k].weight * residual * residual;
  }
  return sum;
}

}  // namespace pi_compare
