// Waiting for a job array's tasks to end: squeue a fraction of a second
// apart, a progress line of tasks pending, running and done, and on a stop
// signal scancel, then the wait for the cancelled tasks to go.
#pragma once

#include <csignal>
#include <string>

namespace pi_compare {

// The stop signal that cancelled the array, or 0 when its tasks ended by
// themselves. The progress goes to standard error unless quiet: redrawn on
// a terminal, else a line each time the counts change.
int wait_for_array(const std::string& job_id, int tasks,
                   const volatile std::sig_atomic_t* stop, bool quiet);

}  // namespace pi_compare
