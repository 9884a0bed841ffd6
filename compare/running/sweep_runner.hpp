// Runs a sweep's plan in order until it is done, a stop signal arrives or a
// run cannot be started, keeping every run that ended by itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "progress.hpp"
#include "sweep.hpp"

namespace pi_compare {

struct sweep_outcome {
  std::vector<run_record> runs;  // the runs that ended by themselves
  std::size_t planned_runs = 0;
  int interruption_signal = 0;  // the signal that stopped the sweep, or 0
  // What stopped pi_compare short of the plan or the end (a run that could
  // not be started, an internal failure), or "".
  std::string error;

  [[nodiscard]] bool interrupted() const { return interruption_signal != 0; }
  // Whether a later round may still run.
  [[nodiscard]] bool stopped() const { return interrupted() || !error.empty(); }
};

// Runs the plan after the runs already in outcome (a later round of the
// same sweep numbers its runs on), each with the settings of its
// configuration. The interrupt of settings, when set, is looked at before
// every run and passed to it; the run it cuts short is dropped, since its
// figures mean nothing.
void run_sweep(const std::vector<planned_run>& plan,
               const std::vector<run_settings>& settings,
               progress_line& progress, sweep_outcome& outcome);

}  // namespace pi_compare
