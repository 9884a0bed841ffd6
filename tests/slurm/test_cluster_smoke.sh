#!/usr/bin/env bash
# Smoke test of the one-node test cluster: it starts, runs a two-task job
# array on a shared node, refuses a request the node cannot meet, cancels a
# long-running array, and stops with nothing left behind. Exits 77 (skipped)
# where Slurm and munge are not installed or the daemons cannot run as root.
set -uo pipefail
# The daemons and mungekey live in /usr/sbin, which a minimal PATH lacks.
export PATH=$PATH:/usr/sbin:/sbin

me=test_cluster_smoke
cluster=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test_cluster.sh
# Bounds on every wait, far above what the steps take here (about a second),
# so that a stuck cluster fails the test instead of hanging it.
finish_timeout=60
cancel_timeout=30

# shellcheck source=tests/slurm/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
skip_without_cluster "$me"

work=$(mktemp -d) || exit 1
# mktemp's 700 would hide munged's socket below it from other users.
chmod 755 "$work"
root=$work/cluster
out=$work/out
mkdir -p "$out"
started=$EPOCHREALTIME

# Runs once, whichever of a normal end, an error or a signal comes first, so
# that no daemon outlives the test.
cleanup() {
  trap - EXIT INT TERM
  ((failed == 0)) || "$cluster" logs "$root"
  started=$EPOCHREALTIME
  "$cluster" stop "$root" || failed=$((failed + 1))
  echo "$me: stopped the cluster in $(elapsed "$started")"
  rm -rf "$work"
  echo "$me: $passed passed, $failed failed"
  exit_checked "$@"
}
trap cleanup EXIT
trap 'echo "$me: interrupted"; cleanup 130' INT
trap 'echo "$me: terminated"; cleanup 143' TERM

# Polls until squeue lists no task of the array: it prints nothing once
# every task has finished or been cancelled.
wait_empty() {
  local job=$1 timeout=$2 deadline=$((SECONDS + $2)) lines
  while ((SECONDS < deadline)); do
    lines=$(squeue -h -r -j "$job" -o '%i %T') || return 1
    [[ -z $lines ]] && return 0
    sleep 0.2
  done
  echo "$me: job $job still has tasks after ${timeout} s: $lines"
  return 1
}

wait_running() {
  local job=$1 deadline=$((SECONDS + finish_timeout))
  while ((SECONDS < deadline)); do
    [[ $(squeue -h -r -j "$job" -o %T) == *RUNNING* ]] && return 0
    sleep 0.1
  done
  return 1
}

# "TASK STATE EXITCODE" for every task of an array, sorted by task.
task_states() {
  scontrol -o show job "$1" | while read -r -a fields; do
    local task='' state='' code='' field
    for field in "${fields[@]}"; do
      case $field in
        ArrayTaskId=*) task=${field#*=} ;;
        JobState=*) state=${field#*=} ;;
        ExitCode=*) code=${field#*=} ;;
      esac
    done
    echo "$task $state $code"
  done | sort -n
}

task_wrote() {
  { [[ $(<"$out/task_$1") == "node=$TEST_CLUSTER_NODE task=$1 cpus=1" ]]; } 2>/dev/null
}


export TEST_CLUSTER_OWNER=$$
exports=$("$cluster" start "$root") || {
  failed=$((failed + 1))
  echo "FAILED: the cluster did not start"
  exit 1
}
eval "$exports"
echo "$me: cluster up in $(elapsed "$started"): $SLURM_CONF"
check "sinfo shows the node idle" same "$(sinfo -h -N -o '%N %T' -p "$TEST_CLUSTER_PARTITION")" "$TEST_CLUSTER_NODE idle"

# Two tasks of one CPU each share the node at once, as the command's --shared
# asks for; each writes what it was given.
started=$EPOCHREALTIME
# A job works in the folder it was submitted from.
cd "$out" || exit 1
job=$(sbatch --parsable --array=0-1 --ntasks=1 --cpus-per-task=1 --oversubscribe \
  --output="$out/%A_%a.log" \
  --wrap="echo node=\$SLURMD_NODENAME task=\$SLURM_ARRAY_TASK_ID cpus=\$SLURM_CPUS_ON_NODE > $out/task_\$SLURM_ARRAY_TASK_ID")
check "sbatch --parsable prints the array's job ID" [ -n "$job" ]
check "the shared array finishes" wait_empty "$job" "$finish_timeout"
echo "$me: two-task shared array done in $(elapsed "$started")"
check "task 0 wrote its file" task_wrote 0
check "task 1 wrote its file" task_wrote 1
check "both tasks completed with exit code 0" same "$(task_states "$job")" $'0 COMPLETED 0:0\n1 COMPLETED 0:0'

# What the command shows a user who asks for more CPUs than the node has.
message=$(sbatch --parsable --ntasks=1 --cpus-per-task=$((TEST_CLUSTER_CPUS + 1)) --wrap=true 2>&1)
code=$?
check "a request for too many CPUs is refused at once" same "$code: $message" \
  "1: sbatch: error: Batch job submission failed: More processors requested than permitted"

# A cancelled array leaves the queue: one task running, one waiting behind it.
started=$EPOCHREALTIME
# exec leaves no shell whose death could orphan the sleep (see job_leftovers
# in test_cluster.sh).
job=$(sbatch --parsable --array=0-1 --exclusive --output=/dev/null --wrap='exec sleep 300')
check "a long array starts running" wait_running "$job"
cancelled=$EPOCHREALTIME
scancel "$job"
check "scancel empties the queue" wait_empty "$job" "$cancel_timeout"
started=$cancelled
echo "$me: queue empty $(elapsed "$started") after scancel"
check "squeue lists nothing at all" same "$(squeue -h -o '%i %T')" ""
check "both tasks show as cancelled" same "$(task_states "$job" | cut -d' ' -f1,2)" $'0 CANCELLED\n1 CANCELLED'
