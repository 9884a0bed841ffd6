// The job array `pi_compare slurm` submits: its batch script, the sbatch
// options, the check file that proves each node sees the submitting
// machine's files, and, once the tasks have ended, where each one ran and
// what it wrote.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "model/sweep.hpp"
#include "options/options.hpp"

namespace pi_compare {

struct slurm_submission {
  std::string out_dir;  // absolute
  std::string
      control_dir;  // out_dir/.pi_compare-slurm-TOKEN: check, script, claims
  std::vector<std::string> sbatch_args;  // the script's path last
  int tasks = 0;
  bool shared = false;
  bool requeue = false;
  std::string problem;  // why nothing can be submitted, or ""
};

// Creates --out's folder, first of all, so that an export may go into it:
// "" or the problem.
std::string create_out_dir(const std::string& out_dir);

// Creates DIR and the control folder, writes the check file and the batch
// script, and counts the tasks (asking sinfo for the nodes when --tasks is
// not given). A problem leaves nothing behind but DIR.
slurm_submission prepare_submission(const slurm_options& options);

// The script every task runs; pure, for the tests.
std::string batch_script(const std::string& binary, const std::string& out_dir,
                         const std::string& control_dir,
                         const std::string& token,
                         const std::vector<std::string>& task_args,
                         bool shared);

// The sbatch options but the script; nodes_to_exclude is the --exclude
// that keeps several --nodelist nodes to themselves ("" for none).
std::vector<std::string> sbatch_options(const slurm_options& options,
                                        const std::string& out_dir, int tasks,
                                        const std::string& nodes_to_exclude);

// Submits the array: its job ID, or "" with the scheduler's own message in
// problem. A stop signal ends sbatch at once.
std::string submit_array(const slurm_submission& submission,
                         std::string& problem,
                         const volatile std::sig_atomic_t* stop);

// "submitted job array JOB of N tasks; ...": what the user waits for.
std::string submitted_text(const slurm_submission& submission,
                           const std::string& job_id);

// Every task once the array has ended: its record from the scheduler (as
// wait_for_array read it), the nodes its attempts started on, the label it
// took, its file and its log.
std::vector<slurm_task> ended_tasks(const slurm_submission& submission,
                                    const std::string& job_id,
                                    std::vector<slurm_task> tasks);

// The control folder and what is in it.
void remove_control_folder(const slurm_submission& submission);

}  // namespace pi_compare
