// The one line a sweep keeps up to date on a terminal: which run is going
// and how long the rest will take, as far as it is known.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "model/sweep.hpp"

namespace pi_compare {

class progress_line {
 public:
  // Draws nothing unless shown (standard error is a terminal, no --quiet).
  // With rounds to come (--precision, --until-decided), the time left is only a
  // lower bound until the last round, and the line says so. The line never
  // takes more columns than the terminal has, as it has them when each line is
  // drawn (SIGWINCH), so it never wraps.
  progress_line(bool shown, std::size_t total_runs, bool rounds = false);

  // Before run `done` (0-based) of the plan starts.
  void show(std::size_t done, const planned_run& next);
  // A later round adds runs to the sweep.
  void plan_more(std::size_t runs) {
    total_runs_ += runs;
    ++round_;
  }
  // A planned run is held back.
  void plan_fewer(std::size_t runs) {
    total_runs_ -= std::min(runs, total_runs_);
  }
  // Takes the line off the screen again.
  void clear() const;

 private:
  bool shown_;
  std::size_t total_runs_;
  bool rounds_;
  int round_ = 1;
  std::size_t columns_ = 0;  // 0 until the terminal is asked
  std::chrono::steady_clock::time_point started_;
};

}  // namespace pi_compare
