// Runs one program as a child process: its own process group, bounded
// capture of both streams, a deadline, an interrupt flag, and the system's
// reason when it cannot be executed.
#include "base/child_process.hpp"

#include "base/migration_counter.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

namespace pi_compare {
namespace {

using steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest the interrupt flag goes unread while we wait.
constexpr milliseconds interrupt_check_period{50};
// What a group asked to end gets before it is killed.
constexpr milliseconds termination_grace{100};
// Without an exit notice from the kernel (kernels before 5.3, or no
// descriptor left for it), how often we look whether the program is gone.
constexpr milliseconds exit_check_period{5};
// A pipe's default capacity: one read empties a full pipe.
constexpr std::size_t read_chunk = std::size_t{64} << 10U;
// Beyond this a timeout means no timeout, and the deadline cannot overflow.
constexpr double longest_deadline_seconds = 1e9;

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

class descriptor {
 public:
  descriptor() = default;
  explicit descriptor(int fd) : fd_(fd) {}
  descriptor(descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  descriptor& operator=(descriptor&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  ~descriptor() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A descriptor numbered 0, 1 or 2 would be overwritten in the child when
// the standard streams are put in place, so it is moved above them.
descriptor above_standard(descriptor fd, const std::string& what) {
  if (fd.get() > STDERR_FILENO) return fd;
  const int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) fail(errno, what);
  return descriptor(moved);
}

struct pipe_ends {
  descriptor read_end;
  descriptor write_end;
};

// Both ends close on exec: the child gets its end through dup2 only, so no
// program ever holds a descriptor it was not meant to.
pipe_ends make_pipe(const std::string& path) {
  const std::string what = "cannot create a pipe for " + path;
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_CLOEXEC) != 0) fail(errno, what);
  pipe_ends made{descriptor(ends[0]), descriptor(ends[1])};
  made.read_end = above_standard(std::move(made.read_end), what);
  made.write_end = above_standard(std::move(made.write_end), what);
  return made;
}

descriptor open_device(const char* device, int flags, const std::string& path) {
  const std::string what =
      std::string("cannot open ") + device + " for " + path;
  const int fd = open(device, flags | O_CLOEXEC);
  if (fd < 0) fail(errno, what);
  return above_standard(descriptor(fd), what);
}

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

struct captured_stream {
  descriptor read_end;  // closed at the end of the stream
  bounded_text text;
};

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

// What the child tells through the report pipe when it cannot become the
// program.
enum class start_step : int { group, input, output, error_output, cpus, exec };

struct start_failure {
  int step = 0;
  int error = 0;
};

std::string describe(const start_failure& failure, const std::string& path) {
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
  return what + ": " + std::generic_category().message(failure.error);
}

// A set of CPUs as sched_setaffinity takes it, sized for the highest.
class cpu_mask {
 public:
  explicit cpu_mask(const std::vector<int>& cpus) {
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
  cpu_mask(const cpu_mask&) = delete;
  cpu_mask& operator=(const cpu_mask&) = delete;
  cpu_mask(cpu_mask&&) = delete;
  cpu_mask& operator=(cpu_mask&&) = delete;
  ~cpu_mask() {
    if (set_ != nullptr) CPU_FREE(set_);
  }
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

[[noreturn]] void give_up(int report, start_step step) {
  const start_failure failure{static_cast<int>(step), errno};
  // Nothing is left to do when this fails: the status 127 still tells.
  [[maybe_unused]] const ssize_t written =
      write(report, &failure, sizeof failure);
  _exit(127);
}

[[noreturn]] void become_program(const child_plan& plan) {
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

// The started child until it is reaped; should anything throw before, the
// destructor ends its group and reaps it, so no process is left behind.
class started_child {
 public:
  explicit started_child(pid_t pid) : pid_(pid) {
    // The child does the same; whichever comes first closes the race.
    setpgid(pid_, pid_);
    const long notice = syscall(SYS_pidfd_open, pid_, 0);
    if (notice >= 0) exit_notice_ = descriptor(static_cast<int>(notice));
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

  void signal_group(int signal) const { kill(-pid_, signal); }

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

  // Kills what is left of the group, then reaps the program.
  void reap(child_result& result, const std::string& path) {
    signal_group(SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0) {
      if (errno != EINTR) fail(errno, "cannot wait for " + path);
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
  static double seconds_of(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) +
           1e-6 * static_cast<double>(tv.tv_usec);
  }

  pid_t pid_;
  descriptor exit_notice_;
  bool reaped_ = false;
};

bool raised(const volatile std::sig_atomic_t* flag) {
  return flag != nullptr && *flag != 0;
}

// The shorter of two poll timeouts, -1 meaning none.
int shorter(int wait_ms, milliseconds bound) {
  const auto bound_ms = static_cast<int>(bound.count());
  return wait_ms < 0 ? bound_ms : std::min(wait_ms, bound_ms);
}

enum class ending { exited, timed_out, interrupted };

struct watch_settings {
  std::optional<steady::time_point> deadline;
  const volatile std::sig_atomic_t* interrupt = nullptr;
};

// Reads the streams as they come until the program exits, the deadline
// passes or the interrupt flag rises, whichever is first. A stream that
// ends early (a program closing its output) changes nothing.
ending watch(const started_child& child,
             std::array<captured_stream*, 2> streams,
             const watch_settings& settings, std::string& buffer,
             const std::string& path) {
  for (;;) {
    if (raised(settings.interrupt)) return ending::interrupted;
    if (child.exited()) return ending::exited;
    int wait_ms = -1;
    if (settings.deadline) {
      const auto left =
          std::chrono::ceil<milliseconds>(*settings.deadline - steady::now());
      if (left.count() <= 0) return ending::timed_out;
      wait_ms = static_cast<int>(std::min<milliseconds::rep>(
          left.count(), std::chrono::hours(1) / milliseconds(1)));
    }
    if (settings.interrupt != nullptr) {
      wait_ms = shorter(wait_ms, interrupt_check_period);
    }
    if (child.exit_notice() < 0) wait_ms = shorter(wait_ms, exit_check_period);

    std::array<pollfd, 3> fds{{{streams[0]->read_end.get(), POLLIN, 0},
                               {streams[1]->read_end.get(), POLLIN, 0},
                               {child.exit_notice(), POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot wait for " + path);
    }
    for (std::size_t k = 0; k < streams.size(); ++k) {
      if (fds[k].fd >= 0 && fds[k].revents != 0) {
        read_once(*streams[k], buffer, buffer.size());
      }
    }
  }
}

// The children of this process, from every process's entry in /proc (the
// parent is the fourth field of /proc/PID/stat, after the name in
// parentheses, which may hold anything).
std::vector<pid_t> own_children() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc", error), end;
       !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    char* last = nullptr;
    const long pid = std::strtol(name.c_str(), &last, 10);
    if (pid <= 0 || *last != '\0') continue;
    std::array<char, 512> stat{};
    const std::string path = entry->path().string() + "/stat";
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) continue;
    const std::size_t got = std::fread(stat.data(), 1, stat.size() - 1, file);
    std::fclose(file);
    const std::string_view text(stat.data(), got);
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string_view::npos) continue;
    long parent = 0;
    char state = 0;
    if (std::sscanf(stat.data() + name_end + 1, " %c %ld", &state, &parent) ==
            2 &&
        parent == self) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  return children;
}

// Kills every child left, with its group when it leads one, reaps it,
// and goes on with what their deaths hand over, until no child is left.
void end_every_child() {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return;  // ECHILD: none at all
    }
    const std::vector<pid_t> children = own_children();
    if (children.empty()) {
      // Only a zombie, or /proc cannot be read: reap what is there.
      if (waitpid(-1, nullptr, WNOHANG) <= 0) return;
      continue;
    }
    for (const pid_t child : children) {
      if (getpgid(child) == child) kill(-child, SIGKILL);
      kill(child, SIGKILL);
    }
    for (const pid_t child : children) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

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

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void read_nonblocking(const descriptor& read_end, const std::string& path) {
  const int flags = fcntl(read_end.get(), F_GETFL);
  if (flags < 0 || fcntl(read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    fail(errno, "cannot set up a pipe for " + path);
  }
}

}  // namespace

child_result run_child(const std::string& path, const child_options& options) {
  child_result result;
  if (raised(options.interrupt)) {
    result.interrupted = true;
    return result;
  }
  std::vector<std::string> arg_strings{path};
  arg_strings.insert(arg_strings.end(), options.args.begin(),
                     options.args.end());
  std::vector<std::string> env_strings = merged_environment(options.env);
  std::vector<char*> argv = pointers_to(arg_strings);
  std::vector<char*> envp = pointers_to(env_strings);

  descriptor input = open_device("/dev/null", O_RDONLY, path);
  captured_stream out{{}, bounded_text(options.kept_bytes)};
  captured_stream err{{}, bounded_text(options.kept_bytes)};
  descriptor out_write;
  if (options.out == stdout_target::captured) {
    pipe_ends ends = make_pipe(path);
    out.read_end = std::move(ends.read_end);
    out_write = std::move(ends.write_end);
    read_nonblocking(out.read_end, path);
  } else if (options.out == stdout_target::dev_full) {
    out_write = open_device("/dev/full", O_WRONLY, path);
  }
  pipe_ends err_ends = make_pipe(path);
  err.read_end = std::move(err_ends.read_end);
  read_nonblocking(err.read_end, path);
  pipe_ends report = make_pipe(path);
  pipe_ends go;
  if (options.count_migrations) go = make_pipe(path);
  std::string buffer(read_chunk, '\0');
  const cpu_mask cpus(options.cpus);

  const child_plan plan{path.c_str(),
                        argv.data(),
                        envp.data(),
                        input.get(),
                        out_write.get(),
                        err_ends.write_end.get(),
                        report.write_end.get(),
                        go.read_end.get(),
                        go.write_end.get(),
                        cpus.set(),
                        cpus.bytes()};
  const steady::time_point started = steady::now();
  const pid_t pid = fork();
  if (pid < 0) fail(errno, "cannot start " + path);
  if (pid == 0) become_program(plan);
  started_child child(pid);
  // Only the child may hold the write ends, so that they close with it.
  input.reset();
  out_write.reset();
  err_ends.write_end.reset();
  report.write_end.reset();
  descriptor migrations;
  if (options.count_migrations) {
    const int counter = open_migration_counter(pid);
    if (counter >= 0) {
      migrations.reset(counter);
    } else {
      result.migrations_problem =
          "perf_event_open: " + std::generic_category().message(-counter);
    }
    go.read_end.reset();
    go.write_end.reset();  // the child goes on to exec
  }

  watch_settings settings;
  settings.interrupt = options.interrupt;
  if (options.timeout_seconds > 0.0) {
    const double seconds =
        std::min(options.timeout_seconds, longest_deadline_seconds);
    settings.deadline = started + std::chrono::duration_cast<steady::duration>(
                                      std::chrono::duration<double>(seconds));
  }
  const ending end = watch(child, {&out, &err}, settings, buffer, path);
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
  ssize_t got = -1;
  do {
    got = read(report.read_end.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    result.start_error = describe(failure, path);
  }
  return result;
}

bool adopt_orphans() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

}  // namespace pi_compare
