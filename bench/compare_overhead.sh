#!/usr/bin/env bash
# What pi_compare adds to the runs it makes: the whole sweep, timed from
# outside, against the sum of the runs' own process times.
#   bench/compare_overhead.sh [BIN_DIR] [pi_compare options...]
set -euo pipefail
bin=${1:-build/bin}
shift || true
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT

start=$(date +%s.%N)
"$bin/pi_compare" --quiet --csv "$csv" "$@"
stop=$(date +%s.%N)

awk -F, -v start="$start" -v stop="$stop" '
  NR > 1 { sum += $13 }
  END {
    total = stop - start
    printf "runs %d, sweep %.3f s, sum of process times %.3f s, overhead %.2f%%\n",
           NR - 1, total, sum, 100 * (total / sum - 1)
  }' "$csv"
