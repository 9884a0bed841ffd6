// Ending and reaping a started program's process group.
#include "base/started_child.hpp"

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/system_errors.hpp"

namespace pi_compare {
namespace {

using steady = std::chrono::steady_clock;

// What a group asked to end gets before it is killed.
constexpr std::chrono::milliseconds termination_grace{100};

// A timeval of 1 s and 250000 microseconds gives 1.25.
double seconds_of(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) +
         1e-6 * static_cast<double>(tv.tv_usec);
}

}  // namespace

started_child::started_child(pid_t pid) : pid_(pid) {
  // The child does the same; whichever comes first closes the race.
  setpgid(pid_, pid_);
  // Failure here is no error: exit_notice_ stays empty, and end_group then looks every
  // exit_check_period instead of being woken.
  const long notice = syscall(SYS_pidfd_open, pid_, 0);
  if (notice >= 0) exit_notice_.reset(static_cast<int>(notice));
}

started_child::~started_child() {
  if (reaped_) return;
  // SIGKILL comes before waitpid, which would otherwise block for as long as the program keeps
  // running.
  signal_group(SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool started_child::exited() const {
  // With WNOHANG, waitid also returns 0 while the program still runs, and si_pid then stays 0. So
  // the pid is compared as well.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info,
                WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

void started_child::signal_group(int signal) const { kill(-pid_, signal); }

void started_child::end_group() const {
  signal_group(SIGTERM);
  signal_group(SIGCONT);  // a stopped program cannot act on SIGTERM
  const steady::time_point until = steady::now() + termination_grace;
  while (!exited() && steady::now() < until) {
    // poll skips a negative descriptor, so without an exit notice this is a plain 5 ms sleep; with
    // one it returns as soon as the program exits.
    pollfd notice{exit_notice(), POLLIN, 0};
    poll(&notice, 1, static_cast<int>(exit_check_period.count()));
  }
  // Sent even when the program exited in time, since other members of its group may still run.
  signal_group(SIGKILL);
}

void started_child::reap(child_result& result, const std::string& path) {
  // Must come before wait4: once the program is reaped, its number may be reused and -pid_ could
  // name a strange group.
  signal_group(SIGKILL);
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw_system_error(errno, "cannot wait for " + path);
  }
  // Set only after wait4 succeeded, so that after a throw the destructor still kills and waits.
  reaped_ = true;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.user_seconds = seconds_of(usage.ru_utime);
  result.system_seconds = seconds_of(usage.ru_stime);
  result.max_rss_kib = usage.ru_maxrss;
  result.voluntary_switches = usage.ru_nvcsw;
  result.involuntary_switches = usage.ru_nivcsw;
}

}  // namespace pi_compare
