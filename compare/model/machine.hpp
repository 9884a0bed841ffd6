// What a sweep ran on: recorded with its results so that figures from two
// machines are never mistaken for one another.
#pragma once

#include <map>
#include <string>

namespace pi_compare {

struct machine_info {
  std::string cpu_model;
  int cores = 1;              // processors this process may run on
  double load_average = 0.0;  // one-minute, at the start
  std::map<std::string, std::string>
      openmp_environment;  // OMP_*, GOMP_*, KMP_*
  std::string compiler;    // that built the programs beside pi_compare
  std::string build_type;
  std::string build_flags;
  std::string date_utc;  // ISO 8601
};

}  // namespace pi_compare
