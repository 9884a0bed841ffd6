// Running one planned run: its program started with its team and settings,
// its output read back as a report.
#pragma once

#include "model/run.hpp"

namespace pi_compare {

run_record execute(const planned_run& plan, const run_settings& settings,
                   int order);

}  // namespace pi_compare
