// Saved sweeps shown together: each sweep's configurations become the
// merged sweep's, named by the sweep's label, and its invariants are
// checked again from its raw runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/results.hpp"
#include "reading/saved_sweep.hpp"

namespace pi_compare {

// The most cells one report shows: as many as the largest plan a sweep
// makes by default (options/options.hpp) has runs.
inline constexpr std::size_t most_report_cells = 100000;

// The usage problem when the sweeps' runs fill more cells than a report
// shows, naming the files and the count, or "".
std::string report_size_problem(const std::vector<saved_sweep>& sweeps,
                                const std::vector<std::string>& files);

// Each sweep's name in the merged one: its label, its file when it has
// none, with " (2)", " (3)", ... after a name taken already.
std::vector<std::string> sweep_names(const std::vector<saved_sweep>& sweeps,
                                     const std::vector<std::string>& files);

// How many configurations a sweep brings to the merged one.
std::size_t merged_configurations(const saved_sweep& sweep);

// One configuration per configuration of every sweep, in file order,
// labelled "NAME" or "NAME/CONFIG", a name with a '/' quoted so that no
// two share a label; the first sweep's settings head it.
// The violations are each sweep's own, under the team rules its stored
// environment gave, and the cells are summarised over all of them.
sweep_results merge_saved_sweeps(const std::vector<saved_sweep>& sweeps,
                                 const std::vector<std::string>& names);

}  // namespace pi_compare
