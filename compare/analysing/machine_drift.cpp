// Estimating the shift every cell shares, from the median of the cells'
// log ratios: a few cells that really changed move it little.
#include "analysing/machine_drift.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "stats/intervals.hpp"

namespace pi_compare {
namespace {

double median_of(std::vector<double> values) {
  return summarize(std::move(values)).median;
}

// Whether enough runs on both sides for each cell's median to be resampled.
bool resamplable(const std::vector<double>& old_times,
                 const std::vector<double>& new_times) {
  return old_times.size() >= fewest_values_to_resample &&
         new_times.size() >= fewest_values_to_resample &&
         std::all_of(old_times.begin(), old_times.end(),
                     [](double t) { return t > 0.0; }) &&
         std::all_of(new_times.begin(), new_times.end(),
                     [](double t) { return t > 0.0; });
}

// The median of |Z| over a standard normal Z, which the residuals that
// their own spreads explain reach with no scatter.
constexpr double normal_median_absolute = 0.6744897501960817;

// The standard deviation, beyond each cell's own (own_sds), at which the
// cells' residual log ratios look like draws of their spreads: the least
// scatter at which the median residual in units of its spread falls to a
// normal's. Robust, as the median is: cells that really changed, up to
// nearly half of them, move it little.
double scatter_beyond(const std::vector<double>& residuals,
                      const std::vector<double>& own_sds) {
  const auto median_standardized = [&](double scatter) {
    std::vector<double> standardized;
    for (std::size_t k = 0; k < residuals.size(); ++k) {
      const double spread = std::hypot(own_sds[k], scatter);
      standardized.push_back(spread > 0.0 ? std::fabs(residuals[k]) / spread
                             : residuals[k] == 0.0
                                 ? 0.0
                                 : std::numeric_limits<double>::infinity());
    }
    return median_of(std::move(standardized));
  };
  if (median_standardized(0.0) <= normal_median_absolute) return 0.0;
  double low = 0.0;
  double high = 1.0;
  for (const double r : residuals) {
    high = std::fmax(high, 2.0 * std::fabs(r) / normal_median_absolute);
  }
  for (int step = 0; step < 60; ++step) {
    const double middle = 0.5 * (low + high);
    (median_standardized(middle) <= normal_median_absolute ? high : low) =
        middle;
  }
  return high;
}

// How far the chosen cells' log ratios scatter beyond their runs' own
// spread, each cell's from the same resamples as its interval would be.
double cell_scatter_of(const std::vector<std::size_t>& chosen,
                       const std::vector<double>& log_ratios,
                       const std::vector<std::vector<double>>& samples,
                       const bootstrap_settings& bootstrap) {
  std::vector<std::vector<double>> pairs;
  std::vector<double> logs;
  for (const std::size_t k : chosen) {
    pairs.push_back(samples[2 * k]);
    pairs.push_back(samples[2 * k + 1]);
    logs.push_back(log_ratios[k]);
  }
  const std::size_t count = chosen.size();
  // A spread wants fewer resamples than the tails of an interval do.
  bootstrap_settings spread_bootstrap = bootstrap;
  spread_bootstrap.resamples = std::min<std::size_t>(bootstrap.resamples, 500);
  const std::vector<std::optional<interval>> bounds =
      bootstrap_median_statistics(
          pairs, count,
          [count](const std::vector<double>& medians,
                  std::vector<double>& outputs) {
            for (std::size_t k = 0; k < count; ++k) {
              outputs[k] = std::log(medians[2 * k + 1] / medians[2 * k]);
            }
          },
          spread_bootstrap);
  const double center = median_of(logs);
  std::vector<double> residuals;
  std::vector<double> own_sds;
  for (std::size_t k = 0; k < count; ++k) {
    if (!bounds[k]) continue;
    residuals.push_back(logs[k] - center);
    // A 95 % interval spans about 2 x 1.96 standard deviations.
    own_sds.push_back((bounds[k]->high - bounds[k]->low) / 3.92);
  }
  if (residuals.size() < fewest_cells_for_drift) return 0.0;
  return scatter_beyond(residuals, own_sds);
}

// Each program's cells in keys, from which its own shift is taken.
std::map<std::string, double> program_shifts(
    const std::vector<cell_key>& keys, const std::vector<double>& log_ratios,
    const std::set<build_file>& identical) {
  std::map<std::string, std::vector<double>> by_program;
  std::set<std::string> other_files;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (identical.count({keys[k].config, keys[k].program}) == 0) {
      other_files.insert(keys[k].program);
    }
    by_program[keys[k].program].push_back(log_ratios[k]);
  }
  std::map<std::string, double> shifts;
  for (const auto& [program, logs] : by_program) {
    if (other_files.count(program) > 0) continue;
    shifts.emplace(program, std::exp(median_of(logs)));
  }
  return shifts;
}

}  // namespace

std::optional<machine_drift> estimate_drift(
    const cell_samples& baseline, const cell_samples& current,
    const std::set<build_file>& identical,
    const comparison_settings& settings) {
  std::vector<cell_key> keys;
  std::vector<double> log_ratios;
  std::vector<std::vector<double>> samples;  // old, new, old, new, ...
  for (const auto& [key, old_times] : baseline) {
    const auto found = current.find(key);
    if (found == current.end() || !resamplable(old_times, found->second)) {
      continue;
    }
    keys.push_back(key);
    log_ratios.push_back(
        std::log(median_of(found->second) / median_of(old_times)));
    samples.push_back(old_times);
    samples.push_back(found->second);
  }
  if (keys.empty()) return std::nullopt;

  machine_drift drift;
  drift.identical_programs = program_shifts(keys, log_ratios, identical);
  // Only the machine can have moved a file that is the same on both sides.
  std::vector<std::size_t> basis;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (identical.count({keys[k].config, keys[k].program}) > 0) {
      basis.push_back(k);
    }
  }
  drift.from_identical_files = !basis.empty();
  if (basis.empty() && keys.size() < fewest_cells_for_drift) {
    return std::nullopt;
  }
  if (basis.empty()) {
    for (std::size_t k = 0; k < keys.size(); ++k) basis.push_back(k);
  }
  std::vector<double> chosen;
  std::vector<std::vector<double>> basis_samples;
  for (const std::size_t k : basis) {
    chosen.push_back(log_ratios[k]);
    basis_samples.push_back(samples[2 * k]);
    basis_samples.push_back(samples[2 * k + 1]);
  }
  drift.cells = basis.size();
  drift.shift = std::exp(median_of(chosen));
  // The scatter wants a few cells: the same files' where they are enough,
  // else every cell in common.
  std::vector<std::size_t> scattered = basis;
  if (scattered.size() < fewest_cells_for_drift) {
    scattered.clear();
    for (std::size_t k = 0; k < keys.size(); ++k) scattered.push_back(k);
  }
  if (scattered.size() >= fewest_cells_for_drift) {
    drift.cell_scatter =
        cell_scatter_of(scattered, log_ratios, samples, settings.bootstrap);
    // A spread from a median is as sure as a standard deviation of about
    // 37 % as many cells (its efficiency on normal draws).
    drift.cell_scatter_freedom = std::max<std::size_t>(
        1, static_cast<std::size_t>(
               std::lround(0.37 * static_cast<double>(scattered.size() - 1))));
  }
  // The interval is said only beside a shift beyond the threshold, and
  // costs as much as every cell's own: a sweep within it goes without.
  if (!shift_beyond(drift.shift, settings.threshold)) return drift;

  // The cells are drawn again too, so that the interval knows how much the
  // cells disagree, not only how noisy each one is. The draw is by modulo
  // on the fixed engine, the same on every library; its bias is nothing
  // beside the bootstrap's own over a handful of cells.
  std::mt19937_64 cell_draw(settings.bootstrap.seed ^ 0xd1f7a3c5U);
  const std::size_t count = basis.size();
  std::vector<double> resampled_logs(count);
  const auto statistic = [&](const std::vector<double>& medians,
                             std::vector<double>& outputs) {
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t cell = cell_draw() % count;
      resampled_logs[k] = std::log(medians[2 * cell + 1] / medians[2 * cell]);
    }
    outputs[0] = median_of(resampled_logs);
  };
  const std::vector<std::optional<interval>> bounds =
      bootstrap_median_statistics(basis_samples, 1, statistic,
                                  settings.bootstrap);
  if (bounds.front()) {
    drift.ci95 =
        interval{std::exp(bounds.front()->low), std::exp(bounds.front()->high)};
  }
  drift.corrected = settings.correct_drift;
  if (!settings.correct_drift) drift.not_corrected = "not corrected for";
  return drift;
}

}  // namespace pi_compare
