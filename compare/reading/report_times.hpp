// Whether the times a report states could have been measured in the
// process that printed them: a program can print any number, and one that
// no clock could have read must not become a median.
#pragma once

#include <string>

#include "model/run.hpp"

namespace pi_compare {

// Why the report's times cannot be the run's, or "": each kernel time (its
// gettimeofday and omp_get_wtime) at least the microsecond gettimeofday
// counts in and at most the process's whole wall time, the CPU time at
// most what a team of that many threads could use in it. The bounds allow
// for the %12.4g rounding and for the two clocks not ticking as one.
std::string impossible_times(const parsed_report& report,
                             double process_seconds, int team);

// The same for a run: a report with impossible times is no report, and the
// reason takes the parser's place.
void refuse_impossible_times(run_record& run);

}  // namespace pi_compare
