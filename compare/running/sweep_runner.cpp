// The sweep's loop: one run after another, stopping early but in order.
#include "running/sweep_runner.hpp"

#include "running/execute_run.hpp"

#include <exception>
#include <utility>

namespace pi_compare {
namespace {

int raised(const run_settings& settings) {
  return settings.interrupt != nullptr ? *settings.interrupt : 0;
}

}  // namespace

void run_sweep(const std::vector<planned_run>& plan,
               const std::vector<run_settings>& settings,
               progress_line& progress, sweep_outcome& outcome) {
  const std::size_t done_before = outcome.runs.size();
  outcome.planned_runs += plan.size();
  outcome.runs.reserve(done_before + plan.size());
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const run_settings& own = settings.at(plan[k].configuration);
    outcome.interruption_signal = raised(own);
    if (outcome.interrupted()) break;
    progress.show(done_before + k, plan[k]);
    try {
      run_record record =
          execute(plan[k], own, static_cast<int>(done_before + k));
      if (record.child.interrupted) {
        outcome.interruption_signal = raised(own);
        break;
      }
      outcome.runs.push_back(std::move(record));
    } catch (const std::exception& error) {
      // Descriptors or processes run out for every later run alike.
      outcome.error = error.what();
      break;
    }
  }
  progress.clear();
}

}  // namespace pi_compare
