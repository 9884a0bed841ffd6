// Runs a sweep's plan in order until it is done, a stop signal arrives or a
// run cannot be started, keeping every run that ended by itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "model/sweep.hpp"
#include "running/progress.hpp"

namespace pi_compare {

// Runs the plan after the runs already in outcome (a later round of the
// same sweep numbers its runs on), each with the settings of its
// configuration. The interrupt of settings, when set, is looked at before
// every run and passed to it; the run it cuts short is dropped, since its
// figures mean nothing.
void run_sweep(const std::vector<planned_run>& plan,
               const std::vector<run_settings>& settings,
               progress_line& progress, sweep_outcome& outcome);

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace pi_compare
