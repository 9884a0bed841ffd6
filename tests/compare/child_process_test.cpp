// The process runner against programs that misbehave: descendants holding
// its pipes, floods of output, files that cannot be executed, too few
// descriptors, interrupts, and closed standard descriptors.
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <array>
#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.hpp"
#include "support/locations.hpp"
#include "support/read_file.hpp"
#include "support/run_compare.hpp"
#include "support/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

using pi_test::read_file;
using pi_test::run_compare;
using pi_test::scratch_folder;

std::vector<pid_t> pids_in(const std::string& path) {
  std::vector<pid_t> pids;
  std::istringstream text(read_file(path));
  for (pid_t pid = 0; text >> pid;) pids.push_back(pid);
  return pids;
}

// While it lives, what the runs leave behind is reparented to this process
// instead of to init, so that we can tell whether it was killed, and reap
// it. On the way out nothing of it is left running.
class orphan_catcher {
 public:
  orphan_catcher() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  orphan_catcher(const orphan_catcher&) = delete;
  orphan_catcher& operator=(const orphan_catcher&) = delete;
  orphan_catcher(orphan_catcher&&) = delete;
  orphan_catcher& operator=(orphan_catcher&&) = delete;
  ~orphan_catcher() {
    if (!reap_all()) {
      ADD_FAILURE() << "processes were left running";
      for (const pid_t pid : known_) {
        // Only a child of ours that is still running is killed here.
        if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL);
      }
      reap_all();
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  // The signal that ended an orphan, 0 when it exited by itself or is not
  // known to have ended. A killed process dies a moment after the kill, so
  // this waits for it, for seconds at most (the orphans would live 30 s).
  int ended_by(pid_t pid) {
    known_.push_back(pid);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (statuses_.count(pid) == 0 && !reaped_elsewhere(pid) &&
           std::chrono::steady_clock::now() < until) {
      if (!reap_some())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto found = statuses_.find(pid);
    if (found == statuses_.end()) return 0;
    return WIFSIGNALED(found->second) ? WTERMSIG(found->second) : 0;
  }

  // Gone without passing through here: a program that a signal kills may
  // still reap, on its way out, the descendant the same signal killed a
  // moment before.
  [[nodiscard]] bool gone(pid_t pid) {
    return ended_by(pid) != 0 || reaped_elsewhere(pid);
  }

 private:
  static bool reaped_elsewhere(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
  }

  // True when something was reaped.
  bool reap_some() {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid > 0) statuses_[pid] = status;
    return pid > 0;
  }

  // True once no child of ours is left, within seconds.
  bool reap_all() {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      int status = 0;
      const pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid > 0) {
        statuses_[pid] = status;
      } else if (pid < 0) {
        return true;  // no children at all
      } else if (std::chrono::steady_clock::now() >= until) {
        return false;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }

  std::map<pid_t, int> statuses_;
  std::vector<pid_t> known_;
};

pi_compare::child_result run_shell(const std::string& script,
                                   double timeout_seconds = 20.0) {
  pi_compare::child_options options;
  options.args = {"-c", script};
  options.timeout_seconds = timeout_seconds;
  return pi_compare::run_child("/bin/sh", options);
}

TEST(ChildProcess, RunEndsWhenTheProgramExitsThoughADescendantHoldsItsPipes) {
  struct descendant_case {
    const char* what;
    const char* start;  // starts the descendant in the background
  };
  const descendant_case cases[] = {
      {"holding both pipes", "sleep 30 &"},
      {"holding standard output only", "sleep 30 2>/dev/null &"},
      {"holding standard error only", "sleep 30 >/dev/null &"},
      {"writing without end", "yes >&2 &"},
      {"ignoring SIGTERM", "(trap '' TERM; sleep 30) &"},
  };
  const scratch_folder scratch;
  const std::string dir = scratch.path().string();
  for (const descendant_case& c : cases) {
    orphan_catcher catcher;
    const std::string pid_file = dir + "/pid";
    const auto run = run_shell(std::string(c.start) + " echo $! >" + pid_file +
                               "; echo report; exit 0");
    EXPECT_EQ(run.exit_status, std::optional<int>(0)) << c.what;
    EXPECT_FALSE(run.timed_out) << c.what;
    EXPECT_EQ(run.out, "report\n") << c.what;
    EXPECT_EQ(run.start_error, "") << c.what;
    const std::vector<pid_t> descendants = pids_in(pid_file);
    ASSERT_EQ(descendants.size(), 1U) << c.what;
    EXPECT_EQ(catcher.ended_by(descendants[0]), SIGKILL) << c.what;
  }
}

// Under a subreaper with end_orphans, what leaves the program's group and
// session is ended with the run too, down to a helper of a helper; none is
// left for the catcher, and none is running when run_child returns.
TEST(ChildProcess, OrphansThatLeftTheGroupEndWithTheRun) {
  orphan_catcher catcher;
  const scratch_folder scratch;
  const std::string pid_file = scratch.file("escaped");
  pi_compare::child_options options;
  // The program waits until the second helper is in its own session and
  // has started the third.
  options.args = {
      "-c", "setsid sleep 30 </dev/null >/dev/null 2>&1 & echo $! >" +
                pid_file + "; setsid sh -c 'sleep 30 & echo $! >>" + pid_file +
                "; wait' </dev/null >/dev/null 2>&1 & "
                "while [ $(wc -l <" +
                pid_file + ") -lt 2 ]; do sleep 0.01; done; echo report"};
  options.timeout_seconds = 20.0;
  options.end_orphans = true;
  const auto run = pi_compare::run_child("/bin/sh", options);
  EXPECT_EQ(run.exit_status, std::optional<int>(0));
  EXPECT_EQ(run.out, "report\n");
  const std::vector<pid_t> escaped = pids_in(pid_file);
  ASSERT_EQ(escaped.size(), 2U);
  for (const pid_t pid : escaped) {
    errno = 0;
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << pid << " still runs";
  }
}

TEST(ChildProcess, ProgramThatClosesItsOutputEarlyIsWaitedFor) {
  const auto run = run_shell("echo early; exec >&- 2>&-; sleep 0.2; exit 3");
  EXPECT_EQ(run.exit_status, std::optional<int>(3));
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.out, "early\n");
}

// The timeout leaves a loaded machine seconds to start the shell and its
// descendant, so that what it kills is always both.
TEST(ChildProcess, TimeoutKillsTheProgramAndEverythingItStarted) {
  orphan_catcher catcher;
  const scratch_folder scratch;
  const std::string pid_file = scratch.file("pid");
  const auto run = run_shell(
      "sleep 30 & echo $! >" + pid_file + "; echo started; exec sleep 30", 2.0);
  EXPECT_TRUE(run.timed_out);
  EXPECT_FALSE(run.interrupted);
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_EQ(run.out, "started\n");
  const std::vector<pid_t> descendants = pids_in(pid_file);
  ASSERT_EQ(descendants.size(), 1U);
  EXPECT_EQ(catcher.ended_by(descendants[0]), SIGKILL);
}

// 100 MiB of output: what is kept stays at the limit, the middle is
// counted, and the end (where a report would be) is still there.
TEST(ChildProcess, FloodOfOutputKeepsHeadAndTailWithinTheLimit) {
  constexpr std::size_t flood = std::size_t{100} << 20U;
  struct flood_case {
    const char* redirect;
    bool on_stdout;
  };
  for (const flood_case c : {flood_case{"", true}, flood_case{">&2", false}}) {
    const auto run = run_shell("{ yes | head -c " + std::to_string(flood) +
                               "; echo last line; } " + c.redirect);
    ASSERT_EQ(run.exit_status, std::optional<int>(0)) << run.err.substr(0, 200);
    const std::string& kept = c.on_stdout ? run.out : run.err;
    const std::size_t dropped = c.on_stdout ? run.out_dropped : run.err_dropped;
    EXPECT_EQ(kept.size(), pi_compare::default_kept_bytes);
    EXPECT_EQ(dropped, flood + 10 - pi_compare::default_kept_bytes);
    EXPECT_EQ(kept.rfind("y\ny\n", 0), 0U);
    EXPECT_EQ(kept.substr(kept.size() - 12), "y\nlast line\n");
  }
}

TEST(ChildProcess, KeptTextIsTheWholeStreamUpToTheLimitThenHeadAndTail) {
  struct kept_case {
    std::size_t limit;
    const char* script;
    const char* kept;
    std::size_t dropped;
  };
  const kept_case cases[] = {
      {10, "printf ''", "", 0},
      {10, "printf 0123456789", "0123456789", 0},
      {10, "printf 0123456789a", "012346789a", 1},
      {10, "printf abcdefghijklmnopqrstuvwxyz", "abcdevwxyz", 16},
      {10, "for c in a b c d e f g h i j k l m n o; do printf $c; done",
       "abcdeklmno", 5},
      {5, "printf abcdefg", "abefg", 2},
      {1, "printf abc", "c", 2},
      {0, "printf abc", "", 3},
  };
  for (const kept_case& c : cases) {
    pi_compare::child_options options;
    options.args = {"-c", c.script};
    options.kept_bytes = c.limit;
    options.timeout_seconds = 20.0;
    const auto run = pi_compare::run_child("/bin/sh", options);
    EXPECT_EQ(run.out, c.kept) << c.script;
    EXPECT_EQ(run.out_dropped, c.dropped) << c.script;
  }
}

TEST(ChildProcess, UnexecutableProgramReportsTheSystemsReason) {
  const scratch_folder scratch;
  const std::string dir = scratch.path().string();
  auto write_file = [&](const std::string& name, const std::string& text,
                        fs::perms perms) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    fs::permissions(path, perms);
    return path;
  };
  const auto executable = fs::perms::owner_all | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec;
  fs::create_directory(dir + "/a_directory");
  struct unexecutable_case {
    std::string path;
    const char* reason;
  };
  const unexecutable_case cases[] = {
      {dir + "/a_directory", "Permission denied"},
      {write_file("not_executable", "#!/bin/sh\necho hi\n",
                  fs::perms::owner_read | fs::perms::owner_write),
       "Permission denied"},
      {write_file("bad_interpreter", "#!/nonexistent/interpreter\n",
                  executable),
       "No such file or directory"},
      {write_file("no_format", "echo this is text, not a program\n",
                  executable),
       "Exec format error"},
      {dir + "/missing", "No such file or directory"},
  };
  for (const unexecutable_case& c : cases) {
    const auto run = pi_compare::run_child(c.path, {});
    EXPECT_EQ(run.exit_status, std::optional<int>(127)) << c.path;
    EXPECT_EQ(run.start_error, "cannot execute " + c.path + ": " + c.reason);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

// A program runs only on the CPUs it is given; CPUs it cannot have (none
// of them on this machine) stop it before it executes, with the reason.
TEST(ChildProcess, RunsOnlyOnTheCpusGiven) {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) last = cpu;
  }
  ASSERT_GE(last, 0);
  pi_compare::child_options options;
  options.args = {"-c", "grep Cpus_allowed_list /proc/self/status"};
  options.cpus = {last};
  const auto bound = pi_compare::run_child("/bin/sh", options);
  EXPECT_EQ(bound.exit_status, std::optional<int>(0)) << bound.start_error;
  EXPECT_EQ(bound.out, "Cpus_allowed_list:\t" + std::to_string(last) + "\n");

  options.cpus = {(1 << 16) - 1};
  const auto refused = pi_compare::run_child("/bin/sh", options);
  EXPECT_EQ(refused.exit_status, std::optional<int>(127));
  EXPECT_EQ(refused.start_error,
            "cannot bind /bin/sh to its CPUs: Invalid argument");
  EXPECT_EQ(refused.out, "");
}

// Set by SIGALRM once the program under test has started what it starts.
volatile std::sig_atomic_t interrupt_flag = 0;
std::array<char, 4096> ready_path{};

void raise_when_ready(int /*signal*/) {
  if (access(ready_path.data(), F_OK) == 0) interrupt_flag = 1;
}

TEST(ChildProcess, InterruptEndsTheProgramAndItsGroup) {
  struct sigaction raise_flag {};
  raise_flag.sa_handler = raise_when_ready;
  // poll() is never restarted, so the flag is still seen at once; the rest
  // of this process is spared the interrupted calls.
  raise_flag.sa_flags = SA_RESTART;
  sigemptyset(&raise_flag.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGALRM, &raise_flag, &before), 0);

  struct interrupt_case {
    const char* what;
    const char* trap;
    int ending_signal;
  };
  const interrupt_case cases[] = {
      {"ending on SIGTERM", "", SIGTERM},
      {"ignoring SIGTERM", "trap '' TERM;", SIGKILL},
  };
  const scratch_folder scratch;
  const std::string dir = scratch.path().string();
  const std::string pid_file = dir + "/pid";
  const std::string ready = dir + "/ready";
  ASSERT_LT(ready.size(), ready_path.size());
  ready.copy(ready_path.data(), ready.size());
  for (const interrupt_case& c : cases) {
    orphan_catcher catcher;
    fs::remove(ready);
    interrupt_flag = 0;
    const itimerval ticks{{0, 20'000}, {0, 20'000}};
    setitimer(ITIMER_REAL, &ticks, nullptr);
    pi_compare::child_options options;
    // The flag rises once the descendant is known, then the group ends.
    std::string script = c.trap;
    script += " sleep 30 & echo $! >" + pid_file;
    script += "; : >" + ready + "; sleep 30";
    options.args = {"-c", script};
    options.timeout_seconds = 20.0;
    options.interrupt = &interrupt_flag;
    const auto run = pi_compare::run_child("/bin/sh", options);
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_TRUE(run.interrupted) << c.what;
    EXPECT_FALSE(run.timed_out) << c.what;
    EXPECT_EQ(run.signal, c.ending_signal) << c.what;
    const std::vector<pid_t> descendants = pids_in(pid_file);
    ASSERT_EQ(descendants.size(), 1U) << c.what;
    EXPECT_TRUE(catcher.gone(descendants[0])) << c.what;
  }
  sigaction(SIGALRM, &before, nullptr);

  // Raised before the run: nothing is started.
  const std::string untouched = dir + "/untouched";
  pi_compare::child_options options;
  options.args = {"-c", "echo ran >" + untouched};
  options.interrupt = &interrupt_flag;
  const auto run = pi_compare::run_child("/bin/sh", options);
  EXPECT_TRUE(run.interrupted);
  EXPECT_FALSE(fs::exists(untouched));
}

// pi_compare itself over stand-ins that misbehave.
TEST(CompareHostilePrograms, DescendantHoldingThePipesDelaysNothing) {
  orphan_catcher catcher;
  const scratch_folder scratch;
  const std::string pid_file = scratch.file("pids");
  const auto run = run_compare(
      {"--bin-dir", pi_test::locations::fake_bin_dir, "--programs", "pi_serial",
       "--threads", "1", "--runs", "2", "--warmup", "1", "--timeout", "20",
       "--quiet", "--env", "FAKE_FAULT=descendant", "--env",
       "FAKE_PID_FILE=" + pid_file});
  EXPECT_EQ(run.exit_status, std::optional<int>(0)) << run.err;
  EXPECT_EQ(run.err.find("FAILED"), std::string::npos) << run.err;
  const std::vector<pid_t> descendants = pids_in(pid_file);
  EXPECT_EQ(descendants.size(), 3U);
  // pi_compare collects its programs' orphans itself, so none reaches the
  // catcher: each is already killed and reaped when pi_compare is done.
  for (const pid_t pid : descendants) {
    errno = 0;
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << pid;
  }
}

// What the tool may hold while a program floods it: far below the 100 MB
// it is sent. AddressSanitizer's shadow memory and quarantine add about 60
// MB that the tool does not keep, so its build is allowed more, still
// below what keeping the flood would take.
#if defined(__SANITIZE_ADDRESS__)
constexpr long flooded_rss_limit_kib = 96L << 10U;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long flooded_rss_limit_kib = 96L << 10U;
#else
constexpr long flooded_rss_limit_kib = 64L << 10U;
#endif
#else
constexpr long flooded_rss_limit_kib = 64L << 10U;
#endif

// 100 MB before the report: the run fails its layout check, and the tool's
// own memory stays far below what keeping it all would take.
TEST(CompareHostilePrograms, FloodOfOutputKeepsTheToolSmall) {
  const auto run =
      run_compare({"--bin-dir", pi_test::locations::fake_bin_dir, "--programs",
                   "pi_serial", "--threads", "1", "--runs", "1", "--warmup",
                   "0", "--quiet", "--env", "FAKE_FAULT=flood"});
  EXPECT_EQ(run.exit_status, std::optional<int>(1));
  EXPECT_NE(run.err.find("FAILED well-formed-report: pi_serial"),
            std::string::npos)
      << run.err.substr(0, 2000);
  EXPECT_LT(run.max_rss_kib, flooded_rss_limit_kib);
}

TEST(CompareHostilePrograms, UnexecutableProgramFailsWithTheSystemsReason) {
  const scratch_folder scratch;
  const std::string dir = scratch.path().string();
  const std::string program = dir + "/pi_serial";
  std::ofstream(program) << "this is text, not a program\n";
  fs::permissions(program, fs::perms::owner_all);
  const auto run =
      run_compare({"--bin-dir", dir, "--programs", "pi_serial", "--threads",
                   "1", "--runs", "1", "--warmup", "0", "--quiet"});
  EXPECT_EQ(run.exit_status, std::optional<int>(1));
  EXPECT_NE(run.err.find("FAILED exit-status: pi_serial with 1 thread, run 0: "
                         "cannot execute " +
                         program + ": Exec format error"),
            std::string::npos)
      << run.err;
}

std::set<int> open_descriptors() {
  std::set<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    fds.insert(std::stoi(entry.path().filename().string()));
  }
  // The directory iterator's own descriptor is gone by now.
  std::set<int> open;
  for (const int fd : fds) {
    if (fcntl(fd, F_GETFD) >= 0) open.insert(fd);
  }
  return open;
}

struct limited_run {
  bool ran = false;     // the program ran and printed what it should
  std::string problem;  // a failure that is not the clear error
};

// One run with `soft` descriptors allowed; afterwards `hard` are.
limited_run run_with_descriptor_limit(rlim_t soft, rlim_t hard) {
  const rlimit few{soft, hard};
  setrlimit(RLIMIT_NOFILE, &few);
  limited_run outcome;
  std::exception_ptr thrown;
  try {
    pi_compare::child_options options;
    options.args = {"-c", "echo ran"};
    const auto run = pi_compare::run_child("/bin/sh", options);
    outcome.ran = run.exited_zero() && run.out == "ran\n";
    if (!outcome.ran) outcome.problem = "the run failed";
  } catch (...) {
    thrown = std::current_exception();
  }
  // Looked at with descriptors to spare: a sanitizer's checks need some.
  const rlimit enough{hard, hard};
  setrlimit(RLIMIT_NOFILE, &enough);
  if (!thrown) return outcome;
  try {
    std::rethrow_exception(thrown);
  } catch (const std::system_error& error) {
    const std::regex clear("cannot [a-z/ ]+ for /bin/sh: Too many open files");
    if (!std::regex_match(error.what(), clear)) {
      outcome.problem = std::string("unclear: ") + error.what();
    }
  } catch (...) {
    outcome.problem = "not a std::system_error";
  }
  return outcome;
}

// With every descriptor limit from "none left" to "enough", a run either
// succeeds or throws an error naming its step and the program, and leaves
// no descriptor open either way.
TEST(ChildProcessDeathTest, TooFewDescriptorsGiveAClearErrorAndLeakNone) {
  const auto exercise = [] {
    // Every free number below the highest open one is filled, so that the
    // limit alone says how many descriptors a run can get.
    const int highest = *open_descriptors().rbegin();
    for (int fd = 0; fd < highest; ++fd) {
      if (fcntl(fd, F_GETFD) < 0) dup2(highest, fd);
    }
    const std::set<int> before = open_descriptors();
    const rlim_t lowest_limit = static_cast<rlim_t>(highest) + 1;
    constexpr rlim_t most_extra = 10;
    int failures = 0;
    bool last_ran = false;
    for (rlim_t extra = 0; extra <= most_extra; ++extra) {
      const limited_run outcome = run_with_descriptor_limit(
          lowest_limit + extra, lowest_limit + most_extra);
      if (!outcome.problem.empty()) {
        std::cerr << "with " << extra << " free: " << outcome.problem << "\n";
        std::_Exit(1);
      }
      failures += outcome.ran ? 0 : 1;
      last_ran = outcome.ran;
      if (open_descriptors() != before) {
        std::cerr << "descriptors leaked with " << extra << " free\n";
        std::_Exit(1);
      }
    }
    std::_Exit(failures > 0 && last_ran ? 0 : 1);
  };
  EXPECT_EXIT(exercise(), testing::ExitedWithCode(0), "");
}

// Closed standard descriptors, in a forked process of their own: the
// function fills them, and runs work even without it.
TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNull) {
  const std::vector<std::vector<int>> closed_sets = {{},  {0},    {1},
                                                     {2}, {0, 1}, {0, 1, 2}};
  for (const std::vector<int>& closed : closed_sets) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (const int fd : closed) close(fd);
      if (!pi_compare::ensure_standard_descriptors()) _exit(2);
      for (const int fd : closed) {
        std::array<char, 64> target{};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t size =
            readlink(link.c_str(), target.data(), target.size());
        const auto length = static_cast<std::size_t>(size > 0 ? size : 0);
        if (std::string(target.data(), length) != "/dev/null") {
          _exit(3);
        }
      }
      std::array<int, 2> ends{};
      if (pipe(ends.data()) != 0 || ends[0] <= 2 || ends[1] <= 2) _exit(4);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "closed " << closed.size() << " descriptors: status " << status;
  }
}

TEST(StandardDescriptors, RunsWorkWithAllThreeClosed) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    close(1);
    close(2);
    pi_compare::child_options options;
    // cat ends at once: its input is /dev/null, not ours.
    options.args = {"-c", "echo out; echo err >&2; cat"};
    options.timeout_seconds = 20.0;
    try {
      const auto run = pi_compare::run_child("/bin/sh", options);
      _exit(run.exited_zero() && run.out == "out\n" && run.err == "err\n" ? 0
                                                                          : 3);
    } catch (...) {
      _exit(4);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "status " << status;
}

// The switches come from wait4 for the program and everything it waited
// for; the migrations from a counter inherited by its descendants: a shell
// held to one CPU and then moved to another must have migrated at least
// once. Where the kernel forbids the counter, the run says why and still
// runs.
TEST(ChildProcess, SwitchesAndMigrationsAreCountedForEveryDescendant) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  if (cpus.size() < 2 || access("/usr/bin/taskset", X_OK) != 0) {
    GTEST_SKIP() << "needs two usable CPUs and taskset";
  }
  pi_compare::child_options options;
  options.args = {"-c", "sleep 0.02; taskset -c " + std::to_string(cpus[0]) +
                            " sh -c 'taskset -p -c " + std::to_string(cpus[1]) +
                            " $$ >/dev/null; :'"};
  options.timeout_seconds = 20.0;
  options.count_migrations = true;
  const auto run = pi_compare::run_child("/bin/sh", options);
  ASSERT_TRUE(run.exited_zero()) << run.err;
  EXPECT_GE(run.voluntary_switches, 1);
  if (pi_compare::migration_counting_problem().empty()) {
    ASSERT_TRUE(run.cpu_migrations) << run.migrations_problem;
    EXPECT_GE(*run.cpu_migrations, 1U);
  } else {
    EXPECT_FALSE(run.cpu_migrations);
    EXPECT_NE(run.migrations_problem, "");
  }
  options.count_migrations = false;
  EXPECT_FALSE(pi_compare::run_child("/bin/sh", options).cpu_migrations);
}

}  // namespace
