// What every run of the four programs must show, checked over a sweep.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/configuration.hpp"
#include "model/results.hpp"
#include "model/run.hpp"

namespace pi_compare {

// Every team must be the one the environment of its configuration lets the
// runtime form: the size asked for, capped by OMP_THREAD_LIMIT; any size
// when the rules are not exact (OMP_DYNAMIC). teams holds each
// configuration's rules, by index. The values that must stay fixed are
// compared within each configuration, and a violation's detail names the
// configuration when there are several.
std::vector<violation> check_invariants(const std::vector<run_record>& runs,
                                        const std::vector<team_rules>& teams);

}  // namespace pi_compare
