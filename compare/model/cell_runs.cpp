// Grouping a sweep's runs by cell.
#include "model/cell_runs.hpp"

namespace pi_compare {

runs_by_cell group_by_cell(const std::vector<run_record>& runs) {
  runs_by_cell cells;
  for (const run_record& run : runs) {
    cell_runs& cell = cells[cell_of(run)];
    cell.config_index = run.plan.config_index;
    cell.all.push_back(&run);
    // A warm-up stays in all but adds nothing to the counts or times.
    if (run.plan.warmup) continue;
    ++cell.counted;
    cell.counted_seconds += run.child.wall_seconds;
    // From here valid, kernel_times and process_seconds grow together, so one index means the same
    // run in all three.
    if (!is_valid_run(run)) continue;
    cell.valid.push_back(&run);
    cell.kernel_times.push_back(run.report->timeofday_seconds);
    cell.process_seconds.push_back(run.child.wall_seconds);
  }
  return cells;
}

}  // namespace pi_compare
