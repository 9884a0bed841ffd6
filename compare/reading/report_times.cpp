// Holding a report's times to the process that printed them.
#include "reading/report_times.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

// No kernel of these programs sums its terms in less, and gettimeofday
// counts in nothing finer.
constexpr double shortest_kernel_seconds = 1e-6;
// The printed time is rounded to four figures, and the program's clock and
// pi_compare's may drift apart by a little over one run.
constexpr double clock_slack_ratio = 1.01;
constexpr double clock_slack_seconds = 1e-3;
// clock() counts in whole ticks of the process's CPU time.
constexpr double cpu_slack_seconds = 0.02;

std::string kernel_problem(const char* clock, double seconds,
                           double process_seconds) {
  if (seconds < shortest_kernel_seconds) {
    return fmt::format(
        "the kernel's time by {} is {:.4g} s, shorter than any kernel of "
        "these programs runs",
        clock, seconds);
  }
  if (seconds > process_seconds * clock_slack_ratio + clock_slack_seconds) {
    return fmt::format(
        "the kernel's time by {} is {:.4g} s, longer than the {:.4g} s the "
        "whole process ran",
        clock, seconds, process_seconds);
  }
  return {};
}

}  // namespace

std::string impossible_times(const parsed_report& report,
                             double process_seconds, int team) {
  std::string problem =
      kernel_problem("gettimeofday", report.timeofday_seconds, process_seconds);
  if (problem.empty() && report.wtime_seconds) {
    problem =
        kernel_problem("omp_get_wtime", *report.wtime_seconds, process_seconds);
  }
  const int threads = std::max(team, 1);
  if (problem.empty() &&
      report.cpu_seconds >
          threads * process_seconds * clock_slack_ratio + cpu_slack_seconds) {
    problem = fmt::format(
        "the CPU time is {:.4g} s, more than {} could use in the {:.4g} s the "
        "whole process ran",
        report.cpu_seconds,
        count_phrase(static_cast<std::uint64_t>(threads), "thread"),
        process_seconds);
  }
  return problem;
}

void refuse_impossible_times(run_record& run) {
  if (!run.report) return;
  std::string problem =
      impossible_times(*run.report, run.child.wall_seconds, run.plan.team);
  if (problem.empty()) return;
  run.report.reset();
  run.parse_problem = std::move(problem);
}

}  // namespace pi_compare
