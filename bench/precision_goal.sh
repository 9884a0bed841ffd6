#!/usr/bin/env bash
# Whether the main job's sweep reaches its precision goal: builds the
# programs, runs the compare target (the main job's very command) and
# reports, cell by cell, the relative half-width of each median's 95 %
# interval and whether --precision was reached, then the total wall time.
#   bench/precision_goal.sh [BUILD_DIR]   (default build-precision)
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs as for any build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-precision}

# The sweep's options as CMakeLists.txt sets them, not as an earlier
# configure of this folder cached them.
cmake -S . -B "$build" -DPI_BUILD_TESTS=OFF -UPI_COMPARE_SWEEP >/dev/null
cmake --build "$build" --target pi_compare pi_serial pi_serial_plain \
  pi_partial_sums pi_locked_terms >/dev/null

start=$(date +%s.%N)
cmake --build "$build" --target compare >"$build/precision_goal.log" 2>&1 ||
  { tail -n 20 "$build/precision_goal.log"; exit 1; }
stop=$(date +%s.%N)

jq -r '
  (.sweep.precision_percent // null) as $goal
  | (.sweep.configurations | length > 1) as $several
  | "goal: " + (if $goal == null then "none (no --precision)"
                else "±\($goal) % (95 %)" end),
    ((if $several then "config\t" else "" end)
     + "program\tthreads\truns\tmedian ms\thalf-width\treached"),
    (.summary[]
     | (if $several then [.config] else [] end) + [.program, (.team | tostring),
        (.kernel_seconds.count | tostring),
        (.kernel_seconds.median * 1000 * 1000 | round / 1000 | tostring),
        (if .relative_half_width == null then "none"
         else (.relative_half_width * 1000 | round / 10 | tostring) + " %" end),
        (if .precision_reached == null then "-"
         elif .precision_reached then "yes" else "NO" end)]
     | join("\t")),
    "cells reaching the goal: \([.summary[] | select(.precision_reached == true)] | length) of \(.summary | length)",
    "runs: \(.runs | length), sweep \(.sweep.sweep_seconds * 10 | round / 10) s"
' "$build/pi_compare.json" | column -t -s $'\t'
awk -v start="$start" -v stop="$stop" \
  'BEGIN { printf "wall time of the compare target: %.1f s\n", stop - start }'
