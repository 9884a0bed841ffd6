// The poll loop behind wait_for_array.
#include "running/slurm_wait.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>

#include "base/stop_signals.hpp"
#include "running/slurm_client.hpp"

namespace pi_compare {
namespace {

// Each poll is one request to the controller, shared by every user of the
// cluster: twice a second notices an end soon enough.
constexpr long poll_interval_ns = 500'000'000L;
// Slurm sends SIGKILL KillWait (30 s by default) after SIGTERM; well beyond
// that the tasks are left to the scheduler.
constexpr double cancel_wait_seconds = 120.0;

// Half a second, or less when a signal arrives.
void pause_between_polls() {
  timespec pause{0, poll_interval_ns};
  nanosleep(&pause, nullptr);
}

class array_progress {
 public:
  array_progress(std::string job_id, int tasks, bool quiet)
      : job_id_(std::move(job_id)),
        tasks_(tasks),
        shown_(!quiet),
        terminal_(isatty(STDERR_FILENO) == 1) {}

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
      std::cerr << "\r\033[K" << line << std::flush;
    } else {
      std::cerr << "pi_compare: " << line << '\n';
    }
  }

  void say(const std::string& message) {
    clear();
    std::cerr << "pi_compare: " << message << '\n';
    last_.clear();
  }

  void clear() const {
    if (shown_ && terminal_ && !last_.empty())
      std::cerr << "\r\033[K" << std::flush;
  }

 private:
  std::string job_id_;
  int tasks_;
  bool shown_;
  bool terminal_;
  std::string last_;
};

bool none_listed(const array_counts& counts) {
  return counts.problem.empty() && counts.pending == 0 && counts.running == 0;
}

void cancel(const std::string& job_id, int signal_number,
            array_progress& progress) {
  progress.say(fmt::format("{}: cancelling array {} (scancel)",
                           signal_name(signal_number), job_id));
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

}  // namespace

int wait_for_array(const std::string& job_id, int tasks,
                   const volatile std::sig_atomic_t* stop, bool quiet) {
  array_progress progress(job_id, tasks, quiet);
  while (*stop == 0) {
    const array_counts counts = poll_array(job_id, stop);
    if (*stop != 0) break;
    if (none_listed(counts)) {
      progress.show(counts);  // every task done, for a log to read
      progress.clear();
      return 0;
    }
    progress.show(counts);
    pause_between_polls();
  }
  const int signal_number = *stop;
  cancel(job_id, signal_number, progress);
  progress.clear();
  return signal_number;
}

}  // namespace pi_compare
