// Laying out a `pi_compare slurm` job array and reading back how its tasks
// ended.
#include "running/slurm_job.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <system_error>

#include "base/output_files.hpp"
#include "base/printable_text.hpp"
#include "base/program_path.hpp"
#include "model/output_request.hpp"
#include "running/slurm_client.hpp"

namespace pi_compare {
namespace {

namespace fs = std::filesystem;

// Sixteen hex digits, padded with zeros: the first draw fills the upper 32 bits, the second the
// lower. The fixed, plain alphabet suits both a folder name and a shell word.
std::string random_token() {
  std::random_device device;
  const std::uint64_t high = device();
  return fmt::format("{:016x}", (high << 32U) ^ device());
}

// The first line without its newline, or "" when the file is missing or cannot be read.
// ended_tasks relies on that: a claim nobody made equals no task number.
std::string read_small_file(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  std::getline(file, text);
  return text;
}

// Several --nodelist nodes: sbatch's own --nodelist would give every task
// all of them, so the partition's other nodes are excluded instead. "" when
// there is nothing to exclude or the list is for sbatch to judge.
std::string exclusion_for(const slurm_options& options) {
  if (options.nodelist.empty()) return {};
  const std::vector<std::string> listed = expand_host_list(options.nodelist);
  // A single node can go to sbatch's own --nodelist, and a list scontrol refused expands to
  // nothing: either way "" makes sbatch_options pass the user's list on unchanged.
  if (listed.size() <= 1) return {};
  // Starts from the whole partition and strikes out what was listed: with nodes a, b, c and d and
  // a list of a and c, the result is "b,d".
  std::vector<std::string> others = partition_nodes(options.partition);
  for (const std::string& node : listed) {
    const auto found = std::find(others.begin(), others.end(), node);
    if (found == others.end()) return {};  // sbatch names the stranger
    others.erase(found);
  }
  return fmt::format("{}", fmt::join(others, ","));
}

// Returns "" with token and folder both set, or the problem. The token names the folder and later
// fills the check file, so the two outputs belong together.
std::string make_control_folder(const std::string& out_dir, std::string& token,
                                std::string& folder) {
  if (std::string problem = create_out_dir(out_dir); !problem.empty()) {
    return problem;
  }
  std::error_code error;
  for (int attempt = 0; attempt < 8; ++attempt) {
    token = random_token();
    folder = fmt::format("{}/.pi_compare-slurm-{}", out_dir, token);
    // create_directory returns false without an error when the folder already exists, so that case
    // draws another token, up to eight times. Success means this call made the folder, and no
    // other submission's files are in it.
    if (fs::create_directory(folder, error)) return {};
    if (error) {
      return fmt::format("--out {}: cannot write into the folder: {}",
                         printable(out_dir), error.message());
    }
  }
  return "--out " + printable(out_dir) + ": no fresh name for the check folder";
}

// A word for /bin/sh: the text in single quotes.
std::string shell_word(const std::string& text) {
  std::string word = "'";
  for (const char c : text) {
    // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote added
    // and the word reopened: it's becomes 'it'\''s'.
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

}  // namespace

std::string create_out_dir(const std::string& out_dir) {
  std::error_code error;
  // A folder that already exists is no error here; the call just returns false, so its result is
  // ignored and the error code and the directory test decide.
  fs::create_directories(out_dir, error);
  if (error || !fs::is_directory(out_dir)) {
    return fmt::format("--out {}: cannot create the folder: {}",
                       printable(out_dir),
                       error ? error.message() : "it is not a folder");
  }
  return {};
}

std::string batch_script(const std::string& binary, const std::string& out_dir,
                         const std::string& control_dir,
                         const std::string& token,
                         const std::vector<std::string>& task_args,
                         bool shared) {
  std::string sweep;
  // Each argument brings its own leading space, because the script puts the sweep straight after
  // --quiet; without arguments nothing is added.
  for (const std::string& arg : task_args) sweep += " " + shell_word(arg);
  // Tasks that share a node at once each carry their number; a task that
  // holds its node claims the node's name, and a later task on the same
  // node (more tasks than nodes) takes its number.
  const std::string claim =
      shared ? ""
             : "(set -C && echo \"$SLURM_ARRAY_TASK_ID\" >\"$control/"
               "$SLURMD_NODENAME.node\") 2>/dev/null && "
               "label=$SLURMD_NODENAME\n";
  // The paths and the token are filled in now, already quoted, while the $ variables are left for
  // the node's shell; doubled braces come out as single ones. The claim's set -C runs in a
  // subshell, so noclobber ends with it: of tasks 0 and 3 on node n1, the first to create n1.node
  // is labelled n1 and the other keeps n1-task3. The final exec replaces the shell, so Slurm
  // records the sweep's own exit status as the task's.
  return fmt::format(
      R"script(#!/bin/sh
# One task of `pi_compare slurm`: checks that this node sees the files the
# submitting machine wrote, then runs the sweep on the CPUs it was given.
dir={dir}
control={control}
binary={binary}
if [ "$(cat "$control/check" 2>/dev/null)" != {token} ]; then
  echo "pi_compare slurm: $SLURMD_NODENAME does not see $control/check as the submitting machine wrote it: is $dir on a file system the nodes share?" >&2
  exit 2
fi
# Each attempt of a requeued task names its node, and writes a log of its
# own from the second on.
echo "$SLURMD_NODENAME" >>"$control/task$SLURM_ARRAY_TASK_ID.attempts"
# Others may write into $dir and the job's number is no secret: whatever
# already stands under the log's name, a link above all, is refused, and
# noclobber makes the shell create the file itself or fail.
if [ "${{SLURM_RESTART_COUNT:-0}}" -gt 0 ]; then
  log="$dir/slurm-${{SLURM_ARRAY_JOB_ID}}_$SLURM_ARRAY_TASK_ID.attempt$((SLURM_RESTART_COUNT + 1)).log"
  if [ -e "$log" ] || [ -L "$log" ] || ! {{ set -C && command exec >"$log"; }} 2>/dev/null; then
    echo "pi_compare slurm: something already stands where attempt $((SLURM_RESTART_COUNT + 1)) of task $SLURM_ARRAY_TASK_ID writes its log, $log: it is neither followed nor written into" >&2
    exit 2
  fi
  set +C
  exec 2>&1
fi
if [ ! -x "$binary" ]; then
  echo "pi_compare slurm: $SLURMD_NODENAME cannot run $binary" >&2
  exit 2
fi
label=$SLURMD_NODENAME-task$SLURM_ARRAY_TASK_ID
{claim}# Others may write into $dir: a link or a FIFO under the task's name is
# refused, never followed or written into.
export {picked}=1
echo "pi_compare slurm: task $SLURM_ARRAY_TASK_ID on $SLURMD_NODENAME with $SLURM_CPUS_ON_NODE CPUs writes $dir/$label.json"
exec "$binary" --label "$label" --json "$dir/$label.json" --quiet{sweep}
)script",
      fmt::arg("dir", shell_word(out_dir)),
      fmt::arg("control", shell_word(control_dir)),
      fmt::arg("binary", shell_word(binary)),
      fmt::arg("token", shell_word(token)), fmt::arg("claim", claim),
      fmt::arg("picked", picked_names_variable), fmt::arg("sweep", sweep));
}

std::vector<std::string> sbatch_options(const slurm_options& options,
                                        const std::string& out_dir, int tasks,
                                        const std::string& nodes_to_exclude) {
  // Array indexes start at 0, so 4 tasks give --array=0-3, and tasks must be at least 1.
  // --parsable reduces sbatch's reply to the job ID that submit_array cuts out. In the log's name
  // %A is the array's job ID and %a the task's index; ended_tasks builds the same name, so change
  // both together.
  std::vector<std::string> args = {
      "--parsable", fmt::format("--array=0-{}", tasks - 1),
      "--job-name=pi_compare", "--nodes=1",
      "--output=" + out_dir + "/slurm-%A_%a.log",
      // A requeued attempt would otherwise
      // empty the first one's log.
      "--open-mode=append", options.requeue ? "--requeue" : "--no-requeue"};
  // A sharing task asks for as many CPUs as its largest team needs, leaving the rest of the node
  // to others; otherwise the node is taken whole and no CPU count is needed.
  if (options.shared) {
    args.emplace_back("--ntasks=1");
    args.push_back(fmt::format("--cpus-per-task={}", largest_team_of(options)));
  } else {
    args.emplace_back("--exclusive");
  }
  if (!options.partition.empty()) {
    args.push_back("--partition=" + options.partition);
  }
  // The exclusion stands in for the node list, so the two are not passed together: --nodelist
  // beside it would again ask for the listed nodes for each task.
  if (!nodes_to_exclude.empty()) {
    args.push_back("--exclude=" + nodes_to_exclude);
  } else if (!options.nodelist.empty()) {
    args.push_back("--nodelist=" + options.nodelist);
  }
  if (!options.account.empty()) args.push_back("--account=" + options.account);
  if (!options.time_limit.empty()) {
    args.push_back("--time=" + options.time_limit);
  }
  return args;
}

// Checks what can fail without touching the disk first, then makes the folders, counts the tasks,
// writes the files and builds the arguments. Callers must look at problem before using the rest,
// since an early return leaves later fields at their defaults.
slurm_submission prepare_submission(const slurm_options& options) {
  slurm_submission submission;
  submission.shared = options.shared;
  submission.requeue = options.requeue;
  const std::string binary = own_executable();
  if (binary.empty()) {
    submission.problem = "slurm: the system does not say where pi_compare is";
    return submission;
  }
  std::error_code error;
  // The script and the logs are opened on other machines, where a relative path could mean another
  // folder.
  submission.out_dir =
      fs::absolute(options.out_dir, error).lexically_normal().string();
  // Normalising keeps a trailing slash, so /data/out/ is cut to /data/out before names are
  // appended to it; the size test leaves a bare / alone.
  while (submission.out_dir.size() > 1 && submission.out_dir.back() == '/') {
    submission.out_dir.pop_back();
  }
  if (submission.out_dir.find('%') != std::string::npos) {
    submission.problem = "--out " + printable(options.out_dir) +
                         ": sbatch reads % in a log's path as a pattern; "
                         "choose a folder without %";
    return submission;
  }
  std::string token;
  submission.problem =
      make_control_folder(submission.out_dir, token, submission.control_dir);
  if (!submission.problem.empty()) return submission;

  // An unset count and an explicit 0 are treated alike: both ask for the ready nodes.
  submission.tasks = options.tasks.value_or(0);
  if (submission.tasks == 0) {
    // No node ready (or an unknown partition): one task, for the scheduler
    // to queue or refuse in its own words.
    submission.tasks = std::max<int>(
        1, static_cast<int>(
               ready_nodes(options.partition, options.nodelist).size()));
  }
  const std::string script_path = submission.control_dir + "/task.sh";
  // Both files carry the same token. The check file ends in a newline, which the script's $(cat
  // ...) strips, so the comparison there still matches.
  for (const auto& [path, text] :
       {std::pair{submission.control_dir + "/check", token + "\n"},
        std::pair{
            script_path,
            batch_script(binary, submission.out_dir, submission.control_dir,
                         token, options.task_args, options.shared)}}) {
    if (const std::string problem = write_whole_file(path, text);
        !problem.empty()) {
      submission.problem =
          fmt::format("--out {}: cannot write {}: {}",
                      printable(options.out_dir), printable(path), problem);
      remove_control_folder(submission);
      return submission;
    }
  }
  submission.sbatch_args = sbatch_options(
      options, submission.out_dir, submission.tasks, exclusion_for(options));
  // The script goes last because sbatch takes whatever follows it as the script's own arguments.
  submission.sbatch_args.push_back(script_path);
  return submission;
}

std::string submit_array(const slurm_submission& submission,
                         std::string& problem,
                         const volatile std::sig_atomic_t* stop) {
  // A controller that does not answer holds sbatch for minutes, too long to
  // hold a user's Ctrl-C; but the array may be queued by then.
  const slurm_reply reply = run_slurm("sbatch", submission.sbatch_args, stop);
  // Handled before the reply is parsed, as the array's fate is unknown. What the message promises
  // about queued tasks holds once the control folder is removed, which this function does not do
  // itself.
  if (reply.unanswered) {
    problem = "slurm: " + reply.message +
              ": it may have queued the array all the same (`squeue --me "
              "--name pi_compare` shows it); if so, its tasks end at once "
              "without measuring, finding their check file gone";
    return {};
  }
  // On a multi-cluster setup sbatch prints the ID, a semicolon and the cluster's name: "1234;east"
  // gives 1234. With neither separator the whole reply is kept.
  std::string id = reply.out.substr(0, reply.out.find_first_of(";\n"));
  // The ID goes on into file names and scheduler commands, so anything but digits counts as a
  // refusal, even when sbatch exited 0.
  if (!reply.ok || id.empty() ||
      id.find_first_not_of("0123456789") != std::string::npos) {
    problem = "slurm: the scheduler refused the array: " +
              (reply.message.empty() ? printable(reply.out) : reply.message);
    return {};
  }
  return id;
}

std::string submitted_text(const slurm_submission& submission,
                           const std::string& job_id) {
  const bool one = submission.tasks == 1;
  const char* holding = submission.shared
                            ? (one ? " sharing its node" : ", sharing nodes")
                        : one ? " holding its node"
                              : ", each holding its node";
  // The N in the log's name is printed as it stands, for the reader to replace with a task's
  // number.
  return fmt::format(
      "submitted job array {} of {}{}; logs in {}/slurm-{}_N.log", job_id,
      count_phrase(static_cast<std::uint64_t>(submission.tasks), "task"),
      holding, printable(submission.out_dir), job_id);
}

// Must run before remove_control_folder: the check file, the attempts and the node claims are all
// read from there.
std::vector<slurm_task> ended_tasks(const slurm_submission& submission,
                                    const std::string& job_id,
                                    std::vector<slurm_task> tasks) {
  // The check file was written just before the array was submitted, so
  // the file system dates it on the same clock as the tasks' files.
  struct stat check {};
  // Whole seconds and the rest joined into nanoseconds: 5 s and 20 ns give 5'000'000'020. If the
  // check file cannot be read, the maximum stands in, a time no output file can be later than.
  const std::int64_t submitted_ns =
      stat((submission.control_dir + "/check").c_str(), &check) == 0
          ? std::int64_t{check.st_mtim.tv_sec} * 1'000'000'000 +
                check.st_mtim.tv_nsec
          : std::numeric_limits<std::int64_t>::max();
  for (slurm_task& task : tasks) {
    task.requeue = submission.requeue;
    task.submitted_ns = submitted_ns;
    task.log_path = fmt::format("{}/slurm-{}_{}.log", submission.out_dir,
                                job_id, task.index);
    std::ifstream attempts(
        fmt::format("{}/task{}.attempts", submission.control_dir, task.index));
    // One line per attempt that passed the check, oldest first; a missing file simply yields none.
    for (std::string node; std::getline(attempts, node);) {
      if (!node.empty()) task.attempt_nodes.push_back(node);
    }
    // Where the scheduler forgot the task, its script's own word says
    // where it ran.
    if (task.node.empty() && !task.recorded && !task.attempt_nodes.empty()) {
      task.node = task.attempt_nodes.back();
    }
    // Without a node no label can be formed, so label and json_path stay as they came; the log
    // path above is already set.
    if (task.node.empty()) continue;
    task.label = fmt::format("{}-task{}", task.node, task.index);
    // The claim file holds the number of the task that created it: if n1.node reads 0, task 0 is
    // given n1.json, while task 3 on that node keeps n1-task3.json.
    if (!submission.shared &&
        read_small_file(submission.control_dir + "/" + task.node + ".node") ==
            std::to_string(task.index)) {
      task.label = task.node;
    }
    task.json_path = submission.out_dir + "/" + task.label + ".json";
  }
  return tasks;
}

void remove_control_folder(const slurm_submission& submission) {
  // The folder's name is empty when preparation stopped before choosing one. Errors in the removal
  // are dropped, so a leftover folder does not fail the caller.
  if (submission.control_dir.empty()) return;
  std::error_code error;
  fs::remove_all(submission.control_dir, error);
}

}  // namespace pi_compare
