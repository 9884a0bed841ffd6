// The wait for a job array's tasks to end: squeue polled, the progress
// shown, each task's end recorded as it leaves the queue, and the array
// cancelled on a stop signal or after --max-pending.
#include "running/slurm_array.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>

#include "base/printable_text.hpp"
#include "base/seconds_since.hpp"
#include "base/stop_signals.hpp"
#include "base/typed_text.hpp"
#include "running/slurm_client.hpp"

namespace pi_compare {
namespace {

// Each poll is one request to the controller, shared by every user of the
// cluster: twice a second notices an end soon enough.
constexpr long poll_interval_ns = 500'000'000L;
// Slurm sends SIGKILL KillWait (30 s by default) after SIGTERM; well beyond
// that the tasks are left to the scheduler.
constexpr double cancel_wait_seconds = 120.0;
// A task pends for a moment before every start; one that pends longer is
// told with the scheduler's reason.
constexpr double pending_quiet_seconds = 3.0;

// What squeue lists of the array: its tasks waiting and under way, and why
// those waiting wait. Once none is listed (squeue prints nothing, or no
// longer knows the job), every task has ended.
struct array_counts {
  int pending = 0;
  int running = 0;
  std::vector<int> listed;  // the task numbers squeue lists
  // "task 0 (REASON), tasks 1 and 3 (REASON)" of the pending ones, or "".
  std::string pending_reasons;
  std::string problem;  // squeue failed otherwise: its message
};

std::string reasons_text(const std::map<std::string, std::vector<int>>& by) {
  std::string text;
  for (const auto& [reason, indices] : by) {
    std::string numbers;
    for (std::size_t k = 0; k < indices.size(); ++k) {
      const char* glue = k == 0 ? "" : k + 1 == indices.size() ? " and " : ", ";
      numbers += glue + std::to_string(indices[k]);
    }
    text +=
        fmt::format("{}{} {} ({})", text.empty() ? "" : ", ",
                    indices.size() == 1 ? "task" : "tasks", numbers, reason);
  }
  return text;
}

array_counts poll_array(const std::string& job_id,
                        const volatile std::sig_atomic_t* interrupt) {
  array_counts counts;
  const slurm_reply reply = run_slurm(
      "squeue", {"-h", "-r", "-j", job_id, "-o", "%K %T %r"}, interrupt);
  if (!reply.ok) {
    // Once the controller has purged the array it no longer knows its ID.
    if (reply.message.find("Invalid job id") == std::string::npos) {
      counts.problem = "squeue: " + reply.message;
    }
    return counts;
  }
  std::map<std::string, std::vector<int>> waiting;
  for (const std::string& line : reply_lines(reply.out)) {
    std::istringstream words(line);
    std::string index;
    std::string state;
    std::string reason;
    words >> index >> state;
    std::getline(words >> std::ws, reason);
    const std::optional<int> number = whole_number(index);
    if (number) counts.listed.push_back(*number);
    if (state == "PENDING") {
      ++counts.pending;
      if (number) waiting[printable(reason)].push_back(*number);
    } else {
      ++counts.running;
    }
  }
  counts.pending_reasons = reasons_text(waiting);
  return counts;
}

// Half a second, or less when a signal arrives.
void pause_between_polls() {
  timespec pause{0, poll_interval_ns};
  nanosleep(&pause, nullptr);
}

class array_progress {
 public:
  array_progress(std::string job_id, int tasks, bool quiet)
      : job_id_(std::move(job_id)), tasks_(tasks), shown_(!quiet) {}

  void show(const array_counts& counts) {
    if (!shown_) return;
    const int done = std::max(0, tasks_ - counts.pending - counts.running);
    std::string line =
        fmt::format("array {}: {} pending, {} running, {} done", job_id_,
                    counts.pending, counts.running, done);
    if (!counts.problem.empty()) line += " (" + counts.problem + ")";
    if (line == last_) return;
    last_ = line;
    if (terminal_) {
      redraw_status_line(line);
    } else {
      std::cerr << "pi_compare: " << line << '\n';
    }
  }

  void say(const std::string& message) {
    clear();
    std::cerr << "pi_compare: " << message << '\n';
    last_.clear();
  }

  // A line for the user, unless quiet.
  void note(const std::string& message) {
    if (shown_) say(message);
  }

  void clear() const {
    if (shown_ && terminal_ && !last_.empty()) redraw_status_line("");
  }

 private:
  std::string job_id_;
  int tasks_;
  bool shown_;
  bool terminal_ = isatty(STDERR_FILENO) == 1;
  std::string last_;
};

bool none_listed(const array_counts& counts) {
  return counts.problem.empty() && counts.pending == 0 && counts.running == 0;
}

// why: what cancels the array, said first.
void cancel(const std::string& job_id, const std::string& why,
            array_progress& progress) {
  progress.say(fmt::format("{}: cancelling array {} (scancel)", why, job_id));
  const slurm_reply reply = run_slurm("scancel", {job_id});
  if (!reply.ok) progress.say("scancel: " + reply.message);
  const auto started = std::chrono::steady_clock::now();
  while (
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count() < cancel_wait_seconds) {
    const array_counts counts = poll_array(job_id, nullptr);
    if (none_listed(counts)) return;
    progress.show(counts);
    pause_between_polls();
  }
  progress.say(fmt::format(
      "array {} still has tasks {:.0f} s after scancel; left to Slurm", job_id,
      cancel_wait_seconds));
}

bool still_queued(const std::string& state) {
  return state.empty() || state == "PENDING" || state == "RUNNING" ||
         state == "CONFIGURING" || state == "COMPLETING" ||
         state == "REQUEUED" || state == "REQUEUE_HOLD" ||
         state == "SUSPENDED" || state == "RESIZING";
}

// Reads the record of every task squeue no longer lists, once, while the
// scheduler still holds it.
class end_recorder {
 public:
  end_recorder(std::string job_id, int tasks)
      : job_id_(std::move(job_id)),
        records_(static_cast<std::size_t>(tasks)),
        asked_(static_cast<std::size_t>(tasks), false) {
    for (int k = 0; k < tasks; ++k) {
      records_[static_cast<std::size_t>(k)].index = k;
    }
  }

  void record(const array_counts& counts) {
    if (!counts.problem.empty()) return;
    std::vector<bool> listed(asked_.size(), false);
    for (const int index : counts.listed) {
      if (index >= 0 && static_cast<std::size_t>(index) < listed.size()) {
        listed[static_cast<std::size_t>(index)] = true;
      }
    }
    bool any_new = false;
    for (std::size_t k = 0; k < asked_.size(); ++k) {
      any_new = any_new || (!listed[k] && !asked_[k]);
    }
    if (!any_new) return;
    const std::vector<slurm_task> now =
        read_task_records(job_id_, static_cast<int>(records_.size()));
    for (std::size_t k = 0; k < asked_.size(); ++k) {
      if (listed[k] || asked_[k]) continue;
      // A record still in flux is read again at the next poll.
      if (now[k].recorded && still_queued(now[k].state)) continue;
      asked_[k] = true;
      records_[k] = now[k];
    }
  }

  [[nodiscard]] std::vector<slurm_task> records() const { return records_; }

 private:
  std::string job_id_;
  std::vector<slurm_task> records_;
  std::vector<bool> asked_;
};

}  // namespace

array_end wait_for_array(const std::string& job_id, int tasks,
                         const volatile std::sig_atomic_t* stop, bool quiet,
                         std::optional<double> max_pending) {
  array_progress progress(job_id, tasks, quiet);
  end_recorder recorder(job_id, tasks);
  array_end end;
  auto last_active = std::chrono::steady_clock::now();
  auto pending_since = last_active;
  bool pending = false;
  std::string reasons_said;
  while (*stop == 0) {
    const array_counts counts = poll_array(job_id, stop);
    if (*stop != 0) break;
    recorder.record(counts);
    if (none_listed(counts)) {
      progress.show(counts);  // every task done, for a log to read
      progress.clear();
      end.records = recorder.records();
      return end;
    }
    progress.show(counts);
    const auto now = std::chrono::steady_clock::now();
    if (counts.running > 0) last_active = now;
    if (counts.pending > 0 && !pending) pending_since = now;
    pending = counts.pending > 0;
    if (pending && seconds_since(pending_since) >= pending_quiet_seconds &&
        counts.pending_reasons != reasons_said) {
      reasons_said = counts.pending_reasons;
      progress.note("pending: " + reasons_said);
    }
    if (max_pending && pending && counts.running == 0 &&
        seconds_since(last_active) >= *max_pending) {
      end.gave_up = fmt::format(
          "--max-pending {}: pending for {:.0f} s with none running: {}",
          *max_pending, seconds_since(last_active), counts.pending_reasons);
      break;
    }
    pause_between_polls();
  }
  end.stop_signal = *stop;
  cancel(job_id,
         end.stop_signal != 0 ? signal_name(end.stop_signal) : end.gave_up,
         progress);
  recorder.record(poll_array(job_id, nullptr));
  progress.clear();
  end.records = recorder.records();
  return end;
}

}  // namespace pi_compare
