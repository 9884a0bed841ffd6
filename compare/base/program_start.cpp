// Becoming the program in the forked child, the parent's words for the step
// at which that failed, and the counter of the child's migrations.
#include "base/program_start.hpp"

#include <fmt/format.h>
#include <linux/perf_event.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fstream>

#include "base/system_errors.hpp"

namespace pi_compare {
namespace {

// The values travel as plain ints in start_failure and index failed_steps in start_failure_text,
// so a step added or moved here must change there too.
enum class start_step : int { group, input, output, error_output, cpus, exec };

// errno is stored before write can overwrite it. _exit skips exit handlers and the flushing of
// stdio buffers, which the forked child holds as copies of its parent's.
[[noreturn]] void give_up(int report, start_step step) {
  const start_failure failure{static_cast<int>(step), errno};
  // Nothing is left to do when this fails: the status 127 still tells.
  [[maybe_unused]] const ssize_t written =
      write(report, &failure, sizeof failure);
  _exit(127);
}

// The pointers lead into the strings' own buffers, so the strings must outlive them and stay
// unchanged. The closing null is how execve finds the end.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// An override with a value replaces the inherited entry, and one without removes it: A=0, B=2, C=3
// with A set to 1 and B to nullopt gives C=3, A=1.
std::vector<std::string> merged_environment(
    const std::map<std::string, std::optional<std::string>>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (overrides.count(text.substr(0, text.find('='))) == 0) {
      merged.push_back(text);
    }
  }
  for (const auto& [name, value] : overrides) {
    if (value) merged.push_back(name + "=" + *value);
  }
  return merged;
}

// One mask spread over as many cpu_set_t as the highest CPU needs: with a CPU_SETSIZE of 1024, CPU
// 1500 takes 1500 / 1024 + 1 = 2. Negative numbers are passed over; if no others are given the
// result is empty, which become_program takes as leaving the affinity alone.
std::vector<cpu_set_t> cpu_sets(const std::vector<int>& cpus) {
  std::vector<cpu_set_t> sets;
  const auto highest = std::max_element(cpus.begin(), cpus.end());
  if (highest == cpus.end() || *highest < 0) return sets;
  // Value-initialised, that is with no CPU set.
  sets.resize(static_cast<std::size_t>(*highest / CPU_SETSIZE) + 1);
  for (const int cpu : cpus) {
    if (cpu >= 0) {
      CPU_SET_S(static_cast<std::size_t>(cpu), sets.size() * sizeof(cpu_set_t),
                sets.data());
    }
  }
  return sets;
}

}  // namespace

program_image image_of(const std::string& path, const child_options& options) {
  program_image image;
  image.arg_strings.push_back(path);
  image.arg_strings.insert(image.arg_strings.end(), options.args.begin(),
                           options.args.end());
  image.env_strings = merged_environment(options.env);
  // Only once both string vectors are complete, since growing one could move its strings and leave
  // these pointers dangling.
  image.argv = pointers_to(image.arg_strings);
  image.envp = pointers_to(image.env_strings);
  image.cpus = cpu_sets(options.cpus);
  return image;
}

// Only an interrupted read is repeated. A short count, 0 at the end of input and other errors go
// back to the caller.
ssize_t read_retrying(int fd, void* into, std::size_t bytes) {
  ssize_t got = -1;
  do {
    got = read(fd, into, bytes);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Never returns: execve replaces the process or give_up ends it. The argument, environment and CPU
// lists come ready from the image, so nothing is allocated here; after a fork, another thread's
// lock on the allocator could otherwise hang the child.
void become_program(const child_plan& plan) {
  // Its own group, so that whatever it starts can be ended with it; and
  // input from /dev/null, since a background group that reads the terminal
  // would be stopped.
  if (setpgid(0, 0) != 0) give_up(plan.report, start_step::group);
  if (plan.go_read >= 0) {
    // While the child held its own copy of the write end, the read below could not see end of file
    // if the parent went away.
    close(plan.go_write);
    char byte = 0;
    read_retrying(plan.go_read, &byte, 1);
  }
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives execve, so signals blocked here would stay blocked in the program.
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  if (dup2(plan.input, STDIN_FILENO) < 0) {
    give_up(plan.report, start_step::input);
  }
  if (plan.output >= 0 && dup2(plan.output, STDOUT_FILENO) < 0) {
    give_up(plan.report, start_step::output);
  }
  // A negative output starts the program with no standard output at all.
  if (plan.output < 0) close(STDOUT_FILENO);
  if (dup2(plan.error_output, STDERR_FILENO) < 0) {
    give_up(plan.report, start_step::error_output);
  }
  const std::vector<cpu_set_t>& cpus = plan.image->cpus;
  if (!cpus.empty() &&
      sched_setaffinity(0, cpus.size() * sizeof(cpu_set_t), cpus.data()) != 0) {
    give_up(plan.report, start_step::cpus);
  }
  // A program that aborts should fail fast, not write a core dump.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // Returns only on failure, so the line after it needs no test.
  execve(plan.path, plan.image->argv.data(), plan.image->envp.data());
  give_up(plan.report, start_step::exec);
}

std::string start_failure_text(const start_failure& failure,
                               const std::string& path) {
  // In the order of start_step.
  constexpr std::array<const char*, 6> failed_steps{
      "cannot give {} a process group of its own",
      "cannot give {} its standard input",
      "cannot redirect the standard output of {}",
      "cannot redirect the standard error of {}",
      "cannot bind {} to its CPUs",
      "cannot execute {}"};
  // A negative step becomes a huge size_t, so the one bound check below catches values off either
  // end.
  const auto step = static_cast<std::size_t>(failure.step);
  const char* what =
      step < failed_steps.size() ? failed_steps[step] : "cannot start {}";
  return fmt::format(fmt::runtime(what), path) + ": " +
         system_reason(failure.error);
}

// Returns the descriptor or the negated errno, so one int carries both; migration_counting_problem
// turns the sign back.
int open_migration_counter(pid_t pid) {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_SOFTWARE;
  attr.size = sizeof attr;
  attr.config = PERF_COUNT_SW_CPU_MIGRATIONS;
  attr.disabled = 1;
  // Counting starts at execve, leaving out migrations during the child's setup. The counter must
  // therefore be opened before that call, and the wait on go_read can hold the child back for it.
  attr.enable_on_exec = 1;
  // Threads and processes the program creates later are counted too.
  attr.inherit = 1;
  attr.exclude_hv = 1;
  const long fd =
      syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC);
  return fd < 0 ? -errno : static_cast<int>(fd);
}

std::optional<std::uint64_t> read_migration_counter(int fd) {
  std::uint64_t count = 0;
  // Without a read_format the kernel gives a single 64-bit count, so any other length is no usable
  // figure.
  if (read_retrying(fd, &count, sizeof count) !=
      static_cast<ssize_t>(sizeof count)) {
    return std::nullopt;
  }
  return count;
}

// Tries the real call on this process and closes the counter at once, so the answer reflects what
// the system permits now.
std::string migration_counting_problem() {
  const int fd = open_migration_counter(getpid());
  if (fd >= 0) {
    close(fd);
    return {};
  }
  std::string problem = "perf_event_open: " + system_reason(-fd);
  // The kernel's setting is quoted only for a refused permission, where it may be the cause; if it
  // cannot be read the message goes without it.
  if (-fd == EACCES || -fd == EPERM) {
    std::ifstream setting("/proc/sys/kernel/perf_event_paranoid");
    std::string level;
    if (setting >> level)
      problem += " (kernel.perf_event_paranoid = " + level + ")";
  }
  return problem;
}

}  // namespace pi_compare
