// A run that broke what every run of the four programs must show.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pi_compare {

// Every check each run (or each group of runs) is held to, by the name a
// violation carries.
inline const std::vector<std::string> invariant_names{
    "finished-in-time",   "exit-status",
    "well-formed-report", "greeting-per-thread",
    "within-1e-12-of-pi", "serial-value-fixed",
    "team-of-one-serial", "two-thread-partial-sums-steady",
    "placed-as-asked",    "critical-entries"};

struct violation {
  std::string invariant;  // a short name, stable for scripts
  std::size_t run = 0;    // index into the sweep's records
  std::string detail;
};

}  // namespace pi_compare
