// One FAILED line per violation, and the start of the run's output,
// printable so that no program's bytes reach the terminal as they are.
#include "writing/violation_report.hpp"

#include <fmt/format.h>

#include <iostream>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

std::string indented(const std::string& text, std::size_t max_lines) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t lines = 0; start < text.size() && lines < max_lines;
       ++lines) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += "    " + printable_lines(text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  if (start < text.size()) out += "    ...\n";
  return out;
}

void report_violation(const violation& found, const run_record& run) {
  std::cerr << fmt::format(
      "pi_compare: FAILED {}: {} with {} thread{}, run {}: {}\n",
      found.invariant, run.plan.program, run.plan.team,
      run.plan.team == 1 ? "" : "s", run.order, printable(found.detail));
  if (!run.child.out.empty()) {
    std::cerr << "  stdout:\n" << indented(run.child.out, 40);
  }
  if (!run.child.err.empty()) {
    std::cerr << "  stderr:\n" << indented(run.child.err, 20);
  }
}

}  // namespace

void report_violations(const std::vector<violation>& violations,
                       const std::vector<run_record>& runs) {
  for (const violation& found : violations) {
    report_violation(found, runs.at(found.run));
  }
}

}  // namespace pi_compare
