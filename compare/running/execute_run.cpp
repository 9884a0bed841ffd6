// Running one planned run and reading its report.
#include "running/execute_run.hpp"

#include <optional>
#include <string>
#include <utility>

#include "reading/affinity_lines.hpp"
#include "reading/report_parser.hpp"
#include "running/critical_counting.hpp"
#include "running/placement_check.hpp"

namespace pi_compare {

run_record execute(const planned_run& plan, const run_settings& settings,
                   int order) {
  child_options options;
  options.env = settings.env;
  options.env["OMP_NUM_THREADS"] = std::to_string(plan.team);
  options.timeout_seconds = settings.timeout_seconds;
  options.interrupt = settings.interrupt;
  options.count_migrations = settings.count_migrations;
  options.end_orphans = true;
  const bool openmp = plan.program != "pi_serial_plain";
  if (!openmp) options.cpus = settings.plain_cpus;

  std::optional<count_file> counted;
  if (plan.count_critical && !settings.critical_counter.empty()) {
    counted.emplace();
    if (!counted->path().empty()) {
      // The counter in place of any other tool: this run is not timed.
      options.env["OMP_TOOL"] = "enabled";
      options.env["OMP_TOOL_LIBRARIES"] = settings.critical_counter;
      options.env["PI_CRITICAL_COUNT_FILE"] = counted->path();
    }
  }

  run_record record;
  record.plan = plan;
  record.order = order;
  record.child = run_child(settings.bin_dir + "/" + plan.program, options);
  // The places come out of both streams whatever became of the run, so that
  // the stored output is the program's own.
  if (settings.placement.asked_to_show && openmp) {
    affinity_lines places;
    take_affinity_lines(record.child.err, places);
    take_affinity_lines(record.child.out, places);
    record.placement_problem = placement_problem(
        places.threads, places.unreadable, settings.placement);
    record.affinity = std::move(places.threads);
  }
  // A run cut short printed no report to judge, and its count is not whole.
  if (!record.child.timed_out && !record.child.interrupted) {
    if (counted && !counted->path().empty()) {
      record.critical_entries = counted->count();
    }
    parse_outcome parsed = parse_report(record.child.out);
    record.report = std::move(parsed.report);
    record.parse_problem = std::move(parsed.problem);
  }
  return record;
}

}  // namespace pi_compare
