// The child's side of run_child, from fork to exec: only async-signal-safe
// calls, and any failure told to the parent through a pipe.
#pragma once

#include <sched.h>

#include <cstddef>
#include <string>
#include <vector>

namespace pi_compare {

// A set of CPUs as sched_setaffinity takes it, sized for the highest.
class cpu_mask {
 public:
  explicit cpu_mask(const std::vector<int>& cpus);
  cpu_mask(const cpu_mask&) = delete;
  cpu_mask& operator=(const cpu_mask&) = delete;
  cpu_mask(cpu_mask&&) = delete;
  cpu_mask& operator=(cpu_mask&&) = delete;
  ~cpu_mask();

  // Null for no CPUs at all.
  [[nodiscard]] const cpu_set_t* set() const { return set_; }
  [[nodiscard]] std::size_t bytes() const { return bytes_; }

 private:
  cpu_set_t* set_ = nullptr;
  std::size_t bytes_ = 0;
};

// Everything the child needs, made before fork: after it only
// async-signal-safe calls are allowed.
struct child_plan {
  const char* path;
  char** argv;
  char** envp;
  int input;
  int output;  // -1: standard output closed
  int error_output;
  int report;
  // With a migration counter: the child waits until the counter is open,
  // that is until every write end of this pipe is closed.
  int go_read = -1;
  int go_write = -1;
  // The CPUs it may run on, or null for those it inherits.
  const cpu_set_t* cpus = nullptr;
  std::size_t cpus_bytes = 0;
};

// What the child writes to the report pipe when it cannot become the
// program: the step that failed and its errno.
struct start_failure {
  int step = 0;
  int error = 0;
};

// In the forked child: its own process group, the standard streams and the
// CPUs of the plan, then exec. Should a step fail, it writes a
// start_failure to plan.report and exits with status 127.
[[noreturn]] void become_program(const child_plan& plan);

// "cannot execute /x/pi_serial: Exec format error".
std::string start_failure_text(const start_failure& failure,
                               const std::string& path);

}  // namespace pi_compare
