// The child's side of run_child, from fork to exec: only async-signal-safe
// calls, and any failure told to the parent through a pipe. And the counter
// of migrations, opened on the child before it executes.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/child_process.hpp"

namespace pi_compare {

// What the program is executed with, made before fork: after it only
// async-signal-safe calls are allowed.
struct program_image {
  std::vector<std::string> arg_strings;
  std::vector<std::string> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  // The CPUs as sched_setaffinity takes them, with room for the highest;
  // empty for those it inherits.
  std::vector<cpu_set_t> cpus;
};

program_image image_of(const std::string& path, const child_options& options);

// Everything the child needs: the image and the descriptors it takes.
struct child_plan {
  const char* path;
  const program_image* image;
  int input;
  int output;  // -1: standard output closed
  int error_output;
  int report;
  // With a migration counter: the child waits until the counter is open,
  // that is until every write end of this pipe is closed.
  int go_read = -1;
  int go_write = -1;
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

// A counter for the migrations of the process pid and of every thread and
// process it starts after this call (inherited), counting from its next
// exec. The descriptor closes on exec; -errno when the kernel refuses
// (perf_event_paranoid, a container's seccomp filter, no perf support).
//
// Migrations are counted in the scheduler, that is in the kernel: a counter
// that excludes the kernel, as unprivileged users must ask for under
// perf_event_paranoid 2, opens but always reads 0, so that one is not
// offered.
int open_migration_counter(pid_t pid);

// The count so far; nullopt when it cannot be read.
std::optional<std::uint64_t> read_migration_counter(int fd);

// read() again for as long as a signal interrupts it.
ssize_t read_retrying(int fd, void* into, std::size_t bytes);

}  // namespace pi_compare
