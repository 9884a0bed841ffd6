// A sweep: every selected program at every team size, warm-up runs first,
// then the counted runs, each group in an order shuffled from a seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "report_parser.hpp"

namespace pi_compare {

// In the order the tables list them; the first is the speedup baseline.
inline const std::vector<std::string> all_programs{
    "pi_serial_plain", "pi_serial", "pi_partial_sums", "pi_locked_terms"};

inline bool is_serial_program(const std::string& program) {
  return program == "pi_serial_plain" || program == "pi_serial";
}

struct planned_run {
  std::string program;
  int team = 1;
  bool warmup = false;
  int repeat = 0;                 // 0-based within its cell and kind
  std::size_t configuration = 0;  // index into the sweep's configurations
  std::string config;             // that configuration's label
};

// The shuffle is spelled out rather than left to std::shuffle, so that a
// seed gives the same order with every standard library.
std::vector<planned_run> plan_runs(const std::vector<std::string>& programs,
                                   const std::vector<int>& teams, int warmup,
                                   int runs, std::uint64_t seed);

struct run_settings {
  std::string bin_dir;
  std::map<std::string, std::optional<std::string>> env;  // beyond the team
  double timeout_seconds = 0.0;
  // Passed to every run: when it rises, the running program's group is
  // ended and its record says interrupted.
  const volatile std::sig_atomic_t* interrupt = nullptr;
};

struct run_record {
  planned_run plan;
  int order = 0;  // position in the sweep
  child_result child;
  std::optional<parsed_report> report;
  std::string parse_problem;
};

run_record execute(const planned_run& plan, const run_settings& settings,
                   int order);

}  // namespace pi_compare
