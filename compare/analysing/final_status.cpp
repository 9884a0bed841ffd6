// Deciding the exit status from the results.
#include "analysing/final_status.hpp"

#include <fmt/format.h>

#include "base/exit_status.hpp"
#include "base/printable_text.hpp"

namespace pi_compare {

final_verdict final_status(const sweep_results& results, bool all_written) {
  final_verdict verdict;
  const std::vector<violation>& violations = results.violations;
  // Comes before the early returns, so the violations are counted in the messages even when a
  // signal decides the status.
  if (!violations.empty()) {
    verdict.messages.push_back(fmt::format(
        "{} violation{} in {} runs", violations.size(),
        violations.size() == 1 ? "" : "s", results.outcome.runs.size()));
  }
  if (results.outcome.interrupted()) {
    // Signal 2, for example, gives 128 + 2 = 130.
    verdict.status = exit_signal_base + results.outcome.interruption_signal;
    return verdict;
  }
  // Returns before the baselines are looked at, so a failed sweep names no slower one.
  if (!all_written || !results.outcome.error.empty() || !violations.empty()) {
    verdict.status = exit_failed;
    return verdict;
  }
  // Goes on after the first slower report, so that each gets its own message.
  for (const baseline_report& report : results.baselines) {
    if (!report.comparison.any_slower()) continue;
    verdict.messages.push_back(
        fmt::format("'{}' is slower than the baseline {}",
                    printable(report.current_label), printable(report.file)));
    verdict.status = exit_slower;
  }
  return verdict;
}

}  // namespace pi_compare
