// Summarising the valid counted runs of every cell, and their cost beside the
// serial kernel.
#include "summary.hpp"

#include <algorithm>
#include <cmath>

#include "reference.hpp"

namespace pi_compare {
namespace {

// Null when no cell matches. The pointer reaches into the caller's vector, so it holds only while
// no cell is added or removed.
const cell_summary* find_cell(const std::vector<cell_summary>& cells,
                              const std::string& program, int team) {
  for (const cell_summary& cell : cells) {
    if (cell.program == program && cell.team == team) return &cell;
  }
  return nullptr;
}

cell_summary summarize_cell(const std::vector<run_record>& runs,
                            const std::string& program, int team) {
  cell_summary cell;
  cell.program = program;
  cell.team = team;
  std::vector<double> kernel;
  std::vector<double> process;
  std::vector<double> cpu_per_wall;
  std::vector<double> clock_per_wall;
  for (const run_record& run : runs) {
    if (run.plan.warmup || run.plan.program != program ||
        run.plan.team != team) {
      continue;
    }
    // This check must stay ahead of *run.report below: a valid run is one known to hold a report.
    if (!is_valid_run(run)) {
      ++cell.left_out;
      continue;
    }
    const parsed_report& report = *run.report;
    kernel.push_back(report.timeofday_seconds);
    process.push_back(run.child.wall_seconds);
    // A run with no wall time adds no ratio, so this list can be shorter than kernel. With 3.0 s
    // user, 1.0 s system and 2.0 s wall the entry is 2.0.
    if (run.child.wall_seconds > 0.0) {
      cpu_per_wall.push_back(
          (run.child.user_seconds + run.child.system_seconds) /
          run.child.wall_seconds);
    }
    if (report.timeofday_seconds > 0.0) {
      clock_per_wall.push_back(report.cpu_seconds / report.timeofday_seconds);
    }
    const int greeted = static_cast<int>(report.greetings.size());
    // A report without greetings says nothing about the team, so it adds no size here, though its
    // times still count.
    if (greeted > 0 && std::find(cell.teams_ran.begin(), cell.teams_ran.end(),
                                 greeted) == cell.teams_ran.end()) {
      cell.teams_ran.push_back(greeted);
    }
    // Compared as text, so one number printed with different digits makes two results.
    if (std::find(cell.results.begin(), cell.results.end(),
                  report.result_text) == cell.results.end()) {
      cell.results.push_back(report.result_text);
    }
    cell.max_error =
        std::max(cell.max_error, std::fabs(report.result - pi_double));
  }
  cell.kernel = summarize(kernel);
  cell.process = summarize(process);
  // The median of each run's own ratio, not a ratio of two medians; 0 when no run gave a ratio.
  cell.cpu_per_wall = summarize(cpu_per_wall).median;
  cell.clock_per_wall = summarize(clock_per_wall).median;
  std::sort(cell.teams_ran.begin(), cell.teams_ran.end());
  return cell;
}

// Reads the runs rather than the cells, so there can be a baseline even when the serial program is
// not among the programs being summarised.
std::vector<double> baseline_times(const std::vector<run_record>& runs) {
  std::vector<double> times;
  for (const run_record& run : runs) {
    if (!run.plan.warmup && is_valid_run(run) &&
        run.plan.program == all_programs[0]) {
      times.push_back(run.report->timeofday_seconds);
    }
  }
  return times;
}

}  // namespace

std::vector<cell_summary> summarize_cells(
    const std::vector<run_record>& runs,
    const std::vector<std::string>& programs, const std::vector<int>& teams) {
  std::vector<cell_summary> cells;
  for (const std::string& program : programs) {
    for (const int team : teams)
      cells.push_back(summarize_cell(runs, program, team));
  }

  // The serial kernel does not depend on the team: all its runs make one
  // baseline.
  const order_statistics baseline = summarize(baseline_times(runs));
  for (cell_summary& cell : cells) {
    if (cell.kernel.count == 0) continue;
    if (baseline.count > 0 && cell.kernel.median > 0.0) {
      cell.speedup = baseline.median / cell.kernel.median;
      // Divides by the team that ran: a speedup of 3 asked of 8 threads but run by 4 throughout
      // gives 0.75, not 0.375.
      cell.efficiency = *cell.speedup / cell.team_that_ran();
    }
    if (cell.program == "pi_locked_terms") {
      const cell_summary* partial =
          find_cell(cells, "pi_partial_sums", cell.team);
      if (partial != nullptr && partial->kernel.count > 0) {
        // Every cell's median was filled in before this loop, so the order of the programs does
        // not matter. The difference is spread over the terms and turned from seconds into
        // nanoseconds; it is negative when the locked program's median is the smaller.
        cell.lock_cost_ns =
            (cell.kernel.median - partial->kernel.median) / terms_per_run * 1e9;
      }
    }
  }
  return cells;
}

}  // namespace pi_compare
