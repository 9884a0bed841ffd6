// The Slurm client commands pi_compare runs (sbatch, squeue, scancel,
// scontrol, sinfo, and sacct where accounting runs), each started directly
// with its output captured, and what their replies mean.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "model/sweep.hpp"

namespace pi_compare {

// "" when every client is on PATH, or the message naming those missing.
std::string missing_slurm_clients();

struct slurm_reply {
  bool ok = false;  // the command exited 0
  std::string out;
  // What it said on standard error, or why it could not run, made
  // printable, one line per line it wrote.
  std::string message;
  // It timed out or a stop signal ended it: it may have done what it was
  // asked all the same.
  bool unanswered = false;
};

// A reply's lines, the empty ones left out.
std::vector<std::string> reply_lines(const std::string& text);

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

// The tasks' ends from `scontrol -o show job JOB`, by task number, for
// tasks 0 to count - 1, then from sacct for those scontrol no longer
// holds, where accounting runs; a task neither holds is left unrecorded.
std::vector<slurm_task> read_task_records(const std::string& job_id, int count);

// The records read from scontrol's one-line-per-task output.
std::vector<slurm_task> parse_task_records(const std::string& text, int count);

// The records read from `sacct -n -P -X -o JobID,State,ExitCode,NodeList`
// (JOB_N|STATE|CODE:SIGNAL|NODE lines) into tasks, for those not recorded.
void parse_accounting_records(const std::string& text,
                              std::vector<slurm_task>& tasks);

}  // namespace pi_compare
