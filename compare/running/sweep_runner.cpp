// The sweep's loop: one run after another, stopping early but in order.
#include "running/sweep_runner.hpp"

#include <exception>
#include <utility>

#include "base/stop_signals.hpp"
#include "running/execute_run.hpp"

namespace pi_compare {

void run_sweep(const std::vector<planned_run>& plan,
               const std::vector<run_settings>& settings,
               progress_line& progress, sweep_outcome& outcome,
               const start_gate& may_start) {
  outcome.planned_runs += plan.size();
  outcome.runs.reserve(outcome.runs.size() + plan.size());
  for (const planned_run& next : plan) {
    const run_settings& own = settings.at(next.config_index);
    outcome.interruption_signal = raised_signal(own.interrupt);
    if (outcome.interrupted()) break;
    if (may_start && !may_start(next)) {
      --outcome.planned_runs;
      progress.plan_fewer(1);
      continue;
    }
    const std::size_t done = outcome.runs.size();
    progress.show(done, next);
    try {
      run_record record = execute(next, own, static_cast<int>(done));
      if (record.child.interrupted) {
        outcome.interruption_signal = raised_signal(own.interrupt);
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
