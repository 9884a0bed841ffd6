// What every run of the four programs must show, checked over a sweep.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sweep.hpp"

namespace pi_compare {

struct violation {
  std::string invariant;  // a short name, stable for scripts
  std::size_t run = 0;    // index into the sweep's records
  std::string detail;
};

// exact_team: the runtime must form the team asked for (false when the
// environment lets it shrink teams, as OMP_DYNAMIC does).
std::vector<violation> check_invariants(const std::vector<run_record>& runs,
                                        bool exact_team);

}  // namespace pi_compare
