#!/usr/bin/env bash
# `pi_compare slurm` through the real binary, over the stand-in programs, on a
# one-node Slurm cluster this test starts and always stops: two tasks sharing
# the node merge into one report; a task made to fail is named with its log
# and the other still shown; a request the node cannot meet is refused with
# the scheduler's words; SIGINT during the array cancels it. Exits 77
# (skipped) where Slurm and munge are not installed or cannot run as root.
#
#   slurm_command_test.sh PI_COMPARE FAKE_BIN_DIR
set -uo pipefail
export PATH=$PATH:/usr/sbin:/sbin

me=slurm_command_test
# shellcheck source=tests/slurm/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
skip_without_cluster "$me"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cluster=$here/test_cluster.sh
pi_compare=$(realpath "${1:?usage: $me PI_COMPARE FAKE_BIN_DIR}") || exit 1
fake_bin=$(realpath "${2:?usage: $me PI_COMPARE FAKE_BIN_DIR}") || exit 1
# Far above what each step takes here (seconds), so that a stuck cluster
# fails the test instead of hanging it.
step_timeout=60

work=$(mktemp -d) || exit 1
# mktemp's 700 would hide munged's socket below it from other users.
chmod 755 "$work"
root=$work/cluster
started=$EPOCHREALTIME

# Ends the script: with STATUS when given, else by the checks.
cleanup() {
  trap - EXIT INT TERM
  ((failed == 0)) || "$cluster" logs "$root"
  "$cluster" stop "$root" || failed=$((failed + 1))
  rm -rf "$work"
  echo "$me: $passed passed, $failed failed in $(elapsed "$started")"
  exit_checked "$@"
}
trap cleanup EXIT
trap 'echo "$me: interrupted"; cleanup 130' INT
trap 'echo "$me: terminated"; cleanup 143' TERM

# The scheduler starts a task as soon as it is submitted, instead of up to
# 3 s later.
export TEST_CLUSTER_OWNER=$$ TEST_CLUSTER_CONF='SchedulerParameters=batch_sched_delay=0'
exports=$("$cluster" start "$root") || {
  failed=$((failed + 1))
  echo "FAILED: the cluster did not start"
  exit 1
}
eval "$exports"
node=$TEST_CLUSTER_NODE
echo "$me: cluster up in $(elapsed "$started")"
# Jobs work in the folder they were submitted from.
cd "$work" || exit 1

# Runs pi_compare slurm with a bound, its outputs in $work/NAME.out and .err.
run() {
  local name=$1
  shift
  timeout "$step_timeout" "$pi_compare" slurm "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}
status_of() { same "$(<"$work/$1.status")" "$2"; }

# Two tasks side by side on the node, each its own sweep, in one report.
run shared --out "$work/shared" --shared --tasks 2 --threads 1,2 \
  --bin-dir "$fake_bin" --runs 2 --warmup 0 --json "$work/shared/merged.json"
check "two shared tasks exit 0" status_of shared 0
check "each task wrote its file" [ -s "$work/shared/$node-task0.json" -a -s "$work/shared/$node-task1.json" ]
check "the table has the first task's rows" has "$work/shared.out" "$node-task0  pi_partial_sums"
check "the table has the second task's rows" has "$work/shared.out" "$node-task1  pi_partial_sums"
check "the second is compared with the first" has "$work/shared.out" "Against baseline '$node-task0'"
check "whose label alone differs" has "$work/shared.out" "differs: label: $node-task0 -> $node-task1"
check "the verdict covers both tasks' runs" has "$work/shared.out" "held over 28 runs"
check "the merged JSON, written into --out, holds both" grep -q "\"$node-task1\"" "$work/shared/merged.json"
check "the progress names the array" has "$work/shared.err" "2 done"
check "the check folder is gone" same "$(find "$work/shared" -name '.pi_compare-slurm-*')" ""

# One task breaks an invariant (its stand-in exits 3): it is named with its
# node and its log, and the other is still shown.
FAKE_FAULT=exit-status FAKE_FAULT_TASK=1 run failing --out "$work/failing" --shared \
  --tasks 2 --threads 1 --bin-dir "$fake_bin" --runs 2 --warmup 0
job=$(sed -n 's/.*submitted job array \([0-9]*\) .*/\1/p' "$work/failing.err")
check "a failed task gives exit 1" status_of failing 1
check "the failed task is named with its node and log" \
  has "$work/failing.err" "task 1 on $node: failed: FAILED (NonZeroExitCode), exit status 1; its log: $work/failing/slurm-${job}_1.log"
check "the other task is shown" has "$work/failing.err" "shown: task 0 on $node as $node-task0"
check "its report holds one task's runs" has "$work/failing.out" "held over 8 runs"

# Someone else's link and FIFO under the tasks' names in --out: neither is
# followed or blocks a task; each task fails, naming what stands there.
mkdir "$work/planted"
echo kept >"$work/precious"
ln -s "$work/precious" "$work/planted/$node-task0.json"
mkfifo "$work/planted/$node-task1.json"
run planted --out "$work/planted" --shared --tasks 2 --threads 1 \
  --bin-dir "$fake_bin" --runs 1 --warmup 0
check "tasks refusing what stands under their names give exit 1" status_of planted 1
check "the file the link names is untouched" same "$(<"$work/precious")" kept
check "the link is named in its task's log" \
  has "$work/planted.err" "a symbolic link stands where pi_compare writes its own file, and is not followed"
check "the FIFO is named in its task's log" \
  has "$work/planted.err" "something other than a regular file (a folder, a FIFO or a device) stands where"

# More CPUs than the node has: refused at once, in the scheduler's words.
run refused --out "$work/refused" --shared --threads 1,$((TEST_CLUSTER_CPUS + 1)) --bin-dir "$fake_bin"
check "a request the node cannot meet gives exit 2" status_of refused 2
check "the scheduler's message is shown" has "$work/refused.err" "More processors requested than permitted"
check "nothing was queued" same "$(squeue -h -o %i)" ""

# SIGINT while a task runs (its stand-in hangs) and the other waits for the
# node: the array is cancelled and nothing is left in the queue. A background
# job of this shell would ignore SIGINT, so it gets it back.
started_sigint=$EPOCHREALTIME
FAKE_FAULT=hang timeout "$step_timeout" env --default-signal=INT "$pi_compare" slurm \
  --out "$work/cancelled" --tasks 2 --threads 1 --programs pi_locked_terms \
  --bin-dir "$fake_bin" --runs 1 --warmup 0 --timeout 100 \
  >"$work/cancelled.out" 2>"$work/cancelled.err" &
pid=$!
deadline=$((SECONDS + step_timeout))
until grep -q '1 running' "$work/cancelled.err" || ! kill -0 "$pid" 2>/dev/null || ((SECONDS > deadline)); do
  sleep 0.1
done
kill -INT "$pid"
wait "$pid"
echo $? >"$work/cancelled.status"
job=$(sed -n 's/.*submitted job array \([0-9]*\) .*/\1/p' "$work/cancelled.err")
check "SIGINT during the array gives exit 130" status_of cancelled 130
check "no task is left in squeue" same "$(squeue -h -r -j "$job" -o '%i %T' 2>/dev/null)" ""
check "the cancelled tasks are named" has "$work/cancelled.err" "cancelled by SIGINT: task 0 on $node (stopped), task 1 (not started)"
echo "$me: the SIGINT case took $(elapsed "$started_sigint")"
