#!/usr/bin/env bash
# Where the main job's --budget puts its time, against the per-cell caps it
# replaced given the same wall time, cell by cell; then how long pi_compare
# --budget takes to bring the non-contended cells to +-2 % against the
# defaults of a whole-command benchmark tool with the same placement.
#   bench/budget_allocation.sh [BUILD_DIR [SECONDS]]
# BUILD_DIR defaults to build-budget; SECONDS, the main job's --budget in
# its place, shows how the two ways share a longer time.
# Three rounds alternate the two ways, so that a machine that gets busier
# or quieter on the way falls on both alike: each round runs the main job
# as CMakeLists.txt sets it (its budget), then the caps (--precision 2
# --runs 6 --max-runs 60 --warmup 0) with --max-cell-seconds set so that
# they take the same wall time, found from the budgeted round's own cells.
# Needs jq and python3; the last part needs hyperfine (Debian package
# hyperfine: `sudo apt-get install hyperfine`) and is skipped without it.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs as for any build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-budget}
rounds=3

cmake -S . -B "$build" -DPI_BUILD_TESTS=OFF -UPI_COMPARE_SWEEP >/dev/null
cmake --build "$build" --target pi_compare pi_serial pi_serial_plain \
  pi_partial_sums pi_locked_terms >/dev/null
bin=$build/bin
out=$build/budget_allocation
mkdir -p "$out"
read -r -a main_job < <(cmake -L -N "$build" |
  sed -n 's/^PI_COMPARE_SWEEP:STRING=//p' | tr ';' ' ')
if [[ -n ${2:-} ]]; then
  for i in "${!main_job[@]}"; do
    if [[ ${main_job[$i]} == --budget ]]; then main_job[i + 1]=$2; fi
  done
fi
caps=(--precision 2 --runs 6 --max-runs 60 --warmup 0)

# Seconds since the epoch, to the nanosecond.
now() { date +%s.%N; }

# The --max-cell-seconds under which today's caps take `wall` seconds on the
# cells of a budgeted sweep: each cell runs six times, then on until it
# reaches the precision (at the count the budgeted sweep reached it, if it
# did), 60 runs, or its counted runs would pass the cap; every run costs
# its cell's median process time and pi_compare's own share per run.
cap_for_wall() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
sweep = json.load(open(sys.argv[1]))
wall = float(sys.argv[2])
runs = sweep["runs"]
overhead = max(0.0, (sweep["sweep"]["sweep_seconds"]
                     - sum(r["process_seconds"] for r in runs)) / len(runs))
cells = [(c["process_seconds"]["median"],
          c["kernel_seconds"]["count"] if c["precision_reached"] else None)
         for c in sweep["summary"]]
def predicted(cap):
    total = 0.0
    for seconds, reached in cells:
        count = max(6, min(60, int(cap // seconds) if seconds > 0 else 60))
        if reached is not None:
            count = max(6, min(count, reached))
        total += count * (seconds + overhead)
    return total
low, high = 0.001, 10000.0
for _ in range(100):
    middle = (low + high) / 2
    low, high = (middle, high) if predicted(middle) < wall else (low, middle)
print(f"{high:.4f}")
EOF
}

# The model misses what it does not see (runs that stop at the cap sooner
# or later than it thinks), so each round's miss corrects the next.
correction=1
for round in $(seq 1 "$rounds"); do
  start=$(now)
  "$bin/pi_compare" "${main_job[@]}" --quiet --json "$out/budget-$round.json"
  budget_wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
  cap=$(cap_for_wall "$out/budget-$round.json" \
    "$(awk -v w="$budget_wall" -v k="$correction" 'BEGIN { print w * k }')")
  start=$(now)
  "$bin/pi_compare" "${caps[@]}" --max-cell-seconds "$cap" --quiet \
    --json "$out/caps-$round.json"
  caps_wall=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
  correction=$(awk -v k="$correction" -v b="$budget_wall" -v c="$caps_wall" \
    'BEGIN { print k * b / c }')
  echo "$round $budget_wall $cap $caps_wall" >>"$out/walls.$$"
  printf 'round %d: budget %.1f s, caps (--max-cell-seconds %s) %.1f s\n' \
    "$round" "$budget_wall" "$cap" "$caps_wall" >&2
done

python3 - "$out" "$rounds" "$out/walls.$$" <<'EOF'
import json, sys
out, rounds, walls_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
walls = [line.split() for line in open(walls_file)]
def cells(kind, r):
    sweep = json.load(open(f"{out}/{kind}-{r}.json"))
    return {(c["program"], c["team"]): c for c in sweep["summary"]}
budget = [cells("budget", r) for r in range(1, rounds + 1)]
capped = [cells("caps", r) for r in range(1, rounds + 1)]
def contended(key):
    return key[0] == "pi_locked_terms" and key[1] > 1
def width(cell):
    w = cell["relative_half_width"]
    return float("inf") if w is None else 100 * w
def shown(cell):
    return f"{width(cell):5.1f} % {cell['kernel_seconds']['count']:3d}"
print("±95 % half-width of each median and its runs, round by round")
head = "".join(f"  budget {r}     caps {r}  " for r in range(1, rounds + 1))
print(f"{'program':16} {'thr':>3} {'':1}{head}")
for key in budget[0]:
    row = "".join(f"  {shown(budget[r][key])}  {shown(capped[r][key])}"
                  for r in range(rounds))
    mark = "c" if contended(key) else " "
    print(f"{key[0]:16} {key[1]:3d} {mark}{row}")
print("(c: contended, the per-term program with a team)")
print()
print("round  budget s  caps s  cap s  non-contended max ±  "
      "widest contended: budget  caps  budget/caps")
for r in range(rounds):
    quiet = max(width(c) for k, c in budget[r].items() if not contended(k))
    wide_b = max(width(c) for k, c in budget[r].items() if contended(k))
    wide_c = max(width(c) for k, c in capped[r].items() if contended(k))
    _, bw, cap, cw = walls[r]
    print(f"{r + 1:5d}  {float(bw):8.1f}  {float(cw):6.1f}  {float(cap):5.2f}"
          f"  {quiet:18.1f} %  {wide_b:22.1f} %  {wide_c:4.1f} %"
          f"  {wide_b / wide_c:11.2f}")
print("goal: non-contended max ±2.0 % under the budget, budget/caps at most 0.67")
EOF
rm -f "$out/walls.$$"

# The non-contended cells alone: pi_partial_sums at 1, 2, 4 and 8 threads
# and the serial kernel, bound as pi_compare binds them.
if ! command -v hyperfine >/dev/null; then
  echo "hyperfine not installed (Debian package hyperfine): its part skipped"
  exit 0
fi
start=$(now)
"$bin/pi_compare" --programs pi_partial_sums --threads 1,2,4,8 --precision 2 \
  --budget 120 --warmup 0 --quiet --json "$out/partial_sums.json"
"$bin/pi_compare" --programs pi_serial_plain --threads 1 --precision 2 \
  --budget 120 --warmup 0 --quiet --json "$out/serial.json"
ours=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
commands=()
for team in 1 2 4 8; do
  commands+=("OMP_NUM_THREADS=$team $bin/pi_partial_sums")
done
commands+=("$bin/pi_serial_plain")
start=$(now)
OMP_PROC_BIND=close OMP_PLACES=cores hyperfine --style none \
  --export-json "$out/hyperfine.json" "${commands[@]}" >/dev/null
theirs=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
echo
jq -r -s '
  "pi_compare --budget until ±2 % (95 %) on the median of each cell:",
  (.[0].summary[], .[1].summary[]
   | "  \(.program) x\(.team): \(.kernel_seconds.count) runs, ±\(.relative_half_width * 1000 | round / 10) %, reached: \(.precision_reached)")
' "$out/partial_sums.json" "$out/serial.json"
jq -r '
  "hyperfine defaults (at least 10 runs and 3 s a command), mean ± standard deviation:",
  (.results[] | "  \(.command): \(.times | length) runs, \(.mean * 1e3 * 100 | round / 100) ms ± \(.stddev / .mean * 1000 | round / 10) %")
' "$out/hyperfine.json"
awk -v ours="$ours" -v theirs="$theirs" 'BEGIN {
  printf "wall time: pi_compare --budget %.1f s, hyperfine %.1f s: %.1f times as long\n",
    ours, theirs, theirs / ours }'
