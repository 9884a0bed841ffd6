// Reads a program's standard output back into its parts: greeting (or
// notice) and report, every line checked against its fixed layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/run.hpp"

namespace pi_compare {

struct parse_outcome {
  std::optional<parsed_report> report;
  // Why there is no report: "line N: " and the reason, printable ASCII
  // whatever the output held.
  std::string problem;
  std::size_t problem_line = 0;  // that N, 1-based; 0 when there is a report
};

// Accepts exactly what the programs' printf calls write: every number must
// read back to the very characters its conversion prints ("%d", "%24.16g",
// "%12.4g"), no value may be infinite or NaN, no time negative, and every
// line ends in "\n" alone.
parse_outcome parse_report(std::string_view out);

// Every thread of a team of the size the lines agree on greets exactly once;
// with expected_team > 0 that size must be it.  Returns the problem, or "".
std::string check_greetings(const std::vector<greeting_line>& greetings,
                            int expected_team);

}  // namespace pi_compare
