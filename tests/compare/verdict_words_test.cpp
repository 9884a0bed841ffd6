// The verdict says of a figure only what its interval shows.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "analysing/summary.hpp"
#include "writing/presentation.hpp"

namespace {

using pi_compare::interval;

pi_compare::cell_summary locked_cell(int team, double cost,
                                     std::optional<interval> bounds) {
  pi_compare::cell_summary cell;
  cell.program = "pi_locked_terms";
  cell.team = team;
  cell.kernel.count = 6;
  cell.kernel.median = 0.05;
  cell.lock_cost_ns = cost;
  cell.lock_cost_ci95 = bounds;
  return cell;
}

std::string said(const std::vector<pi_compare::verdict_line>& lines) {
  std::string text;
  for (const pi_compare::verdict_line& line : lines) {
    for (const pi_compare::verdict_part& part : line.parts) text += part.text;
    text += "\n";
  }
  return text;
}

// A cost is a difference of two medians: on noise it comes out at or
// below zero, which no lock costs, so the words give only the bound the
// interval shows.
TEST(VerdictWords, ACriticalEntryCostsOnlyWhatItsIntervalShows) {
  struct cost_case {
    double cost;
    std::optional<interval> bounds;
    const char* words;
  };
  const std::vector<cost_case> cases{
      {25.3, interval{24.1, 26.0}, "costs 25.3 ns (24.1–26.0) alone"},
      {-0.1, interval{-0.4, 0.2}, "costs at most 0.200 ns alone"},
      {0.1, interval{0.0, 0.3}, "costs at most 0.300 ns alone"},
      {0.0, interval{0.0, 0.0}, "costs no measurable time alone"},
      {-2.0, interval{-3.0, -1.0}, "costs no measurable time alone"},
      {4.0, std::nullopt, "costs 4.00 ns alone"},
      {-4.0, std::nullopt, "costs no measurable time alone"},
  };
  for (const cost_case& c : cases) {
    SCOPED_TRACE(c.words);
    pi_compare::sweep_results results;
    results.cells.push_back(locked_cell(1, c.cost, c.bounds));
    results.cells.push_back(locked_cell(4, 80.0, interval{75.0, 85.0}));
    const std::string text = said(pi_compare::verdict_lines(results));
    EXPECT_NE(text.find(std::string("one critical entry ") + c.words +
                        " and 80.0 ns (75.0–85.0) among 4 threads"),
              std::string::npos)
        << text;
    EXPECT_FALSE(std::regex_search(text, std::regex("-[0-9]"))) << text;
  }
}

}  // namespace
