/*
 * Forks a child that execs the program, gathers its two output streams through pipes, then reaps
 * it and reports its exit status. The argument and environment arrays are built before the fork,
 * because the child may not allocate. The parent drains both pipes before it waits: a child
 * blocked on a full pipe would never exit.
 */
#include "run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace pi_test {
namespace {

// Inherited entries that no override names come first, then the overrides that hold a value; a
// nullopt one is thus in neither part.
std::vector<std::string> merged_environment(
    const std::map<std::string, std::optional<std::string>>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (overrides.count(name) == 0) merged.push_back(text);
  }
  for (const auto& [name, value] : overrides) {
    if (value) merged.push_back(name + "=" + *value);
  }
  return merged;
}

// The pointers borrow the strings' own buffers, so the strings must outlive them unchanged until
// the exec. execve finds the end by the closing null.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads errno, so call it straight after the failed call.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Child side: wire up the descriptors, then exec.  Only async-signal-safe
// calls from here on.
[[noreturn]] void exec_child(const std::string& path, char** argv, char** envp,
                             int out_write, int err_write,
                             stdout_target target) {
  if (target == stdout_target::captured) {
    // The copy made by dup2 lacks close-on-exec, so it survives the exec while the original pipe
    // ends close.
    dup2(out_write, STDOUT_FILENO);
  } else if (target == stdout_target::dev_full) {
    const int full = open("/dev/full", O_WRONLY);
    dup2(full, STDOUT_FILENO);
  } else {
    close(STDOUT_FILENO);
  }
  dup2(err_write, STDERR_FILENO);
  // A program that aborts should fail its test fast, not write a core dump.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  execve(path.c_str(), argv, envp);
  // Reached only if execve fails. _exit skips the exit handlers and buffered output copied from
  // the parent; the caller sees status 127.
  _exit(127);
}

// Polls both streams together, since reading one to its end first could leave the child stuck
// writing to the other.
void drain(int out_read, int err_read, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{{{out_read, POLLIN, 0}, {err_read, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<char, 4096> buffer{};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (std::size_t k = 0; k < fds.size(); ++k) {
      // poll skips a negative descriptor and zeroes its revents, so a finished stream stays in the
      // array harmlessly.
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
}

}  // namespace

program_run run_program(const std::string& path, const run_options& options) {
  std::vector<std::string> arg_strings{path};
  arg_strings.insert(arg_strings.end(), options.args.begin(),
                     options.args.end());
  std::vector<std::string> env_strings = merged_environment(options.env);
  std::vector<char*> argv = pointers_to(arg_strings);
  std::vector<char*> envp = pointers_to(env_strings);

  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  if (pipe2(out_pipe.data(), O_CLOEXEC) != 0) fail("pipe2");
  if (pipe2(err_pipe.data(), O_CLOEXEC) != 0) fail("pipe2");

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    exec_child(path, argv.data(), envp.data(), out_pipe[1], err_pipe[1],
               options.out);
  }
  // While the parent held these write ends, read would never return 0 and drain would not finish.
  close(out_pipe[1]);
  close(err_pipe[1]);

  program_run run;
  drain(out_pipe[0], err_pipe[0], run.out, run.err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

// An OpenMP runtime takes its default team size from this variable.
program_run run_with_team(const std::string& path, int threads) {
  run_options options;
  options.env["OMP_NUM_THREADS"] = std::to_string(threads);
  return run_program(path, options);
}

}  // namespace pi_test
