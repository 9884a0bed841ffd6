// A sweep's runs grouped by their cell, once, for every stage that reads a
// cell's runs: the summaries, the rounds of extra runs, the comparisons and
// the exports.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "model/cell.hpp"
#include "model/run.hpp"

namespace pi_compare {

// The cell a run belongs to.
[[nodiscard]] inline cell_key cell_of(const run_record& run) {
  return {run.plan.config, run.plan.program, run.plan.team};
}

// One cell's runs, in the sweep's order. The pointers are into the runs
// grouped, and last only as long as those are neither moved nor added to.
struct cell_runs {
  std::size_t config_index = 0;  // of the cell's configuration
  // Every run of the cell: the warm-ups and untimed counting runs too.
  std::vector<const run_record*> all;
  int counted = 0;                       // the counted runs, valid or not
  double counted_seconds = 0.0;          // their process seconds together
  std::vector<const run_record*> valid;  // the valid counted runs
  std::vector<double> kernel_times;      // theirs, the program's own time
  std::vector<double> process_seconds;   // theirs, start to reaped
};

using runs_by_cell = std::map<cell_key, cell_runs>;

// Every cell that has a run, a warm-up alone making one, in one pass.
runs_by_cell group_by_cell(const std::vector<run_record>& runs);

}  // namespace pi_compare
