// Runs a built program as a user would: its own process, an environment set
// per run, standard output and error captured.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pi_test {

struct program_run {
  int exit_status = -1;  // -1 unless the program exited normally
  std::string out;
  std::string err;
};

enum class stdout_target { captured, dev_full, closed };

struct run_options {
  std::vector<std::string> args;
  // Overrides of the inherited environment; nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> env;
  stdout_target out = stdout_target::captured;
};

program_run run_program(const std::string& path, const run_options& options);

// The usual case: a team of the given size, nothing else changed.
program_run run_with_team(const std::string& path, int threads);

}  // namespace pi_test
