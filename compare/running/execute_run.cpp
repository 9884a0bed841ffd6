// Running one planned run and reading its report.
#include "running/execute_run.hpp"

#include <string>
#include <utility>

#include "reading/report_parser.hpp"

namespace pi_compare {

run_record execute(const planned_run& plan, const run_settings& settings,
                   int order) {
  child_options options;
  options.env = settings.env;
  options.env["OMP_NUM_THREADS"] = std::to_string(plan.team);
  options.timeout_seconds = settings.timeout_seconds;
  options.interrupt = settings.interrupt;
  options.end_orphans = true;

  run_record record{plan, order, {}, {}, {}};
  record.child = run_child(settings.bin_dir + "/" + plan.program, options);
  // A run cut short printed no report to judge.
  if (!record.child.timed_out && !record.child.interrupted) {
    parse_outcome parsed = parse_report(record.child.out);
    record.report = std::move(parsed.report);
    record.parse_problem = std::move(parsed.problem);
  }
  return record;
}

}  // namespace pi_compare
