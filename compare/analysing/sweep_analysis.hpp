// A finished sweep's analysis: its invariants, its cells, and its
// comparison with a saved baseline.
#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"
#include "model/saved_sweep.hpp"

namespace pi_compare {

// The violations and the cell summaries, from the runs collected; what the
// runs showed that was not known before them (a build tried with the
// critical-entry counter that wrote no count) is added to the warnings and
// returned, to be said.
std::vector<std::string> analyse_sweep(sweep_results& results);

// The sweep set beside the saved baseline (read from file), cell by cell.
void compare_with_baseline(const saved_sweep& baseline, const std::string& file,
                           double threshold, sweep_results& results);

// `pi_compare report`: the saved sweeps merged and summarised, and with
// reference every later one compared with the first, each of its
// configurations with the first's of the same label; then only the first
// sweep's own configurations are compared with the reference.
sweep_results merge_and_summarize(const std::vector<saved_sweep>& sweeps,
                                  const std::vector<std::string>& files,
                                  bool reference, double threshold);

}  // namespace pi_compare
