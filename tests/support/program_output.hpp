// Runs a built program as a user would and checks what it printed, through
// the same process runner and report parser that pi_compare uses.
#pragma once

#include <string>

#include "base/child_process.hpp"
#include "reading/report_parser.hpp"

namespace pi_test {

using pi_compare::frame_variant;

// A team of the given size, nothing else changed.
pi_compare::child_result run_with_team(const std::string& path, int threads);

struct checked_output {
  std::string problem;  // empty when the layout holds
  int team_size = 0;    // greeting lines seen (OpenMP variant)
  std::string computed_pi_line;
  double result = 0.0;

  [[nodiscard]] bool ok() const { return problem.empty(); }
};

// The whole output: greeting lines (every thread once, all before the
// report) or the notice, then the report lines in their exact layout.
checked_output check_output(const std::string& out, frame_variant variant);

}  // namespace pi_test
