#!/usr/bin/env bash
# What pi_compare adds to the runs it makes: the whole sweep, timed from
# outside, against the sum of the runs' own process times, read from the
# JSON export (needs jq), so that no label or field can shift a column.
#   bench/compare_overhead.sh [BIN_DIR] [pi_compare options...]
set -euo pipefail
bin=${1:-build/bin}
shift || true
command -v jq >/dev/null || { echo "compare_overhead.sh needs jq (Debian package jq)" >&2; exit 2; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT

start=$(date +%s.%N)
"$bin/pi_compare" --quiet --json "$json" "$@"
stop=$(date +%s.%N)

jq -r --argjson start "$start" --argjson stop "$stop" '
  ([.runs[].process_seconds] | add // 0) as $sum
  | ($stop - $start) as $total
  | "runs \(.runs | length), sweep \($total * 1000 | round / 1000) s, sum of process times \($sum * 1000 | round / 1000) s, overhead \(if $sum > 0 then (10000 * ($total / $sum - 1) | round / 100 | tostring) + " %" else "-" end)"
' "$json"
