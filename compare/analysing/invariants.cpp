// Checking every run against what the four programs must show.
#include "analysing/invariants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "model/run.hpp"
#include "reading/report_parser.hpp"

namespace pi_compare {
namespace {

// What each program's summing must cost in critical entries: one per term,
// one per thread of the team that ran, or none.
void check_critical_entries(const run_record& run, std::size_t index,
                            std::vector<violation>& found) {
  const auto team = static_cast<std::int64_t>(run.report->greetings.size());
  std::int64_t expected = 0;
  std::string which = "none";
  if (run.plan.program == "pi_locked_terms") {
    expected = pi::n;
    which = "one per term";
  } else if (run.plan.program == "pi_partial_sums") {
    expected = team;
    which = "one per thread of its team of " + std::to_string(team);
  }
  if (*run.critical_entries != expected) {
    found.push_back({"critical-entries", index,
                     "entered a critical construct " +
                         std::to_string(*run.critical_entries) + " times, " +
                         which + " (" + std::to_string(expected) +
                         ") expected"});
  }
}

void check_one(const run_record& run, std::size_t index,
               const team_rules& teams, std::vector<violation>& found) {
  const child_result& child = run.child;
  if (child.timed_out) {
    found.push_back({"finished-in-time", index, "killed at the timeout"});
    return;
  }
  if (!child.exited_zero()) {
    found.push_back({"exit-status", index,
                     !child.start_error.empty() ? child.start_error
                     : child.exit_status
                         ? "exit status " + std::to_string(*child.exit_status)
                         : "ended by signal " + std::to_string(child.signal)});
  }
  if (!run.placement_problem.empty()) {
    found.push_back({"placed-as-asked", index, run.placement_problem});
  }
  if (!run.report) {
    found.push_back({"well-formed-report", index, run.parse_problem});
    return;
  }
  const parsed_report& report = *run.report;
  const bool plain = run.plan.program == "pi_serial_plain";
  if (plain != (report.variant == frame_variant::plain)) {
    found.push_back({"well-formed-report", index,
                     plain ? "greets although built without OpenMP"
                           : "prints the notice although built with OpenMP"});
  } else if (!plain) {
    const std::string problem = check_greetings(
        report.greetings, teams.exact ? teams.expected_team(run.plan.team) : 0);
    if (!problem.empty()) {
      found.push_back({"greeting-per-thread", index, problem});
    }
  }
  if (!(std::fabs(report.result - pi_double) <= pi_tolerance)) {
    found.push_back(
        {"within-1e-12-of-pi", index, "computed pi = " + report.result_text});
  }
  if (run.critical_entries) check_critical_entries(run, index, found);
}

// Every run of the configuration that the filter picks must print the same
// value as the reference, or without one as the first of them; returns
// that value.
template <typename Filter>
std::optional<std::string> check_same_value(
    const std::vector<run_record>& runs,
    const std::vector<std::size_t>& configuration_runs,
    const std::string& invariant, const std::optional<std::string>& reference,
    Filter picks, std::vector<violation>& found) {
  std::optional<std::string> expected = reference;
  for (const std::size_t k : configuration_runs) {
    if (!runs[k].report || !picks(runs[k])) continue;
    const std::string& value = runs[k].report->result_text;
    if (!expected) expected = value;
    if (value != *expected) {
      found.push_back(
          {invariant, k, value + " where " + *expected + " was expected"});
    }
  }
  return expected;
}

// The values that must not change, within one configuration's runs.
void check_fixed_values(const std::vector<run_record>& runs,
                        const std::vector<std::size_t>& configuration_runs,
                        std::vector<violation>& found) {
  const std::optional<std::string> serial_value = check_same_value(
      runs, configuration_runs, "serial-value-fixed", std::nullopt,
      [](const run_record& run) { return is_serial_program(run.plan.program); },
      found);
  if (serial_value) {
    check_same_value(
        runs, configuration_runs, "team-of-one-serial", serial_value,
        [](const run_record& run) {
          return !is_serial_program(run.plan.program) && run.plan.team == 1;
        },
        found);
  }
  check_same_value(
      runs, configuration_runs, "two-thread-partial-sums-steady", std::nullopt,
      [](const run_record& run) {
        return run.plan.program == "pi_partial_sums" && run.plan.team == 2;
      },
      found);
}

}  // namespace

std::vector<violation> check_invariants(const std::vector<run_record>& runs,
                                        const std::vector<team_rules>& teams) {
  std::vector<violation> found;
  const team_rules exact;
  std::vector<std::vector<std::size_t>> by_configuration(
      std::max<std::size_t>(teams.size(), 1));
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::size_t c = runs[k].plan.config_index;
    check_one(runs[k], k, c < teams.size() ? teams[c] : exact, found);
    if (c >= by_configuration.size()) by_configuration.resize(c + 1);
    by_configuration[c].push_back(k);
  }
  for (const std::vector<std::size_t>& configuration_runs : by_configuration) {
    check_fixed_values(runs, configuration_runs, found);
  }
  if (by_configuration.size() > 1) {
    for (violation& each : found) {
      each.detail = "in configuration '" + runs[each.run].plan.config +
                    "': " + each.detail;
    }
  }
  return found;
}

}  // namespace pi_compare
