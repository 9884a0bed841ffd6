// The saved file's schema: its version, and the name of every field that
// the JSON export writes and the loader reads.
#pragma once

namespace pi_compare {

// Raised whenever a field is added, renamed or changes meaning. 2: the
// sweep may end early ("interrupted", "interruption_signal", "error",
// "planned_runs"), runs say whether they are "valid", cells how many runs
// they "left_out"; the thread "placement" of the sweep and of every run;
// a cell's "cpu_per_wall" is the whole process's (user + system) / wall
// from the kernel's accounting, with the programs' own clock() ratio beside
// it as "clock_per_wall", and "teams_ran" holds the teams its runs had.
// Still 2 (unreleased): several configurations in one sweep, the
// sweep's "configurations" (each "label", "bin_dir", its varied "env" and
// its "placement"; the first is the reference), every run's and every
// cell's "config" label, each run's "placement" that of its
// configuration; "precision_percent", "max_runs" and "max_cell_seconds"
// (null without --precision, the last also without --max-cell-seconds); per
// cell the 95 % intervals as [low, high] or null: "median_ci95" (order
// statistics of the kernel seconds, null below six runs), "speedup_ci95",
// "efficiency_ci95", "ns_per_lock_ci95" and, beside the reference
// configuration's same cell, "ratio" (median over the reference's median) with
// "ratio_ci95" (bootstrap over the raw runs, seeded from the sweep's seed) and
// "verdict" ("slower", "faster", "no change" or "inconclusive", null in the
// reference) with "detectable_change" (the ratio interval's half-width);
// "relative_half_width" of the median's interval, and "precision_reached"
// (null without --precision) with, when false, "more_runs_needed" and
// "more_seconds_needed" (null when reached or past the forecast's horizon);
// the sweep's "threshold_percent", "budget_seconds" (null without --budget)
// and "until_decided"; the sweep's top-level "label" and "tool_version",
// and with --baseline a "baseline" object (or, from report --reference with
// several later sweeps, a "baselines" list), each cell with the four
// verdicts' words, "detectable_change", its one-sided "p_slower", the
// Holm-adjusted "adjusted_p_slower" over every compared cell and whether
// the exit status's decision "named_slower" it;
// every run's and cell's "critical_entries" (the critical-entry counter's
// count, or null where nothing counted; counting runs are untimed, so
// "warmup" is true for them;
// Also still 2: each run's "voluntary_switches" and "involuntary_switches"
// (wait4), "cpu_migrations" (null where not counted), "affinity" (null when
// not asked for, else each thread's "thread", "team" and "cpus" as the
// runtime showed them) and "placement_problem" ("" when the places kept to
// the placement; such a run is not valid); the machine's
// "load_average_end"; per cell "misplaced" (of "left_out"),
// "disturbed_runs" (orders) and "disturbance_explains_spread"; and the
// "models" fitted to the cells.
constexpr int json_schema_version = 2;

// Every field name of the saved file, spelled once: the JSON export writes
// these and the loader reads these, so that the two cannot drift apart.
namespace key {
inline constexpr char affinity[] = "affinity";
inline constexpr char adjusted_p_slower[] = "adjusted_p_slower";
inline constexpr char any_slower[] = "any_slower";
inline constexpr char band_ci95[] = "band_ci95";
inline constexpr char baseline[] = "baseline";
inline constexpr char baseline_median[] = "baseline_median";
inline constexpr char baseline_only[] = "baseline_only";
inline constexpr char baseline_runs[] = "baseline_runs";
inline constexpr char baselines[] = "baselines";
inline constexpr char bin_dir[] = "bin_dir";
inline constexpr char budget_seconds[] = "budget_seconds";
inline constexpr char build_flags[] = "build_flags";
inline constexpr char build_type[] = "build_type";
inline constexpr char cells[] = "cells";
inline constexpr char chosen_by[] = "chosen_by";
inline constexpr char ci95[] = "ci95";
inline constexpr char clock_per_wall[] = "clock_per_wall";
inline constexpr char command_line[] = "command_line";
inline constexpr char compared_label[] = "compared_label";
inline constexpr char compiler[] = "compiler";
inline constexpr char config[] = "config";
inline constexpr char configurations[] = "configurations";
inline constexpr char cores[] = "cores";
inline constexpr char count[] = "count";
inline constexpr char cpu_migrations[] = "cpu_migrations";
inline constexpr char cpu_model[] = "cpu_model";
inline constexpr char cpu_per_wall[] = "cpu_per_wall";
inline constexpr char cpu_seconds[] = "cpu_seconds";
inline constexpr char critical_entries[] = "critical_entries";
inline constexpr char cpus[] = "cpus";
inline constexpr char criterion[] = "criterion";
inline constexpr char curve[] = "curve";
inline constexpr char date_utc[] = "date_utc";
inline constexpr char detail[] = "detail";
inline constexpr char detectable_change[] = "detectable_change";
inline constexpr char differences[] = "differences";
inline constexpr char disturbance_explains_spread[] =
    "disturbance_explains_spread";
inline constexpr char disturbed_runs[] = "disturbed_runs";
inline constexpr char efficiency[] = "efficiency";
inline constexpr char efficiency_ci95[] = "efficiency_ci95";
inline constexpr char env[] = "env";
inline constexpr char error[] = "error";
inline constexpr char exit_status[] = "exit_status";
inline constexpr char file[] = "file";
inline constexpr char fitted[] = "fitted";
inline constexpr char gamma[] = "gamma";
inline constexpr char flagged_teams[] = "flagged_teams";
inline constexpr char greetings[] = "greetings";
inline constexpr char growth_ns[] = "growth_ns";
inline constexpr char growth_scale[] = "growth_scale";
inline constexpr char interrupted[] = "interrupted";
inline constexpr char interruption_signal[] = "interruption_signal";
inline constexpr char invariant[] = "invariant";
inline constexpr char involuntary_switches[] = "involuntary_switches";
inline constexpr char iqr[] = "iqr";
inline constexpr char kappa[] = "kappa";
inline constexpr char kernel_seconds[] = "kernel_seconds";
inline constexpr char label[] = "label";
inline constexpr char law[] = "law";
inline constexpr char left_out[] = "left_out";
inline constexpr char load_average[] = "load_average";
inline constexpr char load_average_end[] = "load_average_end";
inline constexpr char lock_cost_ns[] = "lock_cost_ns";
inline constexpr char machine[] = "machine";
inline constexpr char max[] = "max";
inline constexpr char max_abs_error[] = "max_abs_error";
inline constexpr char max_cell_seconds[] = "max_cell_seconds";
inline constexpr char max_rss_kib[] = "max_rss_kib";
inline constexpr char max_runs[] = "max_runs";
inline constexpr char measured[] = "measured";
inline constexpr char measured_ci95[] = "measured_ci95";
inline constexpr char median[] = "median";
inline constexpr char median_ci95[] = "median_ci95";
inline constexpr char min[] = "min";
inline constexpr char misplaced[] = "misplaced";
inline constexpr char models[] = "models";
inline constexpr char more_runs_needed[] = "more_runs_needed";
inline constexpr char more_seconds_needed[] = "more_seconds_needed";
inline constexpr char named_slower[] = "named_slower";
inline constexpr char new_median[] = "new_median";
inline constexpr char new_only[] = "new_only";
inline constexpr char new_runs[] = "new_runs";
inline constexpr char no_peak_below[] = "no_peak_below";
inline constexpr char ns_per_lock_ci95[] = "ns_per_lock_ci95";
inline constexpr char ns_per_term[] = "ns_per_term";
inline constexpr char openmp_environment[] = "openmp_environment";
inline constexpr char order[] = "order";
inline constexpr char outside_band[] = "outside_band";
inline constexpr char p_slower[] = "p_slower";
inline constexpr char parse_problem[] = "parse_problem";
inline constexpr char peak_speedup[] = "peak_speedup";
inline constexpr char peak_team[] = "peak_team";
inline constexpr char peak_within_model[] = "peak_within_model";
inline constexpr char placement[] = "placement";
inline constexpr char placement_problem[] = "placement_problem";
inline constexpr char planned_runs[] = "planned_runs";
inline constexpr char points[] = "points";
inline constexpr char precision_percent[] = "precision_percent";
inline constexpr char precision_reached[] = "precision_reached";
inline constexpr char process_seconds[] = "process_seconds";
inline constexpr char program[] = "program";
inline constexpr char programs[] = "programs";
inline constexpr char q1[] = "q1";
inline constexpr char q3[] = "q3";
inline constexpr char ratio[] = "ratio";
inline constexpr char ratio_ci95[] = "ratio_ci95";
inline constexpr char reason[] = "reason";
inline constexpr char relative_half_width[] = "relative_half_width";
inline constexpr char repeat[] = "repeat";
inline constexpr char report[] = "report";
inline constexpr char residual[] = "residual";
inline constexpr char result[] = "result";
inline constexpr char result_text[] = "result_text";
inline constexpr char results[] = "results";
inline constexpr char run[] = "run";
inline constexpr char runs[] = "runs";
inline constexpr char schema_version[] = "schema_version";
inline constexpr char seed[] = "seed";
inline constexpr char sigma[] = "sigma";
inline constexpr char signal[] = "signal";
inline constexpr char slower_than_serial_everywhere[] =
    "slower_than_serial_everywhere";
inline constexpr char speedup[] = "speedup";
inline constexpr char speedup_ci95[] = "speedup_ci95";
inline constexpr char start_error[] = "start_error";
inline constexpr char stderr[] = "stderr";
inline constexpr char stderr_dropped_bytes[] = "stderr_dropped_bytes";
inline constexpr char stdout[] = "stdout";
inline constexpr char stdout_dropped_bytes[] = "stdout_dropped_bytes";
inline constexpr char summary[] = "summary";
inline constexpr char sweep[] = "sweep";
inline constexpr char sweep_seconds[] = "sweep_seconds";
inline constexpr char system_seconds[] = "system_seconds";
inline constexpr char team[] = "team";
inline constexpr char teams[] = "teams";
inline constexpr char teams_ran[] = "teams_ran";
inline constexpr char thread[] = "thread";
inline constexpr char threshold_percent[] = "threshold_percent";
inline constexpr char timed_out[] = "timed_out";
inline constexpr char timeofday_seconds[] = "timeofday_seconds";
inline constexpr char timeout_seconds[] = "timeout_seconds";
inline constexpr char tool_version[] = "tool_version";
inline constexpr char uncontended_ns[] = "uncontended_ns";
inline constexpr char until_decided[] = "until_decided";
inline constexpr char user_seconds[] = "user_seconds";
inline constexpr char valid[] = "valid";
inline constexpr char value[] = "value";
inline constexpr char variables[] = "variables";
inline constexpr char variant[] = "variant";
inline constexpr char verdict[] = "verdict";
inline constexpr char violations[] = "violations";
inline constexpr char voluntary_switches[] = "voluntary_switches";
inline constexpr char warmup[] = "warmup";
inline constexpr char warnings[] = "warnings";
inline constexpr char weighted_ssr[] = "weighted_ssr";
inline constexpr char weighted_ssr_linear[] = "weighted_ssr_linear";
inline constexpr char weighted_ssr_log[] = "weighted_ssr_log";
inline constexpr char wtime_seconds[] = "wtime_seconds";
}  // namespace key

// Every name above, for the test that holds the exports to this list.
inline constexpr const char* all_keys[] = {
    key::affinity,
    key::adjusted_p_slower,
    key::any_slower,
    key::band_ci95,
    key::baseline,
    key::baseline_median,
    key::baseline_only,
    key::baseline_runs,
    key::baselines,
    key::bin_dir,
    key::budget_seconds,
    key::build_flags,
    key::build_type,
    key::cells,
    key::chosen_by,
    key::ci95,
    key::clock_per_wall,
    key::command_line,
    key::compared_label,
    key::compiler,
    key::config,
    key::configurations,
    key::cores,
    key::count,
    key::cpu_migrations,
    key::cpu_model,
    key::cpu_per_wall,
    key::cpu_seconds,
    key::cpus,
    key::critical_entries,
    key::criterion,
    key::curve,
    key::date_utc,
    key::detail,
    key::detectable_change,
    key::differences,
    key::disturbance_explains_spread,
    key::disturbed_runs,
    key::efficiency,
    key::efficiency_ci95,
    key::env,
    key::error,
    key::exit_status,
    key::file,
    key::fitted,
    key::gamma,
    key::flagged_teams,
    key::greetings,
    key::growth_ns,
    key::growth_scale,
    key::interrupted,
    key::interruption_signal,
    key::invariant,
    key::involuntary_switches,
    key::iqr,
    key::kappa,
    key::kernel_seconds,
    key::label,
    key::law,
    key::left_out,
    key::load_average,
    key::load_average_end,
    key::lock_cost_ns,
    key::machine,
    key::max,
    key::max_abs_error,
    key::max_cell_seconds,
    key::max_rss_kib,
    key::max_runs,
    key::measured,
    key::measured_ci95,
    key::median,
    key::median_ci95,
    key::min,
    key::misplaced,
    key::models,
    key::more_runs_needed,
    key::more_seconds_needed,
    key::named_slower,
    key::new_median,
    key::new_only,
    key::new_runs,
    key::no_peak_below,
    key::ns_per_lock_ci95,
    key::ns_per_term,
    key::openmp_environment,
    key::order,
    key::outside_band,
    key::p_slower,
    key::parse_problem,
    key::peak_speedup,
    key::peak_team,
    key::peak_within_model,
    key::placement,
    key::placement_problem,
    key::planned_runs,
    key::points,
    key::precision_percent,
    key::precision_reached,
    key::process_seconds,
    key::program,
    key::programs,
    key::q1,
    key::q3,
    key::ratio,
    key::ratio_ci95,
    key::reason,
    key::relative_half_width,
    key::repeat,
    key::report,
    key::residual,
    key::result,
    key::result_text,
    key::results,
    key::run,
    key::runs,
    key::schema_version,
    key::seed,
    key::sigma,
    key::signal,
    key::slower_than_serial_everywhere,
    key::speedup,
    key::speedup_ci95,
    key::start_error,
    key::stderr,
    key::stderr_dropped_bytes,
    key::stdout,
    key::stdout_dropped_bytes,
    key::summary,
    key::sweep,
    key::sweep_seconds,
    key::system_seconds,
    key::team,
    key::teams,
    key::teams_ran,
    key::thread,
    key::threshold_percent,
    key::timed_out,
    key::timeofday_seconds,
    key::timeout_seconds,
    key::tool_version,
    key::uncontended_ns,
    key::until_decided,
    key::user_seconds,
    key::valid,
    key::value,
    key::variables,
    key::variant,
    key::verdict,
    key::violations,
    key::voluntary_switches,
    key::warmup,
    key::warnings,
    key::weighted_ssr,
    key::weighted_ssr_linear,
    key::weighted_ssr_log,
    key::wtime_seconds,
};

}  // namespace pi_compare
