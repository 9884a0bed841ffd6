// Runs a sweep's plan in order until it is done, a stop signal arrives or a
// run cannot be started, keeping every run that ended by itself with what
// the critical-entry counter wrote, and the one line it keeps up to date on
// a terminal: which run is going and how long the rest will take, as far as
// it is known.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/sweep.hpp"

namespace pi_compare {

class progress_line {
 public:
  // Draws nothing unless shown (standard error is a terminal, no --quiet).
  // With rounds to come (--precision, --until-decided), the time left is only a
  // lower bound until the last round, and the line says so. The line never
  // takes more columns than the terminal has, as it has them when each line is
  // drawn (SIGWINCH), so it never wraps.
  progress_line(bool shown, std::size_t total_runs, bool rounds = false)
      : shown_(shown), total_runs_(total_runs), rounds_(rounds) {}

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
  std::chrono::steady_clock::time_point started_ =
      std::chrono::steady_clock::now();
};

// Whether a planned run may still start; a run it holds back is no longer
// planned.
using start_gate = std::function<bool(const planned_run&)>;

// Runs the plan after the runs already in outcome (a later round of the
// same sweep numbers its runs on), each with the settings of its
// configuration: its program started with its team, its output read back
// as a report. The interrupt of settings, when set, is looked at before
// every run and passed to it; the run it cuts short is dropped, since its
// figures mean nothing. With a gate, a run it holds back is skipped.
void run_sweep(const std::vector<planned_run>& plan,
               const std::vector<run_settings>& settings,
               progress_line& progress, sweep_outcome& outcome,
               const start_gate& may_start = nullptr);

// The count in what the counter wrote ("critical entries: N\n"), or
// nullopt for anything else (no file: the runtime loaded no tool).
std::optional<std::int64_t> read_count(const std::string& text);

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace pi_compare
