/*
 * Runs a program to its end and returns its output, status, times and peak memory. run_child
 * prepares arguments, environment and two pipes, then forks; the child redirects its streams and
 * executes the program, while the parent drains both pipes and then waits for the exit. One
 * deadline, counted from just before the fork, covers both draining and waiting, and passing it
 * kills the program. System calls that fail in the parent throw std::system_error with their
 * errno.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

namespace pi_compare {
namespace {

using steady = std::chrono::steady_clock;

// Inherited entries whose name is overridden are dropped first, so no name from overrides appears
// twice. An override without a value therefore removes the variable.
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

// The pointers lead into the strings' own buffers, so strings must outlive them and stay unchanged
// until exec. The closing null is what execve ends the list by.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Child side, between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(const char* path, char** argv, char** envp,
                             int out_write, int err_write,
                             stdout_target target) {
  // The copy dup2 makes lacks the close-on-exec flag, so it survives execve while the pipe's own
  // descriptors close.
  if (target == stdout_target::captured) {
    dup2(out_write, STDOUT_FILENO);
  } else if (target == stdout_target::dev_full) {
    // Every write to /dev/full fails with ENOSPC, as on a full disk.
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
  } else {
    close(STDOUT_FILENO);
  }
  dup2(err_write, STDERR_FILENO);
  // A program that aborts should fail fast, not write a core dump.
  const rlimit no_core{0, 0};
  // The limit is kept across execve, so it holds for the program itself.
  setrlimit(RLIMIT_CORE, &no_core);
  execve(path, argv, envp);
  // Reached only when execve failed; the parent sees it as exit status 127. _exit skips the exit
  // handlers and stdio buffers copied from the parent, which exit would run and flush a second
  // time.
  _exit(127);
}

// Reads both pipes to their end; false when the deadline passed first.
bool drain(int out_read, int err_read, std::string& out, std::string& err,
           std::optional<steady::time_point> deadline) {
  // Both pipes are watched at once: reading one to its end first could leave the program blocked
  // on the other, full one.
  std::array<pollfd, 2> fds{{{out_read, POLLIN, 0}, {err_read, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<char, 4096> buffer{};
  int open_count = 2;
  bool in_time = true;
  while (open_count > 0) {
    int wait_ms = -1;
    if (deadline) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on a timeout of 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - steady::now());
      if (left.count() <= 0) {
        in_time = false;
        break;
      }
      wait_ms = static_cast<int>(left.count());
    }
    const int ready = poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("poll");
    for (std::size_t k = 0; k < fds.size(); ++k) {
      // poll ignores negative descriptors, which is how a finished pipe drops out. Testing for any
      // event also catches a hang-up without data, where read returns 0.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t got = read(fds[k].fd, buffer.data(), buffer.size());
      if (got > 0) {
        sinks[k]->append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_count;
      }
    }
  }
  // Only a passed deadline leaves descriptors open here.
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  return in_time;
}

double seconds_of(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) +
         1e-6 * static_cast<double>(tv.tv_usec);
}

}  // namespace

child_result run_child(const std::string& path, const child_options& options) {
  std::vector<std::string> arg_strings{path};
  arg_strings.insert(arg_strings.end(), options.args.begin(),
                     options.args.end());
  std::vector<std::string> env_strings = merged_environment(options.env);
  // Built before the fork, because allocating memory is not allowed in the child.
  std::vector<char*> argv = pointers_to(arg_strings);
  std::vector<char*> envp = pointers_to(env_strings);

  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  if (pipe2(out_pipe.data(), O_CLOEXEC) != 0) fail("pipe2");
  if (pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    fail("pipe2");
  }

  const steady::time_point started = steady::now();
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    exec_child(path.c_str(), argv.data(), envp.data(), out_pipe[1], err_pipe[1],
               options.out);
  }
  // While the parent held a write end, read would never report the end of the pipe.
  close(out_pipe[1]);
  close(err_pipe[1]);

  std::optional<steady::time_point> deadline;
  // Zero or a negative timeout means no deadline: drain and wait4 then block as long as needed.
  if (options.timeout_seconds > 0.0) {
    deadline =
        started + std::chrono::duration_cast<steady::duration>(
                      std::chrono::duration<double>(options.timeout_seconds));
  }
  child_result result;
  if (!drain(out_pipe[0], err_pipe[0], result.out, result.err, deadline)) {
    kill(pid, SIGKILL);
    result.timed_out = true;
  }

  // The pipes can close before the program ends: keep to the deadline while
  // waiting for it too.
  int status = 0;
  rusage usage{};
  for (;;) {
    // Without a deadline, or once the program has been killed, wait4 may block. Otherwise it only
    // looks, about once a millisecond.
    const bool poll_only = deadline.has_value() && !result.timed_out;
    const pid_t reaped = wait4(pid, &status, poll_only ? WNOHANG : 0, &usage);
    if (reaped == pid) break;
    if (reaped < 0 && errno != EINTR) fail("wait4");
    // wait4 returns 0 only with WNOHANG, which is used only with a deadline, so *deadline is
    // there.
    if (reaped == 0 && steady::now() >= *deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
    } else if (reaped == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  result.wall_seconds =
      std::chrono::duration<double>(steady::now() - started).count();
  // At most one of the two applies: a program ended by a signal has no exit status.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.user_seconds = seconds_of(usage.ru_utime);
  result.system_seconds = seconds_of(usage.ru_stime);
  result.max_rss_kib = usage.ru_maxrss;
  return result;
}

}  // namespace pi_compare
