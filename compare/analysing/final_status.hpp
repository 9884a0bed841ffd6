// How a sweep or a report ends: its exit status, decided from what its
// results hold and whether everything was written.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"

namespace pi_compare {

struct final_verdict {
  int status = 0;
  std::vector<std::string> messages;  // for standard error, one a line
};

// A signal that ended the sweep wins (128 + N); then a violation, an
// unwritten output or a stopped sweep (1); then a cell slower than its
// baseline (3); else 0. The messages count the violations and name each
// sweep that is slower than its baseline.
final_verdict final_status(const sweep_results& results, bool all_written);

}  // namespace pi_compare
