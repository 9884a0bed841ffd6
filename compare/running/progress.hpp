// The one line a sweep keeps up to date on a terminal: which run is going
// and about how long the rest will take.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "model/sweep.hpp"

namespace pi_compare {

class progress_line {
 public:
  // Draws nothing unless shown (standard error is a terminal, no --quiet).
  progress_line(bool shown, std::size_t total_runs);

  // Before run `done` (0-based) of the plan starts.
  void show(std::size_t done, const planned_run& next);
  // A later round adds runs to the sweep.
  void plan_more(std::size_t runs) { total_runs_ += runs; }
  // A planned run is held back.
  void plan_fewer(std::size_t runs) {
    total_runs_ -= std::min(runs, total_runs_);
  }
  // Takes the line off the screen again.
  void clear() const;

 private:
  bool shown_;
  std::size_t total_runs_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace pi_compare
