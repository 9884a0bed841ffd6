// Putting the checks of a sweep into words.
#include "writing/checks_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <optional>

#include "base/printable_text.hpp"

namespace pi_compare {
namespace {

// The critical-entry check is a count the runtime may not be able to give,
// which is said as such; every other check is about runs of some kind.
bool is_count(const check_tally& check) {
  return check.invariant == "critical-entries";
}

std::string runs_text(std::size_t runs) { return count_phrase(runs, "run"); }

// A check that applied to no run, with why.
std::string unmade_check_text(const check_tally& check) {
  return (is_count(check) ? "critical entries not counted: "
                          : check.invariant + " not checked: ") +
         check.unchecked_reason;
}

}  // namespace

std::vector<verdict_line> checks_lines(const sweep_results& results) {
  std::vector<verdict_line> lines;
  const std::size_t runs = results.outcome.runs.size();
  const sweep_outcome& outcome = results.outcome;
  if (outcome.interrupted() || !outcome.error.empty()) {
    lines.push_back(
        verdict_line()
            .words(fmt::format("the sweep stopped after {} of {}; "
                               "the figures cover those",
                               runs, runs_text(outcome.planned_runs)))
            .failing());
  }
  // Results saved without their analysis (a salvaged sweep) hold no checks.
  if (results.checks.empty()) {
    lines.push_back(verdict_line().words("no check was made"));
    return lines;
  }
  std::size_t made = 0;
  std::string failed;
  std::string unmade;
  for (const check_tally& check : results.checks) {
    if (check.made()) ++made;
    if (check.failed > 0) {
      failed += fmt::format("{}{} in {}", failed.empty() ? "" : ", ",
                            check.invariant, runs_text(check.failed));
    } else if (!check.made()) {
      unmade += "; " + unmade_check_text(check);
    }
  }
  const auto failing = static_cast<std::size_t>(
      std::count_if(results.checks.begin(), results.checks.end(),
                    [](const check_tally& check) { return check.failed > 0; }));
  if (failing > 0) {
    lines.push_back(
        verdict_line()
            .words(fmt::format("{} of {} checks failed over {}: {}", failing,
                               made, runs_text(runs), failed) +
                   unmade)
            .failing());
    return lines;
  }
  const bool all = made == results.checks.size() && made > 0;
  lines.push_back(verdict_line().words(
      fmt::format("{}{} held over {}", all ? "all " : "",
                  count_phrase(made, "check"), runs_text(runs)) +
      unmade));
  return lines;
}

text_table checks_table(const sweep_results& results) {
  text_table table;
  table.header = {"check", "held for"};
  for (const check_tally& check : results.checks) {
    // The runs it applied to, where it was made: a count, not words.
    table.values.push_back(
        {std::nullopt, check.made() ? std::optional<double>(
                                          static_cast<double>(check.applied))
                                    : std::nullopt});
    table.rows.push_back(
        {check.invariant,
         check.made() ? fmt::format("{} of {}", check.applied - check.failed,
                                    runs_text(check.applied))
                      : (is_count(check) ? "not counted: " : "not checked: ") +
                            check.unchecked_reason});
  }
  return table;
}

}  // namespace pi_compare
