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

// What the progress line knows before a run starts: how far the plan has
// come and how long the current round's runs have taken so far.
struct progress_state {
  std::size_t done = 0;        // runs done before this one
  std::size_t planned = 0;     // runs planned so far
  int round = 0;               // 0 when no later round may add runs
  std::size_t round_done = 0;  // runs the current round has done
  double round_seconds = 0.0;  // since the round's first run started
};

// The runs a round does before its pace gives the time left: one run's time
// is one cell's, and the cells differ by the team's size.
inline constexpr std::size_t runs_before_an_estimate = 3;

// The line for the run about to start: "[5/84] pi_serial with 1 thread",
// then, once the round has done runs_before_an_estimate runs, the time left
// at the round's pace ("about 41 s left", "under 1 s left"). With rounds to
// come the round is named and the time is a lower bound, said once it is a
// second or more: "round 2, at least 12 s left".
std::string progress_text(const progress_state& state, const planned_run& next);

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
  // A later round adds runs to the sweep; its pace is its own.
  void plan_more(std::size_t runs) {
    total_runs_ += runs;
    ++round_;
    round_first_run_.reset();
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
  // The round's first run and when it started, set as it starts.
  std::optional<std::size_t> round_first_run_;
  std::chrono::steady_clock::time_point round_started_;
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

}  // namespace pi_compare
