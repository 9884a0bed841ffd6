// Which tasks of an array can be shown, and what to say of the others.
#include "analysing/slurm_merge.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "analysing/sweep_analysis.hpp"
#include "base/exit_status.hpp"
#include "base/output_files.hpp"
#include "base/owned_descriptor.hpp"
#include "base/printable_text.hpp"
#include "base/stop_signals.hpp"
#include "reading/saved_sweep.hpp"

namespace pi_compare {
namespace {

// Enough of a log's end for its last line.
constexpr off_t log_tail_bytes = 4096;

// The log's last line that says something, made printable, or "". The log
// lies in --out, which others may write to: only a regular file is read,
// opened so that a link or a FIFO put there since it was looked at is
// neither followed nor waited on.
std::string last_log_line(const std::string& path) {
  const owned_descriptor file(open(
      path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!file.is_open() || fstat(file.get(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return {};
  }
  const off_t size = info.st_size;
  const off_t start = std::max<off_t>(0, size - log_tail_bytes);
  std::string tail(static_cast<std::size_t>(size - start), '\0');
  const ssize_t got = pread(file.get(), tail.data(), tail.size(), start);
  tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == ' ')) {
    tail.pop_back();
  }
  return printable(tail.substr(tail.rfind('\n') + 1));
}

std::string where(const slurm_task& task) {
  return task.node.empty()
             ? fmt::format("task {}", task.index)
             : fmt::format("task {} on {}", task.index, printable(task.node));
}

std::string log_note(const slurm_task& task) {
  struct stat info {};
  if (lstat(task.log_path.c_str(), &info) != 0) {
    return fmt::format(
        "; its log {} is not here: is the folder on a file system the nodes "
        "share?",
        printable(task.log_path));
  }
  if (const std::string other = not_a_regular_file(task.log_path);
      !other.empty()) {
    return fmt::format("; its log {} is {}, not read", printable(task.log_path),
                       other);
  }
  const std::string last = last_log_line(task.log_path);
  return fmt::format("; its log: {}{}", printable(task.log_path),
                     last.empty() ? "" : ", ending '" + last + "'");
}

// Why the scheduler's record says the task failed, or "".
std::string ended_badly(const slurm_task& task) {
  if (task.state == "COMPLETED" && task.exit_code == 0 && task.signal == 0) {
    return {};
  }
  const std::string record =
      fmt::format("{} ({})", printable(task.state), printable(task.reason));
  // A task that started and was killed: Slurm may still call that a launch
  // failure, so the signal is asked first.
  if (task.signal != 0 && !task.attempt_nodes.empty()) {
    return fmt::format("ended by {} on {}: {}", signal_name(task.signal),
                       printable(task.node), record);
  }
  std::string why = "failed: " + record;
  // Its ExitCode then holds Slurm's own error number, not the task's.
  if (task.reason == "JobLaunchFailure") {
    why += task.attempt_nodes.empty()
               ? ", Slurm could not start it"
               : ", a launch failure though it started on " +
                     printable(task.attempt_nodes.back());
  } else if (task.state == "NODE_FAIL") {
    why += task.requeue
               ? ", its node failed (submitted --requeue, yet Slurm did not "
                 "rerun it)"
               : ", its node failed (submitted --no-requeue; --requeue lets "
                 "Slurm rerun it on another)";
  } else if (task.signal != 0) {
    why += ", ended by " + signal_name(task.signal);
  } else if (task.exit_code) {
    why += fmt::format(", exit status {}", *task.exit_code);
  }
  return why;
}

// A requeued task's attempts, node by node, or "".
std::string requeue_note(const slurm_task& task) {
  const std::vector<std::string>& nodes = task.attempt_nodes;
  if (task.restarts == 0 && nodes.size() < 2) return {};
  const std::size_t reruns = std::max(static_cast<std::size_t>(task.restarts),
                                      nodes.empty() ? 0 : nodes.size() - 1);
  std::string text = fmt::format("task {} was requeued {}", task.index,
                                 count_phrase(reruns, "time"));
  if (nodes.size() >= 2) {
    text += fmt::format(": {} failed, it reran on {}",
                        printable(nodes[nodes.size() - 2]),
                        printable(nodes.back()));
  }
  return text + "; each attempt has its own log beside " +
         printable(task.log_path);
}

// Whether a saved sweep holds every run it planned, so that it stands on
// its own where the scheduler forgot how its task ended.
bool whole(const saved_sweep& sweep) {
  return !sweep.outcome.stopped() &&
         sweep.outcome.runs.size() == sweep.outcome.planned_runs;
}

// Whether the file at path was last written before submitted_ns, as the
// file system dates it; false when there is no file.
bool dated_before_submission(const std::string& path,
                             std::int64_t submitted_ns) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  const std::int64_t written_ns =
      std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  return written_ns < submitted_ns;
}

// What became of one task that was not cancelled: its sweep to show, or
// the line that says why it cannot be shown; and a line to say beside it.
struct task_verdict {
  std::optional<saved_sweep> sweep;
  std::string problem;
  std::string note;
};

task_verdict judge(const slurm_task& task) {
  task_verdict verdict;
  // A link or FIFO under a task's name is never read, whatever the record.
  const std::string other =
      task.json_path.empty() ? "" : not_a_regular_file(task.json_path);
  if (!task.recorded) {
    // Nothing then says the file is this task's but its date: one from an
    // earlier array in the same --out is not shown as this one's.
    if (!task.json_path.empty() && other.empty() &&
        dated_before_submission(task.json_path, task.submitted_ns)) {
      verdict.problem = fmt::format(
          "the scheduler no longer holds its record, and the saved sweep {} "
          "is stale, written before this array was submitted: not shown",
          printable(task.json_path));
    } else if (load_outcome loaded = task.json_path.empty() || !other.empty()
                                         ? load_outcome{}
                                         : read_saved_sweep(task.json_path);
               loaded.sweep && whole(*loaded.sweep)) {
      verdict.note = where(task) +
                     ": the scheduler no longer holds its record; its saved "
                     "sweep is whole, so it is shown";
      verdict.sweep = std::move(loaded.sweep);
      return verdict;
    } else {
      verdict.problem = "the scheduler no longer holds its record";
      if (loaded.sweep) verdict.problem += ", and its saved sweep is not whole";
    }
  } else if (std::string why = ended_badly(task); !why.empty()) {
    verdict.problem = std::move(why);
  } else if (!other.empty()) {
    verdict.problem = fmt::format("ended well but its file {} is {}, not read",
                                  printable(task.json_path), other);
  } else {
    verdict.note = requeue_note(task);
    load_outcome loaded = read_saved_sweep(task.json_path);
    if (loaded.sweep) {
      verdict.sweep = std::move(loaded.sweep);
      return verdict;
    }
    verdict.problem =
        "ended well but its file does not load: " + loaded.problem;
  }
  // "ended by SIGKILL on NODE" names the node itself.
  const std::string who = verdict.problem.rfind("ended by ", 0) == 0
                              ? fmt::format("task {}", task.index)
                              : where(task);
  verdict.problem =
      fmt::format("{}: {}{}", who, verdict.problem, log_note(task));
  return verdict;
}

}  // namespace

slurm_merge merge_tasks(const std::vector<slurm_task>& tasks, double threshold,
                        int stop_signal, bool gave_up) {
  slurm_merge merged;
  std::vector<saved_sweep> sweeps;
  std::vector<std::string> files;
  std::string cancelled;
  std::string shown;
  for (const slurm_task& task : tasks) {
    if ((stop_signal != 0 || gave_up) && task.state == "CANCELLED") {
      cancelled += (cancelled.empty() ? "" : ", ") + where(task) +
                   (task.node.empty() ? " (not started)" : " (stopped)");
      continue;
    }
    task_verdict verdict = judge(task);
    if (!verdict.note.empty()) merged.problems.push_back(verdict.note);
    if (!verdict.sweep) {
      merged.failed = true;
      merged.problems.push_back(verdict.problem);
      continue;
    }
    sweeps.push_back(std::move(*verdict.sweep));
    files.push_back(task.json_path);
    shown += fmt::format("{}{} as {}", shown.empty() ? "" : ", ", where(task),
                         printable(task.label));
  }
  if (!cancelled.empty()) {
    merged.failed = merged.failed || gave_up;
    merged.problems.push_back(fmt::format(
        "cancelled by {}: {}",
        gave_up ? std::string("--max-pending") : signal_name(stop_signal),
        cancelled));
  }
  if (sweeps.empty()) {
    merged.problems.emplace_back("no task's sweep to show");
    return merged;
  }
  merged.any = true;
  // A report of one sweep has no column to name it by.
  if (!merged.problems.empty()) merged.problems.push_back("shown: " + shown);
  // As `report --reference` merges the same files: sweeps of different
  // nodes are compared as they are, a node's speed being the finding.
  merged.results =
      merge_and_summarize(sweeps, files, sweeps.size() > 1, threshold);
  return merged;
}

int slurm_status(const slurm_merge& merged, int stop_signal,
                 int report_status) {
  if (stop_signal != 0) return exit_signal_base + stop_signal;
  if (merged.failed || !merged.any) return exit_failed;
  return report_status;
}

}  // namespace pi_compare
