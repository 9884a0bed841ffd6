// Which tasks of an array can be shown, and what to say of the others.
#include "analysing/slurm_merge.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "analysing/sweep_analysis.hpp"
#include "base/exit_status.hpp"
#include "base/printable_text.hpp"
#include "base/stop_signals.hpp"
#include "reading/saved_sweep.hpp"

namespace pi_compare {
namespace {

// Enough of a log's end for its last line.
constexpr std::streamoff log_tail_bytes = 4096;

// The log's last line that says something, made printable, or "".
std::string last_log_line(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return {};
  const std::streamoff size = file.tellg();
  file.seekg(std::max<std::streamoff>(0, size - log_tail_bytes));
  std::string tail(static_cast<std::size_t>(std::min(size, log_tail_bytes)),
                   '\0');
  file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<std::size_t>(file.gcount()));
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
  std::error_code unreadable;
  if (!std::filesystem::exists(task.log_path, unreadable)) {
    return fmt::format(
        "; its log {} is not here: is the folder on a file system the nodes "
        "share?",
        printable(task.log_path));
  }
  const std::string last = last_log_line(task.log_path);
  return fmt::format("; its log: {}{}", printable(task.log_path),
                     last.empty() ? "" : ", ending '" + last + "'");
}

// A task's file lies in --out, which others may write to: only a regular
// file is read, so that a link planted there names nothing outside and a
// FIFO holds nothing up. What else stands there, or "".
std::string not_a_regular_file(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return S_ISLNK(info.st_mode) ? "a symbolic link" : "not a regular file";
}

// Why the scheduler's record says the task failed, or "".
std::string ended_badly(const slurm_task& task) {
  if (task.state == "COMPLETED" && task.exit_code == 0 && task.signal == 0) {
    return {};
  }
  std::string why =
      fmt::format("{} ({})", printable(task.state), printable(task.reason));
  // Its ExitCode then holds Slurm's own error number, not the task's.
  if (task.reason == "JobLaunchFailure") {
    why += ", Slurm could not start it";
  } else if (task.signal != 0) {
    why += ", ended by " + signal_name(task.signal);
  } else if (task.exit_code) {
    why += fmt::format(", exit status {}", *task.exit_code);
  }
  return why;
}

}  // namespace

slurm_merge merge_tasks(const std::vector<slurm_task>& tasks, double threshold,
                        int stop_signal) {
  slurm_merge merged;
  std::vector<saved_sweep> sweeps;
  std::vector<std::string> files;
  std::string cancelled;
  std::string shown;
  for (const slurm_task& task : tasks) {
    if (stop_signal != 0 && task.state == "CANCELLED") {
      cancelled += (cancelled.empty() ? "" : ", ") + where(task) +
                   (task.node.empty() ? " (not started)" : " (stopped)");
      continue;
    }
    std::string problem;
    if (!task.recorded) {
      problem = "the scheduler no longer holds its record";
    } else if (const std::string why = ended_badly(task); !why.empty()) {
      problem = "failed: " + why;
    } else if (const std::string other = not_a_regular_file(task.json_path);
               !other.empty()) {
      problem = fmt::format("ended well but its file {} is {}, not read",
                            printable(task.json_path), other);
    } else {
      load_outcome loaded = read_saved_sweep(task.json_path);
      if (loaded.sweep) {
        sweeps.push_back(std::move(*loaded.sweep));
        files.push_back(task.json_path);
        shown += (shown.empty() ? "" : ", ") + where(task) + " as " +
                 printable(task.label);
        continue;
      }
      problem = "ended well but its file does not load: " + loaded.problem;
    }
    merged.failed = true;
    merged.problems.push_back(where(task) + ": " + problem + log_note(task));
  }
  if (!cancelled.empty()) {
    merged.problems.push_back(fmt::format("cancelled by {}: {}",
                                          signal_name(stop_signal), cancelled));
  }
  if (sweeps.empty()) {
    merged.problems.emplace_back("no task's sweep to show");
    return merged;
  }
  merged.any = true;
  // A report of one sweep has no column to name it by.
  if (!merged.problems.empty()) merged.problems.push_back("shown: " + shown);
  // A node that runs every cell slower than the first is the finding,
  // not a drift to correct for.
  merged.results =
      merge_and_summarize(sweeps, files, sweeps.size() > 1, threshold,
                          /*correct_drift=*/false);
  return merged;
}

int slurm_status(const slurm_merge& merged, int stop_signal,
                 int report_status) {
  if (stop_signal != 0) return exit_signal_base + stop_signal;
  if (merged.failed || !merged.any) return exit_failed;
  return report_status;
}

}  // namespace pi_compare
