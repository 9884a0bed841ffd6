// A merge of many saved sweeps, as a Slurm array over a cluster gives, read
// by program and team rather than sweep by sweep: a table of hundreds of
// sweeps' rows, and a comparison section for each, is past reading.
#pragma once

#include <cstddef>

#include "model/results.hpp"
#include "writing/table.hpp"

namespace pi_compare {

// Past this many merged sweeps the table is the spread's.
inline constexpr std::size_t most_sweeps_shown_apart = 8;

// Whether results merge more sweeps than can be shown apart, each of one
// configuration.
bool merges_many_sweeps(const sweep_results& results);

// One row per program and team: how many sweeps ran it, the median of
// their medians, the fastest and the slowest sweep's median, and the
// sweeps whose cell the comparison with the reference sweep calls slower
// or faster, named.
text_table node_spread_table(const sweep_results& results);

}  // namespace pi_compare
