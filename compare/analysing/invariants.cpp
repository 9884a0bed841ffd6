// Checking every run against what the four programs must show.
#include "analysing/invariants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "base/printable_text.hpp"
#include "model/run.hpp"
#include "reading/report_parser.hpp"

namespace pi_compare {
namespace {

// What a sweep's checks have found so far: the violations, and how many
// runs each check applied to.
struct checking {
  std::vector<violation> found;
  std::map<std::string, std::size_t> applied;

  void fail(std::string invariant, std::size_t run, std::string detail) {
    found.push_back({std::move(invariant), run, std::move(detail)});
  }
};

// Why a check other than the count of critical entries applied to no run:
// no run of the kind it is about, or none that printed what it checks.
const std::map<std::string, std::string> unchecked_reasons{
    {"finished-in-time", "no run"},
    {"exit-status", "no run finished in time"},
    {"well-formed-report", "no run finished in time"},
    {"greeting-per-thread", "no run of a program with OpenMP printed a report"},
    {"within-1e-12-of-pi", "no run printed a report"},
    {"serial-value-fixed",
     "no run of pi_serial_plain or pi_serial printed a report"},
    {"team-of-one-serial",
     "no run with 1 thread of pi_partial_sums or pi_locked_terms printed a "
     "report beside a serial one"},
    {"two-thread-partial-sums-steady",
     "no run of pi_partial_sums with 2 threads printed a report"},
    {"placed-as-asked", "no run showed its places"},
};

// What each program's summing must cost in critical entries: one per term,
// one per thread of the team that ran, or none.
void check_critical_entries(const run_record& run, std::size_t index,
                            checking& found) {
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
  ++found.applied["critical-entries"];
  if (*run.critical_entries != expected) {
    found.fail(
        "critical-entries", index,
        "entered a critical construct " +
            count_phrase(static_cast<std::uint64_t>(*run.critical_entries),
                         "time") +
            ", " + which + " (" + std::to_string(expected) + ") expected");
  }
}

void check_one(const run_record& run, std::size_t index,
               const team_rules& teams, checking& found) {
  const child_result& child = run.child;
  ++found.applied["finished-in-time"];
  if (child.timed_out) {
    found.fail("finished-in-time", index, "killed at the timeout");
    return;
  }
  ++found.applied["exit-status"];
  if (!child.exited_zero()) {
    found.fail("exit-status", index,
               !child.start_error.empty() ? child.start_error
               : child.exit_status
                   ? "exit status " + std::to_string(*child.exit_status)
                   : "ended by signal " + std::to_string(child.signal));
  }
  // Only a run that showed its places can have kept to them or not.
  if ((run.affinity && !run.affinity->empty()) ||
      !run.placement_problem.empty()) {
    ++found.applied["placed-as-asked"];
  }
  if (!run.placement_problem.empty()) {
    found.fail("placed-as-asked", index, run.placement_problem);
  }
  ++found.applied["well-formed-report"];
  if (!run.report) {
    found.fail("well-formed-report", index, run.parse_problem);
    return;
  }
  const parsed_report& report = *run.report;
  const bool plain = run.plan.program == "pi_serial_plain";
  if (plain != (report.variant == frame_variant::plain)) {
    found.fail("well-formed-report", index,
               plain ? "greets although built without OpenMP"
                     : "prints the notice although built with OpenMP");
  } else if (!plain) {
    ++found.applied["greeting-per-thread"];
    const std::string problem = check_greetings(
        report.greetings, teams.exact ? teams.expected_team(run.plan.team) : 0);
    if (!problem.empty()) found.fail("greeting-per-thread", index, problem);
  }
  ++found.applied["within-1e-12-of-pi"];
  if (!(std::fabs(report.result - pi_double) <= pi_tolerance)) {
    found.fail("within-1e-12-of-pi", index,
               "computed pi = " + report.result_text);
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
    Filter picks, checking& found) {
  std::optional<std::string> expected = reference;
  for (const std::size_t k : configuration_runs) {
    if (!runs[k].report || !picks(runs[k])) continue;
    ++found.applied[invariant];
    const std::string& value = runs[k].report->result_text;
    if (!expected) expected = value;
    if (value != *expected) {
      found.fail(invariant, k, value + " where " + *expected + " was expected");
    }
  }
  return expected;
}

// The values that must not change, within one configuration's runs.
void check_fixed_values(const std::vector<run_record>& runs,
                        const std::vector<std::size_t>& configuration_runs,
                        checking& found) {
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

// Why no run was counted: each configuration's reason, named by its
// configuration when they differ.
std::string uncounted_reason(const std::vector<configuration_setup>& setups) {
  std::set<std::string> reasons;
  for (const configuration_setup& setup : setups) {
    reasons.insert(setup.uncounted_reason);
  }
  // A saved sweep from before the reasons were kept says none.
  const std::string unknown = "no run wrote a count";
  if (reasons.size() <= 1) {
    return reasons.empty() || reasons.begin()->empty() ? unknown
                                                       : *reasons.begin();
  }
  std::string text;
  for (const configuration_setup& setup : setups) {
    if (!text.empty()) text += "; ";
    text += "in configuration '" + setup.config.label + "': " +
            (setup.uncounted_reason.empty() ? unknown : setup.uncounted_reason);
  }
  return text;
}

}  // namespace

invariant_findings check_invariants(
    const std::vector<run_record>& runs,
    const std::vector<configuration_setup>& setups) {
  checking found;
  const team_rules exact;
  std::vector<std::vector<std::size_t>> by_configuration(
      std::max<std::size_t>(setups.size(), 1));
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::size_t c = runs[k].plan.config_index;
    check_one(runs[k], k, c < setups.size() ? setups[c].team_limits : exact,
              found);
    if (c >= by_configuration.size()) by_configuration.resize(c + 1);
    by_configuration[c].push_back(k);
  }
  for (const std::vector<std::size_t>& configuration_runs : by_configuration) {
    check_fixed_values(runs, configuration_runs, found);
  }
  invariant_findings findings;
  for (const std::string& name : invariant_names) {
    check_tally tally{name, found.applied[name], 0, ""};
    for (const violation& each : found.found) {
      if (each.invariant == name) ++tally.failed;
    }
    if (!tally.made()) {
      tally.unchecked_reason = name == "critical-entries"
                                   ? uncounted_reason(setups)
                                   : unchecked_reasons.at(name);
    }
    findings.checks.push_back(std::move(tally));
  }
  if (by_configuration.size() > 1) {
    for (violation& each : found.found) {
      each.detail = "in configuration '" + runs[each.run].plan.config +
                    "': " + each.detail;
    }
  }
  findings.violations = std::move(found.found);
  return findings;
}

}  // namespace pi_compare
