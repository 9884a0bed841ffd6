// Starts a program directly (no shell) in an environment of our choosing,
// captures what it writes, and takes its exit status and resource use.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pi_compare {

enum class stdout_target { captured, dev_full, closed };

// A valid report of a team of 4096 threads is about 190 KB; anything far
// beyond that is not a report, and keeping all of it would only cost memory.
inline constexpr std::size_t default_kept_bytes = std::size_t{1} << 20U;

struct child_options {
  std::vector<std::string> args;
  // Overrides of the inherited environment; nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  double timeout_seconds = 0.0;  // 0: wait for ever
  stdout_target out = stdout_target::captured;
  // When it turns nonzero (a signal handler sets it), the child's whole
  // process group is ended and run_child returns at once with
  // interrupted = true. Looked at every 50 ms at least, and at once when a
  // signal interrupts the wait.
  const volatile std::sig_atomic_t* interrupt = nullptr;
  // Per stream: kept whole up to this size; beyond it the first and the
  // last half of it are kept and the bytes between are counted as dropped.
  std::size_t kept_bytes = default_kept_bytes;
  // Count the CPU migrations of the program and its threads (a software
  // performance counter opened before it executes).
  bool count_migrations = false;
  // Once the program is reaped, every other child of this process is
  // killed and reaped, and so on until none is left: under adopt_orphans(),
  // what the run left behind, however far it strayed from the program's
  // process group. Only for a process that starts no other children of its
  // own meanwhile.
  bool end_orphans = false;
  // When not empty, the only CPUs the program may run on, set before it
  // executes: what binds a program that no OpenMP runtime places.
  std::vector<int> cpus;
};

struct child_result {
  std::optional<int> exit_status;  // set when the program exited by itself
  int signal = 0;                  // set when a signal ended it
  bool timed_out = false;          // the program itself outlived the timeout
  bool interrupted = false;        // ended because the interrupt flag rose
  double wall_seconds = 0.0;       // start to the program's exit
  double user_seconds = 0.0;
  double system_seconds = 0.0;
  long max_rss_kib = 0;
  // Context switches of the program and its threads (wait4's accounting):
  // given up waiting, and taken by the scheduler.
  long voluntary_switches = 0;
  long involuntary_switches = 0;
  // Set when counted; with count_migrations and none, the system's reason
  // in migrations_problem.
  std::optional<std::uint64_t> cpu_migrations;
  std::string migrations_problem;
  std::string out;
  std::string err;
  std::size_t out_dropped = 0;  // bytes of stdout not kept (the middle)
  std::size_t err_dropped = 0;
  // Why the program could not be executed, with the system's reason
  // ("cannot execute /x/pi_serial: Exec format error"), or "". The child
  // then exits with status 127.
  std::string start_error;

  [[nodiscard]] bool exited_zero() const {
    return exit_status.has_value() && *exit_status == 0;
  }
};

// The program runs in a process group of its own, with standard input from
// /dev/null. The run ends when the program itself exits: what it left in the
// pipes is read, and whatever it started that is still in its group is
// killed, so that a descendant holding a pipe open delays nothing. At the
// timeout or an interrupt the whole group is ended too.
//
// Throws std::system_error naming the step and the program ("cannot create
// a pipe for /x/pi_serial: Too many open files") when the program cannot be
// started at all; no descriptor and no process is left behind then. An
// interrupt already raised on entry starts nothing.
child_result run_child(const std::string& path, const child_options& options);

// Makes this process the subreaper of everything it starts: a descendant
// whose parent exits (a program's `setsid helper &`) becomes this
// process's child instead of init's, for end_every_child (run_child's
// end_orphans) to end. False when the kernel cannot (before Linux 3.4).
bool adopt_orphans();

// Kills every child of this process, with its group when it leads one,
// reaps it, and goes on with what their deaths hand over, until no child
// is left.
void end_every_child();

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that
// no pipe or file opened later takes one of their numbers (and a program
// started later writes its report into it); false when that fails.
bool ensure_standard_descriptors();

// Why the CPU migrations of a program cannot be counted here, or "" when
// they can: a counter on this process is opened and closed again.
std::string migration_counting_problem();

}  // namespace pi_compare
