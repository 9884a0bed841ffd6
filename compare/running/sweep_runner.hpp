// Runs a sweep's plan in order until it is done, a stop signal arrives or a
// run cannot be started, keeping every run that ended by itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/sweep.hpp"
#include "running/progress.hpp"

namespace pi_compare {

// Whether a planned run may still start; a run it holds back is no longer
// planned.
using start_gate = std::function<bool(const planned_run&)>;

// Runs the plan after the runs already in outcome (a later round of the
// same sweep numbers its runs on), each with the settings of its
// configuration. The interrupt of settings, when set, is looked at before
// every run and passed to it; the run it cuts short is dropped, since its
// figures mean nothing. With a gate, a run it holds back is skipped.
void run_sweep(const std::vector<planned_run>& plan,
               const std::vector<run_settings>& settings,
               progress_line& progress, sweep_outcome& outcome,
               const start_gate& may_start = nullptr);

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace pi_compare
