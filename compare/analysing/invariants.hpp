// What every run of the four programs must show, checked over a sweep.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/configuration.hpp"
#include "model/results.hpp"
#include "model/run.hpp"

namespace pi_compare {

// What the checks found over a sweep: the runs that broke one, and how
// each check went.
struct invariant_findings {
  std::vector<violation> violations;
  std::vector<check_tally> checks;  // one per invariant_names, in its order
};

// Every team must be the one the environment of its configuration lets the
// runtime form: the size asked for, capped by OMP_THREAD_LIMIT; any size
// when the rules are not exact (OMP_DYNAMIC). setups holds each
// configuration's rules and why its critical entries went uncounted, by
// index. The values that must stay fixed are compared within each
// configuration, and a violation's detail names the configuration when
// there are several, as does the reason a check applied to no run when
// the configurations give different ones.
invariant_findings check_invariants(
    const std::vector<run_record>& runs,
    const std::vector<configuration_setup>& setups);

}  // namespace pi_compare
