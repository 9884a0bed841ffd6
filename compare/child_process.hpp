// Starts a program directly (no shell) in an environment of our choosing,
// captures what it writes, and takes its exit status and resource use.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pi_compare {

enum class stdout_target { captured, dev_full, closed };

struct child_options {
  std::vector<std::string> args;
  // Overrides of the inherited environment; nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  double timeout_seconds = 0.0;  // 0: wait for ever
  stdout_target out = stdout_target::captured;
};

struct child_result {
  std::optional<int> exit_status;  // set when the program exited by itself
  int signal = 0;                  // set when a signal ended it
  bool timed_out = false;          // killed at the timeout
  double wall_seconds = 0.0;       // start to reaped, as seen from here
  double user_seconds = 0.0;
  double system_seconds = 0.0;
  long max_rss_kib = 0;
  std::string out;
  std::string err;

  [[nodiscard]] bool exited_zero() const {
    return exit_status.has_value() && *exit_status == 0;
  }
};

// Throws std::system_error when the process cannot be started at all; a
// program that cannot be executed exits with status 127.
child_result run_child(const std::string& path, const child_options& options);

}  // namespace pi_compare
