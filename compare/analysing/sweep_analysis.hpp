// A finished sweep's analysis: its invariants, its cells, and its
// comparison with a saved baseline; and saved sweeps shown together: each
// sweep's configurations become the merged sweep's, named by the sweep's
// label, and its invariants are checked again from its raw runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/results.hpp"
#include "model/sweep.hpp"

namespace pi_compare {

// The violations and the cell summaries, from the runs collected; what the
// runs showed that was not known before them (a build tried with the
// critical-entry counter that wrote no count) is added to the warnings and
// returned, to be said.
std::vector<std::string> analyse_sweep(sweep_results& results);

// The ratio compare_with_baseline would judge the cells against were runs
// all the sweep's runs: for planning the rounds that are to decide them.
double baseline_shift_so_far(const saved_sweep& baseline, double threshold,
                             const sweep_results& results,
                             const std::vector<run_record>& runs);

// The sweep set beside the saved baseline (read from file), cell by cell.
void compare_with_baseline(const saved_sweep& baseline, const std::string& file,
                           double threshold, sweep_results& results);

// `pi_compare report`: the saved sweeps merged and summarised, and with
// reference every later one compared with the first, each of its
// configurations with the first's of the same label; then only the first
// sweep's own configurations are compared with the reference, each
// corrected for the machine's drift unless correct_drift is false.
sweep_results merge_and_summarize(const std::vector<saved_sweep>& sweeps,
                                  const std::vector<std::string>& files,
                                  bool reference, double threshold,
                                  bool correct_drift = true);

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

// One configuration per configuration of every sweep, in file order,
// labelled "NAME" or "NAME/CONFIG", a name with a '/' quoted so that no
// two share a label; the first sweep's settings head it.
// The violations are each sweep's own, under the team rules its stored
// environment gave, and the cells are summarised over all of them.
sweep_results merge_saved_sweeps(const std::vector<saved_sweep>& sweeps,
                                 const std::vector<std::string>& names);

// How a sweep or a report ends: its exit status, decided from what its
// results hold and whether everything was written.
struct final_verdict {
  int status = 0;
  std::vector<std::string> messages;  // for standard error, one a line
};

// A signal that ended the sweep wins (128 + N); then a violation, an
// unwritten output or a stopped sweep (1); then a cell slower than its
// baseline (3); else 0. The messages count the violations and name each
// sweep that is slower than its baseline.
final_verdict final_status(const sweep_results& results, bool all_written);

}  // namespace pi_compare
