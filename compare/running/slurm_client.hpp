// The Slurm client commands pi_compare runs (sbatch, squeue, scancel,
// scontrol, sinfo), each started directly with its output captured, and
// what their replies mean.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "model/slurm_task.hpp"

namespace pi_compare {

// "" when every client is on PATH, or the message naming those missing.
std::string missing_slurm_clients();

struct slurm_reply {
  bool ok = false;  // the command exited 0
  std::string out;
  // What it said on standard error, or why it could not run, made
  // printable, one line per line it wrote.
  std::string message;
};

// One client command (found on PATH) with args. It ends early, not ok, when
// interrupt rises.
slurm_reply run_slurm(const std::string& command,
                      const std::vector<std::string>& args,
                      const volatile std::sig_atomic_t* interrupt = nullptr);

// The nodes of a partition ("" for the default one) that take jobs now,
// each once; of the nodelist's only when one is given.
std::vector<std::string> ready_nodes(const std::string& partition,
                                     const std::string& nodelist);

// Every node of a partition ("" for the default one), whatever its state.
std::vector<std::string> partition_nodes(const std::string& partition);

// A Slurm host list ("node[1-3],gpu1") as names; empty when scontrol
// refuses it.
std::vector<std::string> expand_host_list(const std::string& list);

// What squeue lists of the array: its tasks waiting and under way. Once none
// is listed (squeue prints nothing, or no longer knows the job), every task
// has ended.
struct array_counts {
  int pending = 0;
  int running = 0;
  std::string problem;  // squeue failed otherwise: its message
};
array_counts poll_array(const std::string& job_id,
                        const volatile std::sig_atomic_t* interrupt);

// The tasks' ends from `scontrol -o show job JOB`, by task number, for
// tasks 0 to count - 1; a task the scheduler no longer holds is left
// unrecorded.
std::vector<slurm_task> read_task_records(const std::string& job_id, int count);

// The records read from scontrol's one-line-per-task output.
std::vector<slurm_task> parse_task_records(const std::string& text, int count);

}  // namespace pi_compare
