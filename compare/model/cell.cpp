// Grouping a sweep's runs by cell, and comparing two cells' runs.
#include "model/cell.hpp"

namespace pi_compare {
namespace {

std::string run_count(std::size_t count, const char* side) {
  const std::string runs = count == 0   ? "no valid run"
                           : count == 1 ? "1 valid run"
                                        : std::to_string(count) + " valid runs";
  return runs + " in the " + side;
}

// The baseline is looked at first, so when both sides are short only it is named. The last reason
// is reached by elimination, not by looking for a zero.
std::string no_interval_reason(const std::vector<double>& baseline,
                               const std::vector<double>& current) {
  if (baseline.size() < fewest_values_to_resample) {
    return run_count(baseline.size(), "baseline");
  }
  if (current.size() < fewest_values_to_resample) {
    return run_count(current.size(), "new sweep");
  }
  return "a baseline time is zero";
}

}  // namespace

runs_by_cell group_by_cell(const std::vector<run_record>& runs) {
  runs_by_cell cells;
  for (const run_record& run : runs) {
    // The first run of a cell creates its entry, even when that run is a warm-up.
    cell_runs& cell = cells[cell_of(run)];
    cell.config_index = run.plan.config_index;
    cell.all.push_back(&run);
    if (run.plan.warmup) continue;
    // Counted before the validity check, so failed runs add to the count and its seconds but not
    // to the three lists below, which stay in step index by index.
    ++cell.counted;
    cell.counted_seconds += run.child.wall_seconds;
    if (!is_valid_run(run)) continue;
    cell.valid.push_back(&run);
    cell.kernel_times.push_back(run.report->timeofday_seconds);
    cell.process_seconds.push_back(run.child.wall_seconds);
  }
  return cells;
}

cell_comparison compare_runs(const std::vector<double>& baseline,
                             const std::vector<double>& current,
                             const comparison_settings& settings) {
  cell_comparison compared;
  compared.threshold = settings.threshold;
  compared.baseline_runs = baseline.size();
  compared.new_runs = current.size();
  compared.baseline_median = summarize(baseline).median;
  compared.new_median = summarize(current).median;
  // A median of 0 on the old side would divide by zero, so the ratio stays unset. With medians 2.0
  // and 2.2 and an unchanged_ratio of 1.1, the ratio is 2.2 / (2.0 * 1.1) = 1: no change.
  if (!baseline.empty() && !current.empty() && compared.baseline_median > 0.0) {
    compared.ratio = compared.new_median /
                     (compared.baseline_median * settings.unchanged_ratio);
  }
  // The old side as it would run on the machine as it is now, so that the
  // ratio, its interval and its p-value are all of the change beyond that.
  std::vector<double> expected = baseline;
  for (double& value : expected) value *= settings.unchanged_ratio;
  // The new runs go first and the scaled old ones second, to match new / baseline above.
  const std::optional<ratio_estimate> estimate = median_ratio_bootstrap(
      current, expected, settings.bootstrap, settings.threshold,
      settings.log_scatter, settings.log_scatter_freedom);
  if (compared.ratio && estimate) {
    compared.ratio_ci95 = estimate->bounds;
    compared.p_slower = estimate->p_slower;
    compared.detectable = detectable_change(estimate->bounds);
    compared.verdict =
        judge(*compared.ratio, estimate->bounds, settings.threshold);
  } else {
    // The verdict stays inconclusive and p_slower 1, their defaults, though the ratio may be set.
    compared.reason = no_interval_reason(baseline, current);
  }
  return compared;
}

}  // namespace pi_compare
