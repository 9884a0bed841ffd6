// Each program's scaling law over a sweep's teams, with bootstrap intervals
// for its parameters and a band for its curve.
#include "analysing/scaling_models.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "analysing/scaling_criteria.hpp"
#include "model/run.hpp"
#include "stats/chi_square.hpp"
#include "stats/intervals.hpp"

namespace pi_compare {
namespace {

// Team sizes a law needs: four for the Universal Scalability Law (three
// parameters, and a point to test them), three for a line.
constexpr std::size_t usl_least_teams = 4;
// The standard normal's 97.5th percentile: a 95 % interval's half-width in
// standard deviations.
constexpr double standard_normal_975 = 1.959963984540054;
constexpr std::size_t line_least_teams = 3;

// The curve is drawn through this many teams, evenly on a log scale over
// the measured teams only: beyond them the law is a guess the data never
// tested.
constexpr std::size_t curve_teams_count = 41;

std::vector<double> curve_teams(int smallest, int largest) {
  std::vector<double> teams(curve_teams_count);
  const double bottom = std::log(smallest);
  const double top = std::log(largest);
  for (std::size_t k = 0; k < teams.size(); ++k) {
    teams[k] = std::exp(bottom + (top - bottom) * static_cast<double>(k) /
                                     static_cast<double>(teams.size() - 1));
  }
  return teams;
}

const cell_summary* find_cell(const std::vector<cell_summary>& cells,
                              const std::string& config,
                              const std::string& program, int team) {
  const cell_key key{config, program, team};
  for (const cell_summary& cell : cells) {
    if (cell == key) return &cell;
  }
  return nullptr;
}

// A cell's runs can be resampled, and they had one team.
bool measured(const cell_summary& cell) {
  return cell.kernel_times.size() >= fewest_values_to_resample &&
         cell.teams_ran.size() == 1;
}

// Timing noise grows with the time measured, so a speedup's noise grows
// with the speedup, and an entry cost's with the time per term of the runs
// it is taken from, which pi_locked_terms' own runs dominate.
double speedup_noise_scale(const cell_summary& cell) {
  return std::fabs(cell.speedup.value_or(0.0));
}
double entry_cost_noise_scale(const cell_summary& cell) {
  return cell.ns_per_term();
}

// The figure of a cell that a law describes, its interval, and what its
// noise grows with.
struct described_figure {
  std::optional<double> cell_summary::*value;
  std::optional<interval> cell_summary::*ci95;
  double (*noise_scale)(const cell_summary& cell);
};
constexpr described_figure speedup_figure{
    &cell_summary::speedup, &cell_summary::speedup_ci95, speedup_noise_scale};
constexpr described_figure entry_cost_figure{&cell_summary::lock_cost_ns,
                                             &cell_summary::lock_cost_ci95,
                                             entry_cost_noise_scale};

// The program's measured cells of one configuration with the figure the
// law describes, by team.
std::vector<const cell_summary*> program_cells(
    const std::vector<cell_summary>& cells, const std::string& config,
    const std::string& program, const described_figure& figure) {
  std::vector<const cell_summary*> chosen;
  for (const cell_summary& cell : cells) {
    if (cell.config == config && cell.program == program && measured(cell) &&
        cell.*figure.value && cell.*figure.ci95) {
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

// A half-width below 0.1 % of the largest figure counts as that much, so
// that a cell whose runs never varied does not take all the weight.
constexpr double least_relative_half_width = 1e-3;

// No cell weighs more than the program's typical cell. A cell's own
// interval, from as few as five runs, is a rough reading of its precision,
// taken from the very runs whose median it weights: under skewed noise the
// cells whose medians came out low have narrow intervals too, so own
// weights favour the lucky cells. The bootstrap resamples the runs but
// keeps the weights, so it never sees that pull, and its intervals then
// held a known law's sigma, kappa and growth together in three sweeps of
// four at teams 1 to 15 of five runs, and in nine of ten with the typical
// precision as a floor. A cell wider than typical keeps its own interval:
// on a busy machine the large teams are that much noisier, and weighting
// them as the quiet ones would let a law pass that the quiet cells reject.
std::vector<weighted_point> weighted(
    const std::vector<const cell_summary*>& ordered,
    const described_figure& figure) {
  double largest = 0.0;
  std::vector<double> half_widths;
  std::vector<double> scales;
  for (const cell_summary* cell : ordered) {
    largest = std::max(largest, std::fabs(*(cell->*figure.value)));
    const interval& bounds = *(cell->*figure.ci95);
    half_widths.push_back((bounds.high - bounds.low) / 2.0);
    scales.push_back(figure.noise_scale(*cell));
  }
  const double least =
      least_relative_half_width * (largest > 0.0 ? largest : 1.0);
  const std::vector<double> weights =
      pooled_relative_weights(half_widths, scales, least);
  std::vector<weighted_point> points;
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    points.push_back({static_cast<double>(ordered[k]->team_that_ran()),
                      *(ordered[k]->*figure.value), weights[k]});
  }
  return points;
}

// The weights are 1 / half-width^2 of 95 % intervals, each half-width
// about 1.96 standard deviations: the chi-square statistic, the sum of
// squared residuals over variances, is 1.96^2 times the weighted sum.
double chi_square_of(double weighted_ssr) {
  return weighted_ssr * standard_normal_975 * standard_normal_975;
}

// A law fitted to a model's points: the figures the model reports of it
// (its parameters and what follows from them), the floor each has (the
// least value it can take), how many parameters were fitted, and its value at
// any team.
struct fitted_law {
  std::vector<double> figures;
  // cppcheck-suppress unusedStructMember ; read through std::optional
  std::vector<double> floors;
  std::size_t parameters = 0;
  std::function<double(double team)> at;
};
using law_fit = std::function<std::optional<fitted_law>(
    const std::vector<weighted_point>& points)>;
// A point's figure from one resample's medians of the samples.
using resampled_figure =
    std::function<double(const std::vector<double>& medians, std::size_t k)>;

// The law fit finds for the ordered cells' figure, with its intervals and
// band from one bootstrap over samples, refitting every resample: its
// figures with their intervals, and model's points, curve and weighted sum
// of squared residuals. None when the law does not fit.
std::optional<std::vector<estimate>> fit_with_bootstrap(
    scaling_model& model, const std::vector<const cell_summary*>& ordered,
    const described_figure& figure, const law_fit& fit,
    const std::vector<std::vector<double>>& samples,
    const resampled_figure& figure_from, const bootstrap_settings& bootstrap) {
  const std::vector<weighted_point> points = weighted(ordered, figure);
  const std::optional<fitted_law> law = fit(points);
  if (!law) return std::nullopt;
  const std::vector<double> curve = curve_teams(
      ordered.front()->team_that_ran(), ordered.back()->team_that_ran());
  // The bootstrap's outputs: the figures, the curve, the measured teams.
  const auto outputs = [&](const fitted_law& fitted) {
    std::vector<double> out = fitted.figures;
    for (const double team : curve) out.push_back(fitted.at(team));
    for (const weighted_point& p : points) out.push_back(fitted.at(p.team));
    return out;
  };
  const std::vector<double> values = outputs(*law);
  const auto statistic = [&](const std::vector<double>& medians,
                             std::vector<double>& out) {
    std::vector<weighted_point> resampled = points;
    for (std::size_t k = 0; k < resampled.size(); ++k) {
      resampled[k].value = figure_from(medians, k);
    }
    if (const std::optional<fitted_law> refitted = fit(resampled)) {
      const std::vector<double> resampled_values = outputs(*refitted);
      std::copy(resampled_values.begin(), resampled_values.end(), out.begin());
    }
  };
  std::vector<std::optional<interval>> bounds =
      bootstrap_median_statistics(samples, values.size(), statistic, bootstrap);
  model.weighted_ssr = weighted_squared_residuals(points, law->at);
  const fit_test test = test_fit(chi_square_of(model.weighted_ssr),
                                 points.size(), law->parameters);
  model.degrees_of_freedom = test.degrees_of_freedom;
  model.fit_p_value = test.p_value;
  model.fits = test.fits();
  // The bootstrap resamples each cell's runs, so its intervals are as wide
  // as the cells' own intervals make them, and so are the weights. When
  // the residuals spread wider than those weights predict (a chi-square
  // per degree of freedom above 1), the cells' intervals understate the
  // scatter about the law, and every interval is stretched by the ratio of
  // the two spreads, as a fit with an unknown scale of errors would be.
  // Never narrowed: a small sum of squares on few degrees of freedom is
  // chance as often as precision. Nor widened for a law the test rejects:
  // its excess is the law's misfit, not the cells' scatter, and the band
  // left as it is shows where the points leave it.
  model.dispersion_scale = model.fits ? test.dispersion_scale() : 1.0;
  const std::size_t figures = law->figures.size();
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    if (!bounds[k]) continue;
    const double floor =
        k < figures ? law->floors[k] : -std::numeric_limits<double>::infinity();
    bounds[k] = widened(*bounds[k], values[k], model.dispersion_scale, floor);
  }
  for (std::size_t k = 0; k < curve.size(); ++k) {
    model.curve.push_back({curve[k], values[figures + k], bounds[figures + k]});
  }
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    const std::size_t at = figures + curve.size() + k;
    model_point point;
    point.team = ordered[k]->team_that_ran();
    point.measured = points[k].value;
    point.measured_ci95 = *ordered[k].*figure.ci95;
    point.fitted = values[at];
    point.band_ci95 = bounds[at];
    point.residual = point.measured - point.fitted;
    point.outside_band = point.measured_ci95 && point.band_ci95 &&
                         (point.measured_ci95->high < point.band_ci95->low ||
                          point.measured_ci95->low > point.band_ci95->high);
    model.points.push_back(point);
  }
  std::vector<estimate> estimates;
  for (std::size_t k = 0; k < figures; ++k) {
    estimates.push_back({values[k], bounds[k]});
  }
  return estimates;
}

std::optional<fitted_law> usl_fit(const std::vector<weighted_point>& points) {
  const std::optional<usl_law> law = fit_usl(points);
  if (!law) return std::nullopt;
  return fitted_law{
      {law->gamma, law->sigma, law->kappa, usl_peak_team(*law),
       usl_peak_speedup(*law)},
      {0.0, 0.0, 0.0, 1.0, 0.0},
      3,
      [law = *law](double team) { return usl_speedup(law, team); }};
}

std::optional<scaling_model> usl_model(
    const std::string& config, const std::string& program,
    const std::vector<const cell_summary*>& ordered,
    const std::vector<double>& serial, const bootstrap_settings& bootstrap) {
  std::vector<std::vector<double>> samples{serial};
  for (const cell_summary* cell : ordered) {
    samples.push_back(cell->kernel_times);
  }
  scaling_model model;
  const std::optional<std::vector<estimate>> figures = fit_with_bootstrap(
      model, ordered, speedup_figure, usl_fit, samples,
      [](const std::vector<double>& medians, std::size_t k) {
        return medians[0] / medians[k + 1];
      },
      bootstrap);
  if (!figures) return std::nullopt;
  model.config = config;
  model.program = program;
  model.kind = scaling_law_kind::usl;
  model.gamma = (*figures)[0];
  model.sigma = (*figures)[1];
  model.kappa = (*figures)[2];
  const estimate& peak_team = (*figures)[3];
  // Where kappa's interval reaches 0 (and sigma stays below 1), some
  // resamples put the peak at infinity, and so does the interval.
  model.peak_within_model = peak_team.ci95 &&
                            std::isfinite(peak_team.ci95->high) &&
                            std::isfinite(peak_team.value);
  if (model.peak_within_model) {
    model.peak_team = peak_team;
    model.peak_speedup = (*figures)[4];
    // A peak the law puts past the teams measured is an extrapolation, not
    // a figure of the machine.
    model.peak_within_teams =
        peak_team.ci95->low >= ordered.front()->team_that_ran() &&
        peak_team.ci95->high <= ordered.back()->team_that_ran();
  } else if (peak_team.ci95 && std::isfinite(peak_team.ci95->low) &&
             peak_team.ci95->low > ordered.front()->team_that_ran()) {
    // Below the smallest team measured it would say nothing.
    model.no_peak_below = peak_team.ci95->low;
  }
  model.criterion = usl_criterion;
  return model;
}

law_fit line_fit(growth_scale scale) {
  return [scale](const std::vector<weighted_point>& points)
             -> std::optional<fitted_law> {
    const std::optional<line_law> law = fit_line(points, scale);
    if (!law) return std::nullopt;
    const double free = -std::numeric_limits<double>::infinity();
    return fitted_law{
        {law->at_one, law->growth}, {free, free}, 2, [law = *law](double team) {
          return line_value(law, team);
        }};
  };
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
  const std::vector<weighted_point> points =
      weighted(ordered, entry_cost_figure);
  const std::optional<line_law> linear = fit_line(points, growth_scale::linear);
  const std::optional<line_law> logarithmic =
      fit_line(points, growth_scale::logarithmic);
  if (!linear || !logarithmic) return std::nullopt;
  const auto residuals = [&](const line_law& line) {
    return weighted_squared_residuals(
        points, [&](double team) { return line_value(line, team); });
  };
  const double linear_ssr = residuals(*linear);
  const double log_ssr = residuals(*logarithmic);
  const auto p_value = [&](double ssr) {
    return test_fit(chi_square_of(ssr), points.size(), 2).p_value;
  };
  const growth_scale scale =
      log_ssr < linear_ssr ? growth_scale::logarithmic : growth_scale::linear;

  const double ns_per_second_per_term = 1e9 / terms_per_run;
  scaling_model model;
  const std::optional<std::vector<estimate>> figures = fit_with_bootstrap(
      model, ordered, entry_cost_figure, line_fit(scale), samples,
      [&](const std::vector<double>& medians, std::size_t k) {
        return (medians[2 * k] - medians[2 * k + 1]) * ns_per_second_per_term;
      },
      bootstrap);
  if (!figures) return std::nullopt;
  model.config = config;
  model.program = ordered.front()->program;
  model.kind = scaling_law_kind::entry_cost;
  model.scale = scale;
  model.uncontended_ns = (*figures)[0];
  model.growth_ns = (*figures)[1];
  model.weighted_ssr_linear = linear_ssr;
  model.weighted_ssr_log = log_ssr;
  model.fit_p_value_linear = p_value(linear_ssr);
  model.fit_p_value_log = p_value(log_ssr);
  model.criterion = entry_cost_criterion(linear_ssr, log_ssr, scale);
  model.slower_than_serial_everywhere =
      std::all_of(cells.begin(), cells.end(), [&](const cell_summary& cell) {
        return cell.config != config || cell.program != model.program ||
               cell.kernel.count == 0 ||
               (cell.speedup_ci95 && cell.speedup_ci95->high < 1.0);
      });
  return model;
}

// The laws that describe one program in one configuration.
void add_models(const std::vector<cell_summary>& cells,
                const std::string& config, const std::string& program,
                const std::vector<double>& serial,
                const bootstrap_settings& bootstrap,
                std::vector<scaling_model>& models) {
  const std::vector<const cell_summary*> speedups =
      program_cells(cells, config, program, speedup_figure);
  if (speedups.size() >= usl_least_teams &&
      serial.size() >= fewest_values_to_resample &&
      (program == "pi_partial_sums" || rises(speedups))) {
    if (auto model = usl_model(config, program, speedups, serial, bootstrap)) {
      models.push_back(std::move(*model));
    }
  }
  const std::vector<const cell_summary*> costs =
      program_cells(cells, config, program, entry_cost_figure);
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
