// What a sweep ran on: recorded with its results so that figures from two
// machines are never mistaken for one another.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pi_compare {

struct machine_info {
  std::string cpu_model;
  // The CPUs (hardware threads) this process may run on, saved as "cores".
  int usable_cpu_count = 1;
  double load_average = 0.0;               // one-minute, at the start
  std::optional<double> load_average_end;  // and at the end of the sweep
  std::map<std::string, std::string>
      openmp_environment;  // OMP_*, GOMP_*, KMP_*
  std::string compiler;    // that built the programs beside pi_compare
  std::string build_type;
  std::string build_flags;
  std::string date_utc;  // ISO 8601

  // For checking where the runs' threads ran; not saved.
  std::vector<int> usable_cpus;  // sorted
  std::map<int, long> core_of;   // the core of each usable CPU
  // Why CPU migrations cannot be counted here, or "".
  std::string migrations_problem;
};

}  // namespace pi_compare
