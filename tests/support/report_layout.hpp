// Reads a program's standard output back and checks it line by line against
// the fixed layout of the greeting, the notice and the report.
#pragma once

#include <string>
#include <vector>

namespace pi_test {

enum class frame_variant { openmp, plain };

struct checked_output {
  std::string problem;  // empty when the layout holds
  int team_size = 0;    // greeting lines seen (OpenMP variant)
  std::string computed_pi_line;
  double result = 0.0;

  [[nodiscard]] bool ok() const { return problem.empty(); }
};

checked_output check_output(const std::string& out, frame_variant variant);

std::vector<std::string> split_lines(const std::string& text);

}  // namespace pi_test
