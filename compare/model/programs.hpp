// The four programs pi_compare runs, and what every result is measured
// against.
#pragma once

#include <string>
#include <vector>

#include "midpoint_rule.hpp"

namespace pi_compare {

// In the order the tables list them; the first is the serial kernel that
// every speedup is taken against.
inline const std::vector<std::string> all_programs{
    "pi_serial_plain", "pi_serial", "pi_partial_sums", "pi_locked_terms"};

inline const std::string serial_kernel_program = all_programs.front();

inline bool is_serial_program(const std::string& program) {
  return program == "pi_serial_plain" || program == "pi_serial";
}

constexpr double pi_double = 3.141592653589793;
constexpr double pi_tolerance = 1e-12;
// The programs beside pi_compare are built from the same source.
constexpr double terms_per_run = static_cast<double>(pi::n);

}  // namespace pi_compare
