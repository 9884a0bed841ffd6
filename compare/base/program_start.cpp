// Becoming the program in the forked child, and the parent's words for the
// step at which that failed.
#include "base/program_start.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>

#include "base/system_errors.hpp"

namespace pi_compare {
namespace {

enum class start_step : int { group, input, output, error_output, cpus, exec };

[[noreturn]] void give_up(int report, start_step step) {
  const start_failure failure{static_cast<int>(step), errno};
  // Nothing is left to do when this fails: the status 127 still tells.
  [[maybe_unused]] const ssize_t written =
      write(report, &failure, sizeof failure);
  _exit(127);
}

}  // namespace

cpu_mask::cpu_mask(const std::vector<int>& cpus) {
  if (cpus.empty()) return;
  const int count = *std::max_element(cpus.begin(), cpus.end()) + 1;
  if (count <= 0) return;
  set_ = CPU_ALLOC(count);
  if (set_ == nullptr) throw std::bad_alloc();
  bytes_ = CPU_ALLOC_SIZE(count);
  CPU_ZERO_S(bytes_, set_);
  for (const int cpu : cpus) {
    if (cpu >= 0) CPU_SET_S(static_cast<std::size_t>(cpu), bytes_, set_);
  }
}

cpu_mask::~cpu_mask() {
  if (set_ != nullptr) CPU_FREE(set_);
}

void become_program(const child_plan& plan) {
  // Its own group, so that whatever it starts can be ended with it; and
  // input from /dev/null, since a background group that reads the terminal
  // would be stopped.
  if (setpgid(0, 0) != 0) give_up(plan.report, start_step::group);
  if (plan.go_read >= 0) {
    close(plan.go_write);
    char byte = 0;
    while (read(plan.go_read, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  if (dup2(plan.input, STDIN_FILENO) < 0) {
    give_up(plan.report, start_step::input);
  }
  if (plan.output >= 0 && dup2(plan.output, STDOUT_FILENO) < 0) {
    give_up(plan.report, start_step::output);
  }
  if (plan.output < 0) close(STDOUT_FILENO);
  if (dup2(plan.error_output, STDERR_FILENO) < 0) {
    give_up(plan.report, start_step::error_output);
  }
  if (plan.cpus != nullptr &&
      sched_setaffinity(0, plan.cpus_bytes, plan.cpus) != 0) {
    give_up(plan.report, start_step::cpus);
  }
  // A program that aborts should fail fast, not write a core dump.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  execve(plan.path, plan.argv, plan.envp);
  give_up(plan.report, start_step::exec);
}

std::string start_failure_text(const start_failure& failure,
                               const std::string& path) {
  std::string what;
  switch (static_cast<start_step>(failure.step)) {
    case start_step::group:
      what = "cannot give " + path + " a process group of its own";
      break;
    case start_step::input:
      what = "cannot give " + path + " its standard input";
      break;
    case start_step::output:
      what = "cannot redirect the standard output of " + path;
      break;
    case start_step::error_output:
      what = "cannot redirect the standard error of " + path;
      break;
    case start_step::cpus:
      what = "cannot bind " + path + " to its CPUs";
      break;
    case start_step::exec:
      what = "cannot execute " + path;
      break;
  }
  return what + ": " + system_reason(failure.error);
}

}  // namespace pi_compare
