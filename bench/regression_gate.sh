#!/usr/bin/env bash
# The regression gate on the real programs, on this machine as it is:
#   1. two configurations of one build in one sweep (A/A), --fail-on-slower
#   2. the normal build beside one whose pi_partial_sums threads each first
#      add n/10 extra terms into a discarded value (same printed result)
#   3. a saved baseline, then a sweep of the same build against it (A/A)
#   4. a saved baseline of the normal build, then the slowed build against it
# Each repetition prints its goal, exit status, load average at its start
# and the cells named slower with their ratios; a table closes the run.
#   bench/regression_gate.sh [REPS1 [REPS2 [REPS3 [REPS4]]]]
# (defaults 20 10 20 10). Every sweep has the main job's budget and
# precision, so one repetition takes about a minute (two for 3 and 4).
# GATE_FLAGS adds options to every sweep, for example --until-decided as
# the gate's documented command has it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reps=("${1:-20}" "${2:-10}" "${3:-20}" "${4:-10}")
work=${REGRESSION_GATE_DIR:-$root/build-regression-gate}
mkdir -p "$work"
cd "$root"
programs=(pi_serial_plain pi_serial pi_partial_sums pi_locked_terms)
if ! { cmake --preset release && cmake --build build -j"$(nproc)" --target pi_compare "${programs[@]}"; } >"$work/build.log" 2>&1; then
  tail -n 20 "$work/build.log"
  exit 1
fi

# Two copies of the normal build, and one with the slowed pi_partial_sums:
# every other program is the very same file.
for dir in normal copy slowed; do
  mkdir -p "$work/$dir"
  for program in "${programs[@]}"; do cp "build/bin/$program" "$work/$dir/"; done
done
src=$work/slowed-source
rm -rf "$src" && mkdir -p "$src"
git ls-files -z | (cd "$root" && xargs -0 cp --parents -t "$src")
python3 - "$src/partial_sums/pi_partial_sums.cpp" <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
extra = """      double partial_sum = 0.0;
      {
        // Extra work whose value is thrown away.
        double discarded = 0.0;
        for (std::int32_t i = 1; i <= pi::n / 10; ++i) {
          discarded += pi::term(i, width);
        }
        volatile double sink = discarded;
        (void)sink;
      }
"""
assert "      double partial_sum = 0.0;\n" in text
open(path, "w").write(text.replace("      double partial_sum = 0.0;\n", extra, 1))
PY
(cd "$src" && cmake --preset release >"$work/slowed.log" 2>&1 &&
  cmake --build build -j"$(nproc)" --target pi_partial_sums >>"$work/slowed.log" 2>&1) ||
  { tail -n 20 "$work/slowed.log"; exit 1; }
cp "$src/build/bin/pi_partial_sums" "$work/slowed/"

# shellcheck disable=SC2054 # the commas are the options' own lists
sweep=(build/bin/pi_compare --programs pi_serial_plain,pi_serial,pi_partial_sums
  --threads 1,2,4,8,15 --runs 6 --budget 40 --warmup 0)
# shellcheck disable=SC2206 # GATE_FLAGS is a list of words
gate_flags=(${GATE_FLAGS:-})
# A saved baseline is made as the main job is; --until-decided spends the
# comparing sweep's budget on the verdicts instead of the widths.
baseline_sweep=("${sweep[@]}" --precision 2)
[[ " ${gate_flags[*]} " == *" --until-decided "* ]] || sweep+=(--precision 2)
sweep+=("${gate_flags[@]}")
results=$work/results.tsv
: >"$results"
rm -f "$work"/g[1-4]-r*

load() { cut -d' ' -f1 /proc/loadavg; }

# The cells the sweep-wide decision named, with their ratios: from the
# JSON's summary cells when they carry the decision, else from the
# verdict's words, its wrapped lines (indented two) joined again so that
# no name is cut at a line's end.
named_interleaved() {
  if jq -e '[.summary[] | has("named_slower")] | any' "$1" >/dev/null 2>&1; then
    jq -r '[.summary[] | select(.named_slower == true)
      | "\(.program)/\(.team) \(.ratio * 1000 | round / 1000)"] | join(", ")' "$1"
    return
  fi
  awk 'NR > 1 && /^  [^ ]/ { sub(/^ +/, ""); line = line " " $0; next }
    NR > 1 { print line } { line = $0 } END { if (NR) print line }' "$2" |
    grep -o 'named slower sweep-wide: .*' | sed 's/named slower sweep-wide: //' || true
}
named_baseline() {
  jq -r '[.baseline.cells[] | select(.named_slower)
    | "\(.program)/\(.team) \(.ratio * 1000 | round / 1000)"] | join(", ")' "$1"
}
drift_of() {
  jq -r '.baseline.drift | if . == null then "-" else
    "\(.shift * 1000 | round / 1000) corrected=\(.corrected)" end' "$1"
}

# A usage error is the bench's own fault: no repetition would measure. A
# repetition that exits 3 keeps its files (and its baseline's), named by goal
# and repetition, for a look at what moved.
record() {
  if [[ $2 == 2 ]]; then
    echo "regression_gate: goal $1's sweep refused its options:" >&2
    cat "$work/g$1.out" >&2
    exit 1
  fi
  if [[ $2 == 3 ]]; then
    cp "$work/g$1.json" "$work/g$1-r$r.json"
    cp "$work/g$1.out" "$work/g$1-r$r.out"
    [[ $1 != [34] ]] || cp "$work/base.json" "$work/g$1-r$r.base.json"
  fi
  printf '%s\t%s\t%s\t%s\t%s\n' "$@" | tee -a "$results"
}

# A fresh baseline for each repetition of goals 3 and 4. One that failed
# would leave the last repetition's file in its place, so the file goes
# first and the bench stops unless the sweep that saves it exits 0.
save_baseline() {
  rm -f "$work/base.json"
  local status=0
  "${baseline_sweep[@]}" --bin-dir "$work/normal" --json "$work/base.json" \
    >"$work/base.out" 2>&1 || status=$?
  if ((status != 0)); then
    echo "regression_gate: the baseline sweep of repetition $1 exited $status:" >&2
    tail -n 40 "$work/base.out" >&2
    exit 1
  fi
}

for ((r = 1; r <= reps[0]; r++)); do
  at=$(load); status=0
  "${sweep[@]}" --bin-dir before="$work/normal" --bin-dir after="$work/copy" \
    --fail-on-slower --json "$work/g1.json" >"$work/g1.out" 2>&1 || status=$?
  record 1 "$status" "$at" "$(named_interleaved "$work/g1.json" "$work/g1.out")" "-"
done
for ((r = 1; r <= reps[1]; r++)); do
  at=$(load); status=0
  "${sweep[@]}" --bin-dir before="$work/normal" --bin-dir after="$work/slowed" \
    --fail-on-slower --json "$work/g2.json" >"$work/g2.out" 2>&1 || status=$?
  record 2 "$status" "$at" "$(named_interleaved "$work/g2.json" "$work/g2.out")" "-"
done
for ((r = 1; r <= reps[2]; r++)); do
  at=$(load); status=0
  save_baseline "$r"
  "${sweep[@]}" --bin-dir "$work/normal" --baseline "$work/base.json" \
    --json "$work/g3.json" >"$work/g3.out" 2>&1 || status=$?
  record 3 "$status" "$at" "$(named_baseline "$work/g3.json")" "$(drift_of "$work/g3.json")"
done
for ((r = 1; r <= reps[3]; r++)); do
  at=$(load); status=0
  save_baseline "$r"
  "${sweep[@]}" --bin-dir "$work/slowed" --baseline "$work/base.json" \
    --json "$work/g4.json" >"$work/g4.out" 2>&1 || status=$?
  record 4 "$status" "$at" "$(named_baseline "$work/g4.json")" "$(drift_of "$work/g4.json")"
done

echo
echo "| goal | repetitions | exit 3 | load at the starts | named cells |"
echo "|---|---|---|---|---|"
for goal in 1 2 3 4; do
  awk -F'\t' -v g="$goal" '$1 == g {
      n++; if ($2 == 3) e++
      if (lo == "" || $3 < lo) lo = $3; if ($3 > hi) hi = $3
      if ($4 != "") named = named (named == "" ? "" : "; ") $4 }
    END { if (n) printf "| %s | %d | %d | %s–%s | %s |\n", g, n, e, lo, hi, named }' "$results"
done
