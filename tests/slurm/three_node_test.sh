#!/usr/bin/env bash
# `pi_compare slurm` on a cluster of three namespaced nodes (see
# namespaced_cluster.sh), over the stand-in programs, with Slurm's timers
# lowered so that what a real array meets over time happens in seconds:
# three tasks merged by node with their warnings; tasks whose records the
# scheduler purged before the array ended; a node that dies mid-job, without
# and with --requeue; a task killed by a signal; a task pending on a down
# node, given up by --max-pending; SIGINT. Exits 77 (skipped, saying why)
# without Slurm, munge, root, or the rights to make namespaces and links.
#
#   three_node_test.sh PI_COMPARE FAKE_BIN_DIR
set -uo pipefail
export PATH=$PATH:/usr/sbin:/sbin

me=three_node_test
# shellcheck source=tests/slurm/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
skip_without_cluster "$me"
for tool in unshare nsenter ip; do
  command -v "$tool" >/dev/null || {
    echo "$me: skipped: $tool is not installed"
    exit 77
  }
done
probe=pcnsprobe$((RANDOM % 1000))
if ! unshare --net --uts --mount true 2>/dev/null; then
  echo "$me: skipped: no CAP_SYS_ADMIN here to make network, UTS and mount namespaces"
  exit 77
fi
if ! ip link add "$probe" type bridge 2>/dev/null; then
  echo "$me: skipped: no CAP_NET_ADMIN here to make a bridge"
  exit 77
fi
ip link del "$probe"

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cluster=$here/namespaced_cluster.sh
pi_compare=$(realpath "${1:?usage: $me PI_COMPARE FAKE_BIN_DIR}") || exit 1
fake_bin=$(realpath "${2:?usage: $me PI_COMPARE FAKE_BIN_DIR}") || exit 1
# Far above what each step takes (seconds, a node failure about 15), so
# that a stuck cluster fails the test instead of hanging it.
step_timeout=90

work=$(mktemp -d) || exit 1
chmod 755 "$work"
root=$work/cluster
started=$EPOCHREALTIME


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

# Records purged 2 s after their job ends; a silent node down after 5 s; a
# requeued task may start again 10 s after its first attempt.
export TEST_CLUSTER_OWNER=$$ TEST_CLUSTER_AUTH_INFO=cred_expire=10
export TEST_CLUSTER_CONF='MinJobAge=2
SlurmdTimeout=5
SchedulerParameters=batch_sched_delay=0'
exports=$("$cluster" start "$root") || {
  failed=$((failed + 1))
  echo "FAILED: the cluster did not start"
  exit 1
}
eval "$exports"
echo "$me: three nodes up in $(elapsed "$started")"
cd "$work" || exit 1

# Runs pi_compare slurm in the background, its outputs in $work/NAME.*.
start_run() {
  local name=$1
  shift
  timeout "$step_timeout" env --default-signal=INT "$pi_compare" slurm --out "$work/$name" --bin-dir "$fake_bin" \
    --warmup 0 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  run_pid=$!
}
finish_run() {
  wait "$run_pid"
  echo $? >"$work/$1.status"
}
run() {
  start_run "$@"
  finish_run "$1"
}
status_of() { same "$(<"$work/$1.status")" "$2"; }
job_of() { sed -n 's/.*submitted job array \([0-9]*\) .*/\1/p' "$work/$1.err"; }
# Waits until CONDITION (a command) holds, or the step's bound passes, or
# the run in the background has ended without it.
wait_until() {
  local deadline=$((SECONDS + step_timeout))
  until "$@"; do
    ((SECONDS < deadline)) && kill -0 "$run_pid" 2>/dev/null || return 1
    sleep 0.2
  done
}
# The node task N of array JOB runs on, once it runs.
running_node() { squeue -h -r -j "$1" -t R -o '%K %N' 2>/dev/null | awk -v k="$2" '$1 == k { print $2 }'; }
case_started() {
  case_name=$1
  case_clock=$EPOCHREALTIME
}
case_done() { echo "$me: $case_name took $(elapsed "$case_clock")"; }

read -r -a nodes <<<"$TEST_CLUSTER_NODES"
# Set by the waits below once they find what they wait for.
job='' dead_node='' lost_node='' victim=''
team=$((TEST_CLUSTER_NODE_CPUS + 1))

case_started "three tasks"
run three --tasks 3 --programs pi_serial,pi_partial_sums --threads 1,$team --runs 2 --json "$work/three/merged.json"
# Exit 3 when a node's stand-ins happened to run slower than the first's.
ran_well() { [[ $(<"$work/$1.status") == [03] ]] || { echo "$me: $1 exited $(<"$work/$1.status")"; return 1; }; }
check "three tasks on three nodes exit 0 or 3" ran_well three
for node in "${nodes[@]}"; do
  check "$node's rows are in the table" has "$work/three.out" "$node  pi_partial_sums"
  check "$node's warning is carried, named by it" has "$work/three.err" "$node: a team of $team outnumbers the"
done
check "three tasks each hold a node" has "$work/three.err" "of 3 tasks, each holding its node"
pi_compare_report() { "$pi_compare" report "$@" >"$work/report.out" 2>"$work/report.err"; }
check "a saved task's file shows its warning in a report" pi_compare_report "$work/three/node2.json"
check "  which is the task's own" has "$work/report.err" "a team of $team outnumbers the"
case_done

# Task 3 waits for a node while 0 to 2 run, and runs on until the scheduler
# has purged their records: each was recorded as it ended.
case_started "purged records"
release=$work/release
FAKE_FAULT=linger FAKE_FAULT_TASK=3 FAKE_RELEASE_FILE=$release start_run purged --tasks 4 --programs pi_serial --threads 1 --runs 2 --timeout 100
purged_already() {
  local job
  job=$(job_of purged)
  [[ -n $job ]] && ! scontrol -o show job "${job}_0" >/dev/null 2>&1 && [[ -n $(running_node "$job" 3) ]]
}
check "the scheduler purges the first tasks while the last runs" wait_until purged_already
touch "$release"
finish_run purged
check "an array whose records were purged ends well" ran_well purged
check "every node is in the table" grep -qE "^node3 +pi_serial" "$work/purged.out"
check "  and the fourth task too" grep -qE -- "-task3 +pi_serial" "$work/purged.out"
check "no task is called forgotten" lacks "$work/purged.err" "no longer holds"
case_done

# A node dies with its task: named with the node, the task not rerun.
case_started "node failure, --no-requeue"
FAKE_FAULT=hang FAKE_FAULT_TASK=1 start_run dead --tasks 3 --programs pi_locked_terms --threads 1 --runs 1 --timeout 100
dead_job() { job=$(job_of dead) && [[ -n $job ]] && dead_node=$(running_node "$job" 1) && [[ -n $dead_node ]]; }
check "task 1 runs on a node" wait_until dead_job
[[ -n $dead_node ]] && "$cluster" kill-node "$root" "$dead_node"
finish_run dead
check "a task on a failed node gives exit 1" status_of dead 1
check "the task is named with its failed node" has "$work/dead.err" "task 1 on $dead_node: failed: NODE_FAIL"
check "  and the choice not to rerun it" has "$work/dead.err" "--no-requeue"
check "the others are shown" has "$work/dead.err" "shown: task 0 on"
case_done

# The node is down: a task bound to it pends, says why, and is given up.
case_started "pending on a down node"
run pending --nodelist "$dead_node" --programs pi_serial --threads 1 --runs 1 --max-pending 4
check "--max-pending gives exit 1" status_of pending 1
check "the reason it pends is said" grep -q "pending: task 0 (.*$dead_node" "$work/pending.err"
check "giving up names the reason" grep -q -- "--max-pending 4: pending for [0-9]* s with none running: task 0 (.*$dead_node" "$work/pending.err"
check "the task is named cancelled for it" has "$work/pending.err" "cancelled by --max-pending: task 0 (not started)"
check "nothing is left in the queue" same "$(squeue -h -o %i)" ""
check "one task is not called each" has "$work/pending.err" "of 1 task holding its node"
[[ -n $dead_node ]] && "$cluster" revive-node "$root" "$dead_node"
case_done

# With --requeue the task reruns elsewhere: both nodes named, both logs kept.
case_started "node failure, --requeue"
FAKE_FAULT=hang FAKE_FAULT_TASK=1 FAKE_FAULT_FIRST_ATTEMPT=1 start_run requeued --requeue --tasks 3 --programs pi_locked_terms --threads 1 --runs 1 --timeout 100
requeued_job() { job=$(job_of requeued) && [[ -n $job ]] && lost_node=$(running_node "$job" 1) && [[ -n $lost_node ]]; }
check "task 1 runs on a node" wait_until requeued_job
[[ -n $lost_node ]] && "$cluster" kill-node "$root" "$lost_node"
finish_run requeued
job=$(job_of requeued)
check "a requeued task that ended well is no failure" ran_well requeued
check "the requeue names both nodes" grep -q "task 1 was requeued 1 time: $lost_node failed, it reran on node" "$work/requeued.err"
check "the first attempt's log is kept" has "$work/requeued/slurm-${job}_1.log" "task 1 on $lost_node"
check "the second attempt has its own" grep -q "task 1 on node" "$work/requeued/slurm-${job}_1.attempt2.log"
[[ -n $lost_node ]] && "$cluster" revive-node "$root" "$lost_node"
case_done

# A task killed mid-sweep is named by its signal, not as a launch failure.
case_started "task killed by a signal"
FAKE_FAULT=hang FAKE_FAULT_TASK=2 start_run killed --tasks 3 --programs pi_locked_terms --threads 1 --runs 1 --timeout 100
# Task 2's pi_compare, found by its environment, never by name alone.
killed_task() {
  local file
  job=$(job_of killed)
  [[ -n $job ]] || return 1
  victim=
  while read -r file; do
    grep -qsz '^SLURM_ARRAY_TASK_ID=2$' "$file" || continue
    file=${file%/environ}
    [[ $(cat "$file/comm" 2>/dev/null) == pi_compare ]] && victim=${file#/proc/}
  done < <(grep -lsz "^SLURM_ARRAY_JOB_ID=$job\$" /proc/[0-9]*/environ)
  [[ -n $victim ]] && pgrep -P "$victim" >/dev/null
}
check "task 2's pi_compare runs" wait_until killed_task
killed_node=$(running_node "$job" 2)
[[ -n $victim ]] && kill -KILL "$victim"
finish_run killed
check "a killed task gives exit 1" status_of killed 1
check "it is named by its signal and node" has "$work/killed.err" "task 2: ended by SIGKILL on $killed_node"
check "  not as a launch failure" lacks "$work/killed.err" "could not start"
case_done

# SIGINT while a task hangs: cancelled, nothing left in the queue.
case_started "SIGINT"
FAKE_FAULT=hang start_run cancelled --tasks 3 --programs pi_locked_terms --threads 1 --runs 1 --timeout 100
check "the three tasks run" wait_until grep -q '3 running' "$work/cancelled.err"
kill -INT "$run_pid"
finish_run cancelled
check "SIGINT gives exit 130" status_of cancelled 130
check "no task is left in squeue" same "$(squeue -h -o %i)" ""
check "the cancelled tasks are named" has "$work/cancelled.err" "cancelled by SIGINT: task 0 on"
case_done
