// The sweep's loop: one run after another, stopping early but in order.
#include "sweep_runner.hpp"

#include <exception>
#include <utility>

namespace pi_compare {
namespace {

int raised(const run_settings& settings) {
  return settings.interrupt != nullptr ? *settings.interrupt : 0;
}

}  // namespace

sweep_outcome run_sweep(const std::vector<planned_run>& plan,
                        const run_settings& settings, progress_line& progress) {
  sweep_outcome outcome;
  outcome.planned_runs = plan.size();
  outcome.runs.reserve(plan.size());
  for (std::size_t k = 0; k < plan.size(); ++k) {
    outcome.interruption_signal = raised(settings);
    if (outcome.interrupted()) break;
    progress.show(k, plan[k]);
    try {
      run_record record = execute(plan[k], settings, static_cast<int>(k));
      if (record.child.interrupted) {
        outcome.interruption_signal = raised(settings);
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
  return outcome;
}

}  // namespace pi_compare
