// The programs' output written as their printf calls write it, and parsed.
#include "support/run_builder.hpp"

#include <cstdio>
#include <utility>

#include "reading/report_parser.hpp"

namespace pi_test {

std::string printed_output(const std::string& program, int team, double value,
                           double seconds) {
  const bool openmp = program != "pi_serial_plain";
  std::string out;
  if (openmp) {
    for (int thread = 0; thread < team; ++thread) {
      out += "Hello World from thread = " + std::to_string(thread) +
             " of threads " + std::to_string(team) + "\n";
    }
  } else {
    out += "This program is not compiled with OpenMP\n";
  }
  char line[128];
  // Each line is formatted afresh in the shared buffer, and snprintf cuts it at 127 characters;
  // the longest format here makes about 51 for ordinary times.
  const auto print = [&](const char* format, double figure) {
    std::snprintf(line, sizeof line, format, figure);
    out += line;
  };
  print("computed pi = %24.16g\n", value);
  print("CPU time (clock)                = %12.4g sec\n", seconds);
  if (openmp) print("wall clock time (omp_get_wtime) = %12.4g sec\n", seconds);
  print("wall clock time (gettimeofday)  = %12.4g sec\n", seconds);
  return out;
}

run_builder::operator pi_compare::run_record() const {
  pi_compare::run_record run;
  run.plan.program = program_;
  run.plan.team = team_;
  run.plan.warmup = warmup_;
  run.plan.repeat = repeat_;
  run.plan.config = config_;
  run.order = order_;
  // A child given by the test is taken whole, so the value, seconds and wall_seconds set on the
  // builder have no effect on it.
  if (child_) {
    run.child = *child_;
  } else {
    run.child.exit_status = 0;
    run.child.wall_seconds = wall_seconds_;
    run.child.out = printed_output(program_, team_, value_, seconds_);
  }
  // After a timeout nothing is parsed: report and parse_problem stay as run_record starts them.
  if (!run.child.timed_out) {
    pi_compare::parse_outcome parsed = pi_compare::parse_report(run.child.out);
    run.report = std::move(parsed.report);
    run.parse_problem = std::move(parsed.problem);
  }
  // The printed times keep four significant digits, so 0.014237 would be read back as 0.01424; the
  // exact figure goes back in. A given child's report keeps what the parser read.
  if (!child_ && run.report) {
    run.report->cpu_seconds = seconds_;
    // Overwritten only when present, so a report without this clock stays without it.
    if (run.report->wtime_seconds) run.report->wtime_seconds = seconds_;
    run.report->timeofday_seconds = seconds_;
  }
  return run;
}

}  // namespace pi_test
