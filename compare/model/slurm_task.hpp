// One task of a `pi_compare slurm` job array as the scheduler and the task
// itself left it: where it ran, how it ended, and where its files are.
#pragma once

#include <optional>
#include <string>

namespace pi_compare {

struct slurm_task {
  int index = 0;                 // SLURM_ARRAY_TASK_ID
  std::string node;              // "" when it never started
  std::string state;             // Slurm's JobState: "COMPLETED", "FAILED", ...
  std::string reason;            // Slurm's Reason: "NonZeroExitCode", ...
  bool recorded = false;         // the scheduler still held the task's record
  std::optional<int> exit_code;  // from ExitCode=CODE:SIGNAL
  int signal = 0;
  std::string label;      // NODE, or NODE-taskN where several share a node
  std::string json_path;  // "" when it never started
  std::string log_path;   // its standard output and error
};

}  // namespace pi_compare
