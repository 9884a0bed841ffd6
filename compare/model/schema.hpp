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
// "ratio_verdict" ("slower" or "faster" when the interval excludes 1, else
// null); "relative_half_width" of the median's interval, and
// "precision_reached" (null without --precision); the sweep's top-level
// "label" and "tool_version", and with --baseline a "baseline" object (or,
// from report --reference with several later sweeps, a "baselines" list).
constexpr int json_schema_version = 2;

}  // namespace pi_compare
