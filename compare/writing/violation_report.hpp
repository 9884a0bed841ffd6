// The broken invariants as pi_compare reports them on standard error, each
// with the run's output beneath it.
#pragma once

#include <vector>

#include "analysing/invariants.hpp"

namespace pi_compare {

void report_violations(const std::vector<violation>& violations,
                       const std::vector<run_record>& runs);

}  // namespace pi_compare
