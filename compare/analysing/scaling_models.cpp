// Each program's scaling law over a sweep's teams, with bootstrap intervals
// for its parameters and a band for its curve.
#include "analysing/scaling_models.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "model/programs.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {
namespace {

// The curve is drawn through this many teams, evenly on a log scale from
// 1 to the plot's right edge (1.25 times the largest team).
constexpr std::size_t curve_teams_count = 41;
constexpr double curve_reach = 1.25;

std::vector<double> curve_teams(int largest) {
  std::vector<double> teams(curve_teams_count);
  const double top = std::log(curve_reach * std::max(largest, 2));
  for (std::size_t k = 0; k < teams.size(); ++k) {
    teams[k] = std::exp(top * static_cast<double>(k) /
                        static_cast<double>(teams.size() - 1));
  }
  return teams;
}

const cell_summary* find_cell(const std::vector<cell_summary>& cells,
                              const std::string& config,
                              const std::string& program, int team) {
  const cell_key key{config, program, team};
  for (const cell_summary& cell : cells) {
    if (cell_of(cell) == key) return &cell;
  }
  return nullptr;
}

// A cell's runs can be resampled, and they had one team.
bool measured(const cell_summary& cell) {
  return cell.kernel_times.size() >= fewest_values_to_resample &&
         cell.teams_ran.size() == 1;
}

// The program's measured cells of one configuration with the figure the
// law describes, by team.
std::vector<const cell_summary*> program_cells(
    const std::vector<cell_summary>& cells, const std::string& config,
    const std::string& program, bool lock_cost) {
  std::vector<const cell_summary*> chosen;
  for (const cell_summary& cell : cells) {
    if (cell.config != config || cell.program != program || !measured(cell)) {
      continue;
    }
    if (lock_cost ? cell.lock_cost_ns && cell.lock_cost_ci95
                  : cell.speedup && cell.speedup_ci95) {
      chosen.push_back(&cell);
    }
  }
  std::sort(chosen.begin(), chosen.end(), [](const auto* a, const auto* b) {
    return a->team_that_ran() < b->team_that_ran();
  });
  // One cell per team that ran (a thread limit can make two cells one).
  chosen.erase(std::unique(chosen.begin(), chosen.end(),
                           [](const auto* a, const auto* b) {
                             return a->team_that_ran() == b->team_that_ran();
                           }),
               chosen.end());
  return chosen;
}

// Whether the speedup at the largest team is above that at the smallest,
// beyond both intervals.
bool rises(const std::vector<const cell_summary*>& ordered) {
  return ordered.size() >= 2 && ordered.back()->speedup_ci95->low >
                                    ordered.front()->speedup_ci95->high;
}

std::vector<double> serial_times(const std::vector<cell_summary>& cells,
                                 const std::string& config) {
  std::vector<double> times;
  for (const cell_summary& cell : cells) {
    if (cell.config == config && cell.program == serial_kernel_program) {
      times.insert(times.end(), cell.kernel_times.begin(),
                   cell.kernel_times.end());
    }
  }
  return times;
}

// The figures beside the law: value and band at every measured team, and
// the flag where the two intervals part.
void add_points(scaling_model& model,
                const std::vector<const cell_summary*>& ordered, bool lock_cost,
                const std::vector<double>& fitted,
                const std::vector<std::optional<interval>>& bands) {
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    const cell_summary& cell = *ordered[k];
    model_point point;
    point.team = cell.team_that_ran();
    point.measured = lock_cost ? *cell.lock_cost_ns : *cell.speedup;
    point.measured_ci95 = lock_cost ? cell.lock_cost_ci95 : cell.speedup_ci95;
    point.fitted = fitted[k];
    point.band_ci95 = bands[k];
    point.residual = point.measured - point.fitted;
    point.outside_band = point.measured_ci95 && point.band_ci95 &&
                         (point.measured_ci95->high < point.band_ci95->low ||
                          point.measured_ci95->low > point.band_ci95->high);
    model.points.push_back(point);
  }
}

void add_curve(scaling_model& model, const std::vector<double>& teams,
               const std::vector<double>& fitted,
               const std::vector<std::optional<interval>>& bands) {
  for (std::size_t k = 0; k < teams.size(); ++k) {
    model.curve.push_back({teams[k], fitted[k], bands[k]});
  }
}

// A half-width below 0.1 % of the largest figure counts as that much, so
// that a cell whose runs never varied does not take all the weight.
constexpr double least_relative_half_width = 1e-3;

std::vector<weighted_point> weighted(
    const std::vector<const cell_summary*>& ordered, bool lock_cost) {
  double largest = 0.0;
  for (const cell_summary* cell : ordered) {
    largest = std::max(
        largest, std::fabs(lock_cost ? *cell->lock_cost_ns : *cell->speedup));
  }
  const double least =
      least_relative_half_width * (largest > 0.0 ? largest : 1.0);
  std::vector<weighted_point> points;
  for (const cell_summary* cell : ordered) {
    const double value = lock_cost ? *cell->lock_cost_ns : *cell->speedup;
    const interval bounds =
        lock_cost ? *cell->lock_cost_ci95 : *cell->speedup_ci95;
    points.push_back({static_cast<double>(cell->team_that_ran()), value,
                      weight_of(bounds.low, bounds.high, least)});
  }
  return points;
}

// The bootstrap's outputs beyond the parameters: the curve, then the
// measured teams.
struct layout {
  std::size_t parameters;
  std::size_t curve;
  std::size_t teams;

  [[nodiscard]] std::size_t size() const { return parameters + curve + teams; }
  template <typename T>
  [[nodiscard]] std::vector<T> curve_part(const std::vector<T>& all) const {
    return {all.begin() + static_cast<std::ptrdiff_t>(parameters),
            all.begin() + static_cast<std::ptrdiff_t>(parameters + curve)};
  }
  template <typename T>
  [[nodiscard]] std::vector<T> team_part(const std::vector<T>& all) const {
    return {all.begin() + static_cast<std::ptrdiff_t>(parameters + curve),
            all.end()};
  }
};

template <typename Law>
std::vector<double> evaluate(const Law& law, double (*at)(const Law&, double),
                             const std::vector<double>& curve,
                             const std::vector<weighted_point>& points,
                             std::size_t parameters) {
  std::vector<double> out(parameters);
  for (const double team : curve) out.push_back(at(law, team));
  for (const weighted_point& p : points) out.push_back(at(law, p.team));
  return out;
}

const char* const usl_criterion =
    "S(T) = gamma T / (1 + sigma (T - 1) + kappa T (T - 1)), gamma the "
    "speedup of a team of one, sigma and kappa >= 0, fitted to the median "
    "speedups by least squares weighted by 1 / "
    "half-width^2 of their 95 % intervals (at least 0.1 % of the largest "
    "speedup); "
    "intervals and band are the 2.5th and 97.5th percentiles over the "
    "bootstrap resamples of the raw runs; a team is flagged when its "
    "speedup's interval and the band do not overlap; no peak within the "
    "model when the peak team's interval has no upper end (kappa's interval "
    "reaches 0)";

std::optional<scaling_model> usl_model(
    const std::string& config, const std::string& program,
    const std::vector<const cell_summary*>& ordered,
    const std::vector<double>& serial, const bootstrap_settings& bootstrap) {
  const std::vector<weighted_point> points = weighted(ordered, false);
  const std::optional<usl_law> law = fit_usl(points);
  if (!law) return std::nullopt;
  const std::vector<double> curve =
      curve_teams(ordered.back()->team_that_ran());
  const layout parts{5, curve.size(), points.size()};

  std::vector<std::vector<double>> samples{serial};
  for (const cell_summary* cell : ordered) {
    samples.push_back(cell->kernel_times);
  }
  const auto statistic = [&](const std::vector<double>& medians,
                             std::vector<double>& out) {
    std::vector<weighted_point> resampled = points;
    for (std::size_t k = 0; k < resampled.size(); ++k) {
      resampled[k].value = medians[0] / medians[k + 1];
    }
    const std::optional<usl_law> fitted = fit_usl(resampled);
    if (!fitted) return;
    std::vector<double> values =
        evaluate(*fitted, &usl_speedup, curve, points, parts.parameters);
    values[0] = fitted->sigma;
    values[1] = fitted->kappa;
    values[2] = usl_peak_team(*fitted);
    values[3] = usl_peak_speedup(*fitted);
    values[4] = fitted->gamma;
    std::copy(values.begin(), values.end(), out.begin());
  };
  const std::vector<std::optional<interval>> bounds =
      bootstrap_median_statistics(samples, parts.size(), statistic, bootstrap);
  const std::vector<double> values =
      evaluate(*law, &usl_speedup, curve, points, parts.parameters);

  scaling_model model;
  model.config = config;
  model.program = program;
  model.kind = scaling_law_kind::usl;
  model.gamma = {law->gamma, bounds[4]};
  model.sigma = {law->sigma, bounds[0]};
  model.kappa = {law->kappa, bounds[1]};
  // Where kappa's interval reaches 0 (and sigma stays below 1), some
  // resamples put the peak at infinity, and so does the interval.
  model.peak_within_model = bounds[2] && std::isfinite(bounds[2]->high) &&
                            std::isfinite(usl_peak_team(*law));
  if (model.peak_within_model) {
    model.peak_team = estimate{usl_peak_team(*law), bounds[2]};
    model.peak_speedup = estimate{usl_peak_speedup(*law), bounds[3]};
  } else if (bounds[2] && std::isfinite(bounds[2]->low)) {
    model.no_peak_below = bounds[2]->low;
  }
  model.weighted_ssr =
      weighted_squared_residuals(points, parts.team_part(values));
  model.criterion = usl_criterion;
  add_points(model, ordered, false, parts.team_part(values),
             parts.team_part(bounds));
  add_curve(model, curve, parts.curve_part(values), parts.curve_part(bounds));
  return model;
}

std::string entry_cost_criterion(double linear, double logarithmic,
                                 growth_scale kept) {
  return fmt::format(
      "c(T) = a + b (T - 1) and c(T) = a + b log2 T fitted to the median "
      "costs by least squares weighted by 1 / half-width^2 of their 95 % "
      "intervals (at least 0.1 % of the largest cost); the one with the "
      "smaller "
      "weighted sum of squared residuals is kept (both have two parameters, "
      "so it is also the one of lower AIC): {:.4g} in T against {:.4g} in "
      "log2 T, {} kept; intervals and band are the 2.5th and 97.5th "
      "percentiles over the bootstrap resamples of the raw runs; a team is "
      "flagged when its cost's interval and the band do not overlap",
      linear, logarithmic, kept == growth_scale::linear ? "T" : "log2 T");
}

std::optional<scaling_model> entry_cost_model(
    const std::vector<cell_summary>& cells, const std::string& config,
    const std::vector<const cell_summary*>& ordered,
    const bootstrap_settings& bootstrap) {
  std::vector<std::vector<double>> samples;
  for (const cell_summary* cell : ordered) {
    const cell_summary* partial =
        find_cell(cells, config, "pi_partial_sums", cell->team);
    if (partial == nullptr ||
        partial->kernel_times.size() < fewest_values_to_resample) {
      return std::nullopt;
    }
    samples.push_back(cell->kernel_times);
    samples.push_back(partial->kernel_times);
  }
  const std::vector<weighted_point> points = weighted(ordered, true);
  const std::optional<line_law> linear = fit_line(points, growth_scale::linear);
  const std::optional<line_law> logarithmic =
      fit_line(points, growth_scale::logarithmic);
  if (!linear || !logarithmic) return std::nullopt;
  const std::vector<double> curve =
      curve_teams(ordered.back()->team_that_ran());
  const layout parts{2, curve.size(), points.size()};
  const double linear_ssr = weighted_squared_residuals(
      points,
      parts.team_part(evaluate(*linear, &line_value, curve, points, 2)));
  const double log_ssr = weighted_squared_residuals(
      points,
      parts.team_part(evaluate(*logarithmic, &line_value, curve, points, 2)));
  const line_law law = log_ssr < linear_ssr ? *logarithmic : *linear;

  const double ns_per_second_per_term = 1e9 / terms_per_run;
  const auto statistic = [&](const std::vector<double>& medians,
                             std::vector<double>& out) {
    std::vector<weighted_point> resampled = points;
    for (std::size_t k = 0; k < resampled.size(); ++k) {
      resampled[k].value =
          (medians[2 * k] - medians[2 * k + 1]) * ns_per_second_per_term;
    }
    const std::optional<line_law> fitted = fit_line(resampled, law.scale);
    if (!fitted) return;
    std::vector<double> values =
        evaluate(*fitted, &line_value, curve, points, parts.parameters);
    values[0] = fitted->at_one;
    values[1] = fitted->growth;
    std::copy(values.begin(), values.end(), out.begin());
  };
  const std::vector<std::optional<interval>> bounds =
      bootstrap_median_statistics(samples, parts.size(), statistic, bootstrap);
  const std::vector<double> values =
      evaluate(law, &line_value, curve, points, parts.parameters);

  scaling_model model;
  model.config = config;
  model.program = ordered.front()->program;
  model.kind = scaling_law_kind::entry_cost;
  model.scale = law.scale;
  model.uncontended_ns = {law.at_one, bounds[0]};
  model.growth_ns = {law.growth, bounds[1]};
  model.weighted_ssr_linear = linear_ssr;
  model.weighted_ssr_log = log_ssr;
  model.weighted_ssr = std::min(linear_ssr, log_ssr);
  model.criterion = entry_cost_criterion(linear_ssr, log_ssr, law.scale);
  model.slower_than_serial_everywhere = true;
  for (const cell_summary& cell : cells) {
    if (cell.config == config && cell.program == model.program &&
        cell.kernel.count > 0) {
      model.slower_than_serial_everywhere =
          model.slower_than_serial_everywhere && cell.speedup_ci95 &&
          cell.speedup_ci95->high < 1.0;
    }
  }
  add_points(model, ordered, true, parts.team_part(values),
             parts.team_part(bounds));
  add_curve(model, curve, parts.curve_part(values), parts.curve_part(bounds));
  return model;
}

// The laws that describe one program in one configuration.
void add_models(const std::vector<cell_summary>& cells,
                const std::string& config, const std::string& program,
                const std::vector<double>& serial,
                const bootstrap_settings& bootstrap,
                std::vector<scaling_model>& models) {
  const std::vector<const cell_summary*> speedups =
      program_cells(cells, config, program, false);
  if (speedups.size() >= usl_least_teams &&
      serial.size() >= fewest_values_to_resample &&
      (program == "pi_partial_sums" || rises(speedups))) {
    if (auto model = usl_model(config, program, speedups, serial, bootstrap)) {
      models.push_back(std::move(*model));
    }
  }
  const std::vector<const cell_summary*> costs =
      program_cells(cells, config, program, true);
  if (program == "pi_locked_terms" && costs.size() >= line_least_teams) {
    if (auto model = entry_cost_model(cells, config, costs, bootstrap)) {
      models.push_back(std::move(*model));
    }
  }
}

}  // namespace

std::vector<scaling_model> fit_scaling_models(
    const std::vector<cell_summary>& cells,
    const std::vector<std::string>& configs,
    const bootstrap_settings& bootstrap) {
  std::vector<std::string> programs;
  for (const cell_summary& cell : cells) {
    if (std::find(programs.begin(), programs.end(), cell.program) ==
        programs.end()) {
      programs.push_back(cell.program);
    }
  }
  std::vector<scaling_model> models;
  for (const std::string& config : configs) {
    const std::vector<double> serial = serial_times(cells, config);
    for (const std::string& program : programs) {
      if (program != serial_kernel_program) {
        add_models(cells, config, program, serial, bootstrap, models);
      }
    }
  }
  return models;
}

}  // namespace pi_compare
