// Runs one program as a child process: its own process group, bounded
// capture of both streams, a deadline, an interrupt flag, and the system's
// reason when it cannot be executed.
#include "base/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <utility>

#include "base/owned_descriptor.hpp"
#include "base/program_start.hpp"
#include "base/stop_signals.hpp"
#include "base/system_errors.hpp"

namespace pi_compare {
namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest the interrupt flag goes unread while we wait.
constexpr milliseconds interrupt_check_period{50};
// A pipe's default capacity: one read empties a full pipe.
constexpr std::size_t read_chunk = std::size_t{64} << 10U;
// Beyond this a timeout means no timeout, and the deadline cannot overflow.
constexpr double longest_deadline_seconds = 1e9;
// Without an exit notice from the kernel (kernels before 5.3, or no
// descriptor left for it), how often to look whether the program is gone.
constexpr milliseconds exit_check_period{5};
// What a group asked to end gets before it is killed.
constexpr milliseconds termination_grace{100};

// Keeps a stream whole up to a limit; beyond it, the first half of the limit
// and the last half, in a ring, so that memory stays bounded however much
// the program prints.
class bounded_text {
 public:
  explicit bounded_text(std::size_t limit)
      : head_limit_(limit / 2), tail_limit_(limit - limit / 2) {}

  void append(std::string_view data) {
    total_ += data.size();
    const std::size_t to_head =
        std::min(data.size(), head_limit_ - head_.size());
    head_.append(data.substr(0, to_head));
    data.remove_prefix(to_head);
    if (data.size() >= tail_limit_) {
      tail_.assign(data.substr(data.size() - tail_limit_));
      oldest_ = 0;
      return;
    }
    const std::size_t to_grow =
        std::min(data.size(), tail_limit_ - tail_.size());
    tail_.append(data.substr(0, to_grow));
    data.remove_prefix(to_grow);
    while (!data.empty()) {
      const std::size_t piece = std::min(data.size(), tail_limit_ - oldest_);
      tail_.replace(oldest_, piece, data.substr(0, piece));
      oldest_ = (oldest_ + piece) % tail_limit_;
      data.remove_prefix(piece);
    }
  }

  // The bytes between the kept head and tail.
  [[nodiscard]] std::size_t dropped() const {
    return total_ - head_.size() - tail_.size();
  }

  [[nodiscard]] std::string text() const {
    std::string whole = head_;
    whole.append(tail_, oldest_);
    whole.append(tail_, 0, oldest_);
    return whole;
  }

 private:
  std::size_t head_limit_;
  std::size_t tail_limit_;
  std::string head_;
  std::string tail_;  // a ring once full; oldest_ is its start
  std::size_t oldest_ = 0;
  std::size_t total_ = 0;
};

double seconds_of(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) +
         1e-6 * static_cast<double>(tv.tv_usec);
}

// A forked program until it is reaped: its process group, the kernel's
// notice of its exit, and its resource use. Should anything throw before
// the child is reaped, the destructor ends its group and reaps it, so no
// process is left behind.
class started_child {
 public:
  explicit started_child(pid_t pid) : pid_(pid) {
    // The child does the same; whichever comes first closes the race.
    setpgid(pid_, pid_);
    const long notice = syscall(SYS_pidfd_open, pid_, 0);
    if (notice >= 0) exit_notice_.reset(static_cast<int>(notice));
  }
  started_child(const started_child&) = delete;
  started_child& operator=(const started_child&) = delete;
  started_child(started_child&&) = delete;
  started_child& operator=(started_child&&) = delete;
  ~started_child() {
    if (reaped_) return;
    signal_group(SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  // Readable once the program has exited; -1 without one.
  [[nodiscard]] int exit_notice() const { return exit_notice_.get(); }

  // Whether the program has exited, leaving it unreaped: as a zombie it
  // keeps its process group's number from being reused until we kill the
  // group.
  [[nodiscard]] bool exited() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // Asks the group to end, gives it a moment, then kills it.
  void end_group() const {
    signal_group(SIGTERM);
    signal_group(SIGCONT);  // a stopped program cannot act on SIGTERM
    const steady::time_point until = steady::now() + termination_grace;
    while (!exited() && steady::now() < until) {
      pollfd notice{exit_notice(), POLLIN, 0};
      poll(&notice, 1, static_cast<int>(exit_check_period.count()));
    }
    signal_group(SIGKILL);
  }

  // Kills what is left of the group, then reaps the program into result:
  // its status and its resource use.
  void reap(child_result& result, const std::string& path) {
    signal_group(SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0) {
      if (errno != EINTR) throw_system_error(errno, "cannot wait for " + path);
    }
    reaped_ = true;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.user_seconds = seconds_of(usage.ru_utime);
    result.system_seconds = seconds_of(usage.ru_stime);
    result.max_rss_kib = usage.ru_maxrss;
    result.voluntary_switches = usage.ru_nvcsw;
    result.involuntary_switches = usage.ru_nivcsw;
  }

 private:
  void signal_group(int signal) const { kill(-pid_, signal); }

  pid_t pid_;
  owned_descriptor exit_notice_;
  bool reaped_ = false;
};

// A descriptor numbered 0, 1 or 2 would be overwritten in the child when
// the standard streams are put in place, so it is moved above them.
owned_descriptor above_standard(owned_descriptor fd, const std::string& what) {
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) throw_system_error(errno, what);
  return owned_descriptor(moved);
}

struct pipe_ends {
  owned_descriptor read_end;
  owned_descriptor write_end;
};

// Both ends close on exec: the child gets its end through dup2 only, so no
// program ever holds a descriptor it was not meant to.
pipe_ends make_pipe(const std::string& path) {
  const std::string what = "cannot create a pipe for " + path;
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) throw_system_error(errno, what);
  pipe_ends made{owned_descriptor(ends[0]), owned_descriptor(ends[1])};
  made.read_end = above_standard(std::move(made.read_end), what);
  made.write_end = above_standard(std::move(made.write_end), what);
  return made;
}

owned_descriptor open_device(const char* device, int flags,
                             const std::string& path) {
  const std::string what =
      std::string("cannot open ") + device + " for " + path;
  const int fd = open(device, flags | O_CLOEXEC);
  if (fd < 0) throw_system_error(errno, what);
  return above_standard(owned_descriptor(fd), what);
}

struct captured_stream {
  owned_descriptor read_end;  // closed at the end of the stream
  bounded_text text;
};

// A pipe from the child into the stream, read without blocking; its write
// end, for the child.
owned_descriptor capture_into(captured_stream& stream,
                              const std::string& path) {
  pipe_ends ends = make_pipe(path);
  const int flags = fcntl(ends.read_end.get(), F_GETFL);
  if (flags < 0 ||
      fcntl(ends.read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    throw_system_error(errno, "cannot set up a pipe for " + path);
  }
  stream.read_end = std::move(ends.read_end);
  return std::move(ends.write_end);
}

// One read of at most `most` bytes; what read() returned. The stream is
// closed at its end, or when it fails.
ssize_t read_once(captured_stream& stream, std::string& buffer,
                  std::size_t most) {
  const ssize_t got =
      read(stream.read_end.get(), buffer.data(), std::min(most, buffer.size()));
  if (got > 0) {
    stream.text.append(
        std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    stream.read_end.reset();
  }
  return got;
}

// Takes only what is in the pipe now: a descendant that still holds the
// write end must not keep us here.
void read_what_is_there(captured_stream& stream, std::string& buffer) {
  int pending = 0;
  if (stream.read_end.get() < 0 ||
      ioctl(stream.read_end.get(), FIONREAD, &pending) != 0) {
    return;
  }
  auto left = static_cast<std::size_t>(std::max(pending, 0));
  while (left > 0 && stream.read_end.get() >= 0) {
    const ssize_t got = read_once(stream, buffer, left);
    if (got > 0) {
      left -= std::min(left, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
}

// The shorter of two poll timeouts, -1 meaning none.
int shorter(int wait_ms, milliseconds bound) {
  const auto bound_ms = static_cast<int>(bound.count());
  return wait_ms < 0 ? bound_ms : std::min(wait_ms, bound_ms);
}

enum class ending { exited, timed_out, interrupted };

// Reads the streams as they come until the program exits, the deadline
// passes or the interrupt flag rises, whichever is first. A stream that
// ends early (a program closing its output) changes nothing.
ending watch(const started_child& child,
             std::array<captured_stream*, 2> streams,
             std::optional<steady::time_point> deadline,
             const volatile std::sig_atomic_t* interrupt, std::string& buffer,
             const std::string& path) {
  for (;;) {
    if (raised_signal(interrupt) != 0) return ending::interrupted;
    if (child.exited()) return ending::exited;
    int wait_ms = -1;
    if (deadline) {
      const auto left =
          std::chrono::ceil<milliseconds>(*deadline - steady::now());
      if (left.count() <= 0) return ending::timed_out;
      wait_ms = static_cast<int>(std::min<milliseconds::rep>(
          left.count(), std::chrono::hours(1) / milliseconds(1)));
    }
    if (interrupt != nullptr) {
      wait_ms = shorter(wait_ms, interrupt_check_period);
    }
    if (child.exit_notice() < 0) wait_ms = shorter(wait_ms, exit_check_period);

    std::array<pollfd, 3> fds{{{streams[0]->read_end.get(), POLLIN, 0},
                               {streams[1]->read_end.get(), POLLIN, 0},
                               {child.exit_notice(), POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      throw_system_error(errno, "cannot wait for " + path);
    }
    for (std::size_t k = 0; k < streams.size(); ++k) {
      if (fds[k].fd >= 0 && fds[k].revents != 0) {
        read_once(*streams[k], buffer, buffer.size());
      }
    }
  }
}

}  // namespace

child_result run_child(const std::string& path, const child_options& options) {
  child_result result;
  if (raised_signal(options.interrupt) != 0) {
    result.interrupted = true;
    return result;
  }
  const program_image image = image_of(path, options);

  owned_descriptor input = open_device("/dev/null", O_RDONLY, path);
  captured_stream out{{}, bounded_text(options.kept_bytes)};
  captured_stream err{{}, bounded_text(options.kept_bytes)};
  owned_descriptor out_write;
  if (options.out == stdout_target::captured) {
    out_write = capture_into(out, path);
  } else if (options.out == stdout_target::dev_full) {
    out_write = open_device("/dev/full", O_WRONLY, path);
  }
  owned_descriptor err_write = capture_into(err, path);
  pipe_ends report = make_pipe(path);
  pipe_ends go;
  if (options.count_migrations) go = make_pipe(path);
  std::string buffer(read_chunk, '\0');

  const child_plan plan{path.c_str(),      &image,
                        input.get(),       out_write.get(),
                        err_write.get(),   report.write_end.get(),
                        go.read_end.get(), go.write_end.get()};
  const steady::time_point started = steady::now();
  const pid_t pid = fork();
  if (pid < 0) throw_system_error(errno, "cannot start " + path);
  if (pid == 0) become_program(plan);
  started_child child(pid);
  // Only the child may hold the write ends, so that they close with it.
  input.reset();
  out_write.reset();
  err_write.reset();
  report.write_end.reset();
  owned_descriptor migrations;
  if (options.count_migrations) {
    const int counter = open_migration_counter(pid);
    if (counter >= 0) {
      migrations.reset(counter);
    } else {
      result.migrations_problem = "perf_event_open: " + system_reason(-counter);
    }
    go.read_end.reset();
    go.write_end.reset();  // the child goes on to exec
  }

  std::optional<steady::time_point> deadline;
  if (options.timeout_seconds > 0.0) {
    const double seconds =
        std::min(options.timeout_seconds, longest_deadline_seconds);
    deadline = started + std::chrono::duration_cast<steady::duration>(
                             std::chrono::duration<double>(seconds));
  }
  const ending end =
      watch(child, {&out, &err}, deadline, options.interrupt, buffer, path);
  result.wall_seconds =
      std::chrono::duration<double>(steady::now() - started).count();
  result.timed_out = end == ending::timed_out;
  result.interrupted = end == ending::interrupted;
  if (end == ending::interrupted) child.end_group();
  child.reap(result, path);
  // An inherited counter holds the threads' counts once they have exited.
  if (migrations.get() >= 0) {
    result.cpu_migrations = read_migration_counter(migrations.get());
    if (!result.cpu_migrations)
      result.migrations_problem = "unreadable counter";
  }
  if (options.end_orphans) end_every_child();

  read_what_is_there(out, buffer);
  read_what_is_there(err, buffer);
  result.out = out.text.text();
  result.out_dropped = out.text.dropped();
  result.err = err.text.text();
  result.err_dropped = err.text.dropped();

  // The report pipe is closed by now (by exec or by the child's exit):
  // this read does not wait.
  start_failure failure;
  if (read_retrying(report.read_end.get(), &failure, sizeof failure) ==
      static_cast<ssize_t>(sizeof failure)) {
    result.start_error = start_failure_text(failure, path);
  }
  return result;
}

}  // namespace pi_compare
