// A `pi_compare slurm` array's tasks turned into one report: the file of
// every task that ended well, merged as `pi_compare report --reference`
// merges them, and one line for every task that did not.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"
#include "model/sweep.hpp"

namespace pi_compare {

struct slurm_merge {
  bool any = false;       // some task's file was merged into results
  sweep_results results;  // the first merged task's node the reference
  // One line per failed task (node, why, its log), and one naming the
  // tasks a stop signal cancelled.
  std::vector<std::string> problems;
  bool failed = false;  // a task failed by itself
};

// stop_signal: the signal that cancelled the array, or 0; gave_up: the
// array was cancelled after --max-pending, which is a failure.
slurm_merge merge_tasks(const std::vector<slurm_task>& tasks, double threshold,
                        int stop_signal, bool gave_up = false);

// The exit status: the stop signal's, then 1 for a failed task (or no task
// to show), else the report's own.
int slurm_status(const slurm_merge& merged, int stop_signal, int report_status);

}  // namespace pi_compare
