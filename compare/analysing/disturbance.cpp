// Finding a cell's disturbed runs.
#include "analysing/disturbance.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "stats/statistics.hpp"

namespace pi_compare {
namespace {

// For counts 0, 0, 1 and 30 the median is 0.5 and the limit 2 * 0.5 + 10 = 11, so only the 30
// exceeds it.
double threshold(const std::vector<double>& counts) {
  return 2.0 * summarize(counts).median +
         static_cast<double>(disturbance_margin);
}

double range_of(const std::vector<double>& values) {
  // The iterators from minmax_element must not be dereferenced for an empty range.
  if (values.empty()) return 0.0;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  return *high - *low;
}

}  // namespace

void mark_disturbed(cell_summary& cell,
                    const std::vector<const run_record*>& runs) {
  if (runs.empty()) return;
  std::vector<double> switches;
  std::vector<double> migrations;
  for (const run_record* run : runs) {
    switches.push_back(static_cast<double>(run->child.involuntary_switches));
    if (run->child.cpu_migrations) {
      migrations.push_back(static_cast<double>(*run->child.cpu_migrations));
    }
  }
  const double switch_limit = threshold(switches);
  // Migrations count only when every run has them. This also makes the dereference in the loop
  // below valid, as it is reached only with a limit.
  const std::optional<double> migration_limit =
      migrations.size() == runs.size()
          ? std::optional<double>(threshold(migrations))
          : std::nullopt;
  std::vector<double> quiet_times;
  for (const run_record* run : runs) {
    const bool disturbed =
        static_cast<double>(run->child.involuntary_switches) > switch_limit ||
        (migration_limit &&
         static_cast<double>(*run->child.cpu_migrations) > *migration_limit);
    if (disturbed) {
      cell.disturbed_runs.push_back(run->order);
    } else {
      // Needs a report in every run that is passed in.
      quiet_times.push_back(run->report->timeofday_seconds);
    }
  }
  const double whole = range_of(cell.kernel_times);
  // At least two quiet runs are required, since one alone has range 0 and would explain any
  // spread. Times 1.00, 1.02 and a disturbed 1.50 give 0.02 against half of 0.50, so the
  // disturbance explains it.
  cell.disturbance_explains_spread = !cell.disturbed_runs.empty() &&
                                     quiet_times.size() >= 2 && whole > 0.0 &&
                                     range_of(quiet_times) <= 0.5 * whole;
}

}  // namespace pi_compare
