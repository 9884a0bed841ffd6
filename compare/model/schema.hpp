// The saved file's schema: its version, and every field of every record it
// holds, listed once. The JSON export writes each record from its list, the
// loader reads it from the same list, and the schema test holds the exports
// to it, so that the three cannot drift apart.
#pragma once

#include <optional>
#include <string>

#include "model/cell.hpp"

namespace pi_compare {

// Rises when a field is renamed, dropped or changes meaning, never for a
// field added beside the others: the loader passes over fields it does not
// know, and reads a field added within a version as absent from the files
// written before it. Every version from 1 up to this one loads. Version 3
// holds each program's SHA-256, which a baseline compares the builds by.
constexpr int json_schema_version = 3;

// Each list names a record's fields as F(key, member, rule), a field the
// export writes from the member and the loader reads back into it by its
// rule (reading/saved_document.cpp), or as W(key, expression), a field only
// written: derived from the others, or read by hand by the loader. Their
// expressions name the record r; written ones also sweep, the results
// being written (writing/json_export.cpp).

// The whole file (sweep_results r), which the loader reads field by field
// into a saved_sweep. "baseline" is written for one comparison, "baselines"
// for several, and neither without.
#define PI_SWEEP_FILE_FIELDS(F, W)                                      \
  W(schema_version, json_schema_version)                                \
  W(label, r.label)                                                     \
  W(tool_version, tool_version())                                       \
  W(command_line, r.command_line)                                       \
  W(interrupted, r.outcome.interrupted())                               \
  W(interruption_signal,                                                \
    present_if(r.outcome.interrupted(), r.outcome.interruption_signal)) \
  W(error, present_if(!r.outcome.error.empty(), r.outcome.error))       \
  W(machine, r.context.machine)                                         \
  W(sweep, r.context)                                                   \
  W(warnings, r.context.warnings)                                       \
  W(runs, r.outcome.runs)                                               \
  W(summary, r.cells)                                                   \
  W(violations, r.violations)                                           \
  W(checks, r.checks)                                                   \
  W(models, r.models)                                                   \
  W(baseline, r.baselines)                                              \
  W(baselines, r.baselines)

// What the sweep ran on (machine_info r).
#define PI_MACHINE_FIELDS(F, W)                         \
  F(cpu_model, r.cpu_model, required)                   \
  F(cores, r.usable_cpu_count, positive)                \
  F(load_average, r.load_average, required)             \
  F(load_average_end, r.load_average_end, if_present)   \
  F(others_cpus, r.others_cpus, if_present)             \
  F(openmp_environment, r.openmp_environment, required) \
  F(compiler, r.compiler, required)                     \
  F(build_type, r.build_type, required)                 \
  F(build_flags, r.build_flags, required)               \
  F(date_utc, r.date_utc, required)                     \
  F(host, r.host, if_present)

// The settings (sweep_context r), under "sweep". The placement is the
// reference configuration's, and --precision's goal comes with its
// max_runs: both are read by hand, as is planned_runs, which the runs
// must not outnumber. The threshold is written for the record only: a
// report compares at its own.
#define PI_SETTINGS_FIELDS(F, W)                               \
  F(seed, r.seed, required)                                    \
  F(warmup, r.warmup, required)                                \
  F(runs, r.runs, required)                                    \
  F(teams, r.threads, positive)                                \
  F(programs, r.programs, required)                            \
  F(env, r.env, required)                                      \
  F(timeout_seconds, r.timeout_seconds, required)              \
  F(sweep_seconds, r.sweep_seconds, required)                  \
  F(configurations, r.configurations, if_present)              \
  F(max_cell_seconds, r.max_cell_seconds, if_present)          \
  W(planned_runs, sweep.outcome.planned_runs)                  \
  W(placement, r.placement())                                  \
  W(precision_percent, percent(r.precision))                   \
  W(max_runs, present_if(r.precision.has_value(), r.max_runs)) \
  F(budget_seconds, r.budget_seconds, if_present)              \
  F(until_decided, r.until_decided, if_present)                \
  F(fail_on_slower, r.fail_on_slower, if_present)              \
  F(no_drift_correction, r.no_drift_correction, if_present)    \
  W(threshold_percent, r.threshold * 100)

// One configuration as it ran (configuration_setup r); its label must be
// its own, which the loader checks by hand.
#define PI_CONFIGURATION_FIELDS(F, W)                 \
  F(label, r.config.label, required)                  \
  F(bin_dir, r.config.bin_dir, required)              \
  F(env, r.config.env, required)                      \
  F(placement, r.placement, required)                 \
  F(uncounted_reason, r.uncounted_reason, if_present) \
  F(program_sha256, r.program_sha256, if_present)

// How a configuration's threads are placed (thread_placement r).
#define PI_PLACEMENT_FIELDS(F, W)     \
  F(chosen_by, r.chosen_by, required) \
  F(variables, r.variables, required) \
  F(not_applied, r.not_applied, if_present)

// One run (run_record r). Its report is read anew from its stdout and held
// to the stored one by hand; its placement is its configuration's.
#define PI_RUN_FIELDS(F, W)                                         \
  F(order, r.order, required)                                       \
  F(config, r.plan.config, if_present)                              \
  F(program, r.plan.program, required)                              \
  F(team, r.plan.team, positive)                                    \
  F(warmup, r.plan.warmup, required)                                \
  F(repeat, r.plan.repeat, required)                                \
  F(critical_entries, r.critical_entries, if_present)               \
  F(exit_status, r.child.exit_status, exit_status_range)            \
  F(signal, r.child.signal, required)                               \
  F(timed_out, r.child.timed_out, required)                         \
  F(process_seconds, r.child.wall_seconds, required)                \
  F(user_seconds, r.child.user_seconds, required)                   \
  F(system_seconds, r.child.system_seconds, required)               \
  F(max_rss_kib, r.child.max_rss_kib, required)                     \
  F(stdout, r.child.out, required)                                  \
  F(stderr, r.child.err, required)                                  \
  F(stdout_dropped_bytes, r.child.out_dropped, since_version_2)     \
  F(stderr_dropped_bytes, r.child.err_dropped, since_version_2)     \
  F(start_error, r.child.start_error, since_version_2)              \
  F(voluntary_switches, r.child.voluntary_switches, if_present)     \
  F(involuntary_switches, r.child.involuntary_switches, if_present) \
  F(cpu_migrations, r.child.cpu_migrations, if_present)             \
  F(affinity, r.affinity, if_present)                               \
  F(placement_problem, r.placement_problem, if_present)             \
  W(report, r.report)                                               \
  W(parse_problem, r.parse_problem)                                 \
  W(valid, is_valid_run(r))                                         \
  W(placement, placement_of_run(sweep.context, r))

// One thread's place as the runtime showed it (thread_affinity r).
#define PI_AFFINITY_FIELDS(F, W) \
  F(thread, r.thread, required)  \
  F(team, r.team, required)      \
  F(cpus, r.cpus, required)

// A run's report as it was parsed (parsed_report r, greeting_line r).
#define PI_REPORT_FIELDS(F, W)      \
  W(variant, r.variant)             \
  W(greetings, r.greetings)         \
  W(result_text, r.result_text)     \
  W(result, r.result)               \
  W(cpu_seconds, r.cpu_seconds)     \
  W(wtime_seconds, r.wtime_seconds) \
  W(timeofday_seconds, r.timeofday_seconds)
#define PI_GREETING_FIELDS(F, W) \
  W(thread, r.thread)            \
  W(team, r.team)

// One cell's summary (cell_summary r), its key's fields first, and its
// order statistics (order_statistics r); the loader derives these anew
// from the runs.
#define PI_CELL_FIELDS(F, W)                                                \
  PI_CELL_KEY_FIELDS(F, W)                                                  \
  W(left_out, r.left_out)                                                   \
  W(misplaced, r.misplaced)                                                 \
  W(disturbed_runs, r.disturbed_runs)                                       \
  W(disturbance_explains_spread, r.disturbance_explains_spread)             \
  W(kernel_seconds, r.kernel)                                               \
  W(median_ci95, r.median_ci95)                                             \
  W(relative_half_width, relative_half_width_of(r))                         \
  W(precision_reached, r.precision_reached)                                 \
  W(more_runs_needed, r.more_runs_needed)                                   \
  W(more_seconds_needed, r.more_seconds_needed)                             \
  W(process_seconds, r.process)                                             \
  W(cpu_per_wall, r.cpu_per_wall)                                           \
  W(clock_per_wall, r.clock_per_wall)                                       \
  W(teams_ran, r.teams_ran)                                                 \
  W(ns_per_term, r.ns_per_term())                                           \
  W(results, r.results)                                                     \
  W(max_abs_error, r.max_error)                                             \
  W(speedup, r.speedup)                                                     \
  W(speedup_ci95, r.speedup_ci95)                                           \
  W(efficiency, r.efficiency)                                               \
  W(efficiency_ci95, r.efficiency_ci95)                                     \
  W(critical_entries, r.critical_entries)                                   \
  W(lock_cost_ns, r.lock_cost_ns)                                           \
  W(ns_per_lock_ci95, r.lock_cost_ci95)                                     \
  W(ratio, part_of(r.against_reference, &cell_comparison::ratio))           \
  W(ratio_ci95, part_of(r.against_reference, &cell_comparison::ratio_ci95)) \
  W(verdict, verdict_words_of(r.against_reference))                         \
  W(detectable_change,                                                      \
    part_of(r.against_reference, &cell_comparison::detectable))             \
  W(adjusted_p_slower, decided_p_of(r.against_reference))                   \
  W(named_slower, decided_named_of(r.against_reference))
#define PI_STATISTICS_FIELDS(F, W) \
  W(count, r.count)                \
  W(min, r.min)                    \
  W(q1, r.q1)                      \
  W(median, r.median)              \
  W(q3, r.q3)                      \
  W(max, r.max)                    \
  W(iqr, r.iqr())

// A run that broke an invariant (violation r), named by its order.
#define PI_VIOLATION_FIELDS(F, W)            \
  W(invariant, r.invariant)                  \
  W(run, sweep.outcome.runs.at(r.run).order) \
  W(detail, r.detail)

// How each check went (check_tally r): the runs it applied to and those
// that broke it, and why it applied to none; a loaded sweep's checks are
// made anew from its runs.
#define PI_CHECK_FIELDS(F, W) \
  W(invariant, r.invariant)   \
  W(runs_checked, r.applied)  \
  W(runs_failed, r.failed)    \
  W(not_checked, present_if(!r.made(), r.unchecked_reason))

// A scaling model (scaling_model r): the fields of every law, then those
// of the Universal Scalability Law's and of the entry cost's line; its
// estimates (estimate r), measured teams (model_point r) and curve
// (curve_point r).
#define PI_MODEL_FIELDS(F, W)                 \
  W(config, r.config)                         \
  W(program, r.program)                       \
  W(law, r.kind)                              \
  W(weighted_ssr, r.weighted_ssr)             \
  W(degrees_of_freedom, r.degrees_of_freedom) \
  W(fit_p_value, r.fit_p_value)               \
  W(fits, r.fits)                             \
  W(dispersion_scale, r.dispersion_scale)     \
  W(criterion, r.criterion)                   \
  W(flagged_teams, r.flagged_teams())         \
  W(points, r.points)                         \
  W(curve, r.curve)
#define PI_USL_FIELDS(F, W)                 \
  W(gamma, r.gamma)                         \
  W(sigma, r.sigma)                         \
  W(kappa, r.kappa)                         \
  W(peak_within_model, r.peak_within_model) \
  W(peak_within_teams, r.peak_within_teams) \
  W(peak_team, r.peak_team)                 \
  W(peak_speedup, r.peak_speedup)           \
  W(no_peak_below, r.no_peak_below)
#define PI_ENTRY_COST_FIELDS(F, W)              \
  W(growth_scale, r.scale)                      \
  W(uncontended_ns, r.uncontended_ns)           \
  W(growth_ns, r.growth_ns)                     \
  W(weighted_ssr_linear, r.weighted_ssr_linear) \
  W(weighted_ssr_log, r.weighted_ssr_log)       \
  W(fit_p_value_linear, r.fit_p_value_linear)   \
  W(fit_p_value_log, r.fit_p_value_log)         \
  W(slower_than_serial_everywhere, r.slower_than_serial_everywhere)
#define PI_ESTIMATE_FIELDS(F, W) \
  W(value, r.value)              \
  W(ci95, r.ci95)
#define PI_MODEL_POINT_FIELDS(F, W) \
  W(team, r.team)                   \
  W(measured, r.measured)           \
  W(measured_ci95, r.measured_ci95) \
  W(fitted, r.fitted)               \
  W(band_ci95, r.band_ci95)         \
  W(residual, r.residual)           \
  W(outside_band, r.outside_band)
#define PI_CURVE_POINT_FIELDS(F, W) \
  W(team, r.team)                   \
  W(fitted, r.fitted)               \
  W(band_ci95, r.band_ci95)

// A comparison with a saved sweep (baseline_report r); each cell both
// sweeps have is its key's fields (cell_key r) and its comparison's
// (cell_comparison r), each cell only one side has its key's.
#define PI_BASELINE_FIELDS(F, W)               \
  W(file, r.file)                              \
  W(label, r.label)                            \
  W(compared_label, r.current_label)           \
  W(threshold_percent, r.threshold * 100)      \
  W(differences, r.differences)                \
  W(cells, r.comparison.cells)                 \
  W(new_only, r.comparison.new_only)           \
  W(baseline_only, r.comparison.baseline_only) \
  W(drift, r.comparison.drift)                 \
  W(any_slower, r.comparison.any_slower())
#define PI_COMPARISON_FIELDS(F, W)          \
  W(baseline_runs, r.baseline_runs)         \
  W(new_runs, r.new_runs)                   \
  W(baseline_median, r.baseline_median)     \
  W(new_median, r.new_median)               \
  W(ratio, r.ratio)                         \
  W(ratio_ci95, r.ratio_ci95)               \
  W(verdict, r.verdict_words())             \
  W(detectable_change, r.detectable)        \
  W(p_slower, r.p_slower)                   \
  W(adjusted_p_slower, r.adjusted_p_slower) \
  W(named_slower, r.named_slower)           \
  W(reason, present_if(!r.reason.empty(), r.reason))
// The shift every cell shared (machine_drift r), new over old.
#define PI_DRIFT_FIELDS(F, W)                     \
  W(cells, r.cells)                               \
  W(from_identical_files, r.from_identical_files) \
  W(shift, r.shift)                               \
  W(shift_ci95, r.ci95)                           \
  W(cell_scatter, r.cell_scatter)                 \
  W(corrected, r.corrected)                       \
  W(not_corrected, r.not_corrected)               \
  W(identical_programs, r.identical_programs)
#define PI_CELL_KEY_FIELDS(F, W) \
  W(config, r.config)            \
  W(program, r.program)          \
  W(team, r.team)

// Every list, for what is made of all of them.
#define PI_SAVED_RECORDS(LIST)                 \
  LIST(sweep_file, PI_SWEEP_FILE_FIELDS)       \
  LIST(machine, PI_MACHINE_FIELDS)             \
  LIST(settings, PI_SETTINGS_FIELDS)           \
  LIST(configuration, PI_CONFIGURATION_FIELDS) \
  LIST(placement, PI_PLACEMENT_FIELDS)         \
  LIST(run, PI_RUN_FIELDS)                     \
  LIST(affinity, PI_AFFINITY_FIELDS)           \
  LIST(report, PI_REPORT_FIELDS)               \
  LIST(greeting, PI_GREETING_FIELDS)           \
  LIST(cell, PI_CELL_FIELDS)                   \
  LIST(statistics, PI_STATISTICS_FIELDS)       \
  LIST(violation, PI_VIOLATION_FIELDS)         \
  LIST(check, PI_CHECK_FIELDS)                 \
  LIST(model, PI_MODEL_FIELDS)                 \
  LIST(usl, PI_USL_FIELDS)                     \
  LIST(entry_cost, PI_ENTRY_COST_FIELDS)       \
  LIST(estimate, PI_ESTIMATE_FIELDS)           \
  LIST(model_point, PI_MODEL_POINT_FIELDS)     \
  LIST(curve_point, PI_CURVE_POINT_FIELDS)     \
  LIST(baseline, PI_BASELINE_FIELDS)           \
  LIST(comparison, PI_COMPARISON_FIELDS)       \
  LIST(drift, PI_DRIFT_FIELDS)                 \
  LIST(cell_key, PI_CELL_KEY_FIELDS)

// Each record's keys as constants, key::run::stdout, for the loader's
// reading by hand and the writer's choice between fields.
#define PI_KEY_CONSTANT(key, ...) inline constexpr char key[] = #key;
#define PI_KEY_NAMESPACE(record, FIELDS)   \
  namespace record {                       \
  FIELDS(PI_KEY_CONSTANT, PI_KEY_CONSTANT) \
  }
namespace key {
PI_SAVED_RECORDS(PI_KEY_NAMESPACE)
}  // namespace key
#undef PI_KEY_NAMESPACE
#undef PI_KEY_CONSTANT

// Every key of every record, those of several records as often as they
// have them: the schema test holds the exports to this.
#define PI_KEY_TEXT(key, ...) #key,
#define PI_KEY_TEXTS(record, FIELDS) FIELDS(PI_KEY_TEXT, PI_KEY_TEXT)
inline constexpr const char* all_keys[] = {PI_SAVED_RECORDS(PI_KEY_TEXTS)};
#undef PI_KEY_TEXTS
#undef PI_KEY_TEXT

// For the written fields' expressions: a value that is there only when the
// condition holds, a member of a record that may be absent, and a fraction
// as a percentage.
template <class T>
std::optional<T> present_if(bool present, const T& value) {
  return present ? std::optional<T>(value) : std::nullopt;
}

template <class Record, class Member>
std::optional<Member> part_of(const std::optional<Record>& record,
                              Member Record::*member) {
  if (!record) return std::nullopt;
  return (*record).*member;
}

// The sweep-wide decision on a cell beside the reference, there only where
// the exit status was decided on it (--fail-on-slower), so that a report
// of the file says what the sweep decided.
inline std::optional<double> decided_p_of(
    const std::optional<cell_comparison>& compared) {
  return compared ? compared->adjusted_p_slower : std::nullopt;
}

inline std::optional<bool> decided_named_of(
    const std::optional<cell_comparison>& compared) {
  return present_if(compared && compared->adjusted_p_slower.has_value(),
                    compared && compared->named_slower);
}

inline std::optional<std::string> verdict_words_of(
    const std::optional<cell_comparison>& compared) {
  if (!compared) return std::nullopt;
  return compared->verdict_words();
}

inline std::optional<double> percent(const std::optional<double>& fraction) {
  return present_if(fraction.has_value(), fraction.value_or(0.0) * 100);
}

}  // namespace pi_compare
