// Each figure's one name, in every output and in --help: the name in full,
// the short head of its column wherever a column is narrow, and what it
// means, said once.
#pragma once

#include <string>

namespace pi_compare {

inline const std::string entry_cost_name = "cost of a critical entry, ns";
inline const std::string entry_cost_head = "ns/entry";

// What the cost of a critical entry is and is not.
inline const std::string entry_cost_note =
    entry_cost_head +
    ": the cost of a critical entry in nanoseconds, (the median of "
    "pi_locked_terms - the median of pi_partial_sums at the same team) / "
    "10^7 terms: the throughput cost of one entry in this "
    "contended loop on this runtime, not a constant of the lock; a team of 1 "
    "gives the uncontended cost.";

// Where every interval comes from.
inline const std::string intervals_note =
    "Intervals: every median has its 95% interval from order statistics (the "
    "narrowest pair of ranks whose binomial coverage is at least 95%, exact "
    "whatever the distribution; none below 6 runs); speedup, efficiency, the "
    "cost of a critical entry and every ratio get theirs from a percentile "
    "bootstrap over the raw runs (2000 resamples, seeded from the sweep's "
    "seed).";

// Which clock each time is.
inline const std::string times_note =
    "Times: \"median\" is the program's own gettimeofday time of its "
    "kernel; the exports also hold each whole process's wall time "
    "(\"process\", start to exit, greeting included) and CPU/wall, its "
    "user + system time over its wall time from the kernel's accounting.";

// What a median short of --precision means, and where to read what it
// still needs.
inline const std::string unreached_note =
    "short of --precision (not reached): the cell stopped at --max-runs, "
    "--max-cell-seconds or the --budget before its median's interval was as "
    "narrow as --precision asks; about how many more runs (and their "
    "seconds) would get it there, forecast from its runs so far, is beside "
    "it in --wide and in the JSON.";

// What the verdicts of a comparison mean.
inline const std::string verdicts_note =
    "Verdicts, from a ratio's 95% interval and --threshold: slower or faster "
    "when the interval lies wholly beyond 1 ± the threshold, a change larger "
    "than the threshold even after its measurement error; no change when the "
    "interval lies wholly within 1 ± the threshold, an equivalence the data "
    "show rather than assume; slower (faster) not shown beyond the "
    "threshold when the interval lies above (below) 1 but reaches within "
    "the threshold, which never fails a sweep; otherwise inconclusive, with "
    "the "
    "smallest change the cell could have shown (the "
    "interval's half-width) beside it, which more runs narrow.";

}  // namespace pi_compare
