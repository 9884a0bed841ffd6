// The wait for a `pi_compare slurm` job array's tasks to end.
#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "model/sweep.hpp"

namespace pi_compare {

// How the wait for an array ended, and each task's end as the scheduler
// recorded it when the task left squeue (tasks by number; a task whose
// record was gone by then is left unrecorded).
struct array_end {
  int stop_signal = 0;  // the stop signal that cancelled the array, or 0
  // Why the wait gave up (--max-pending) and cancelled the array, or "".
  std::string gave_up;
  std::vector<slurm_task> records;
};

// Waits for a job array's tasks to end: squeue a fraction of a second
// apart, a progress line of tasks pending, running and done, and why tasks
// still pend once they have for a few seconds, said again when the reason
// changes; each task's record is read (scontrol, else sacct) as soon as
// squeue no longer lists it, before the scheduler may purge it. On a stop
// signal, or once tasks have pended max_pending seconds with none running,
// scancel, then the wait for the cancelled tasks to go. The progress goes
// to standard error unless quiet: redrawn on a terminal, else a line each
// time the counts change.
array_end wait_for_array(const std::string& job_id, int tasks,
                         const volatile std::sig_atomic_t* stop, bool quiet,
                         std::optional<double> max_pending);

}  // namespace pi_compare
