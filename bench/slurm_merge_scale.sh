#!/usr/bin/env bash
# How the merge of a `pi_compare slurm` array grows with its tasks: for each
# count of tasks (16, 64 and 256 unless given), that many stand-in task
# files, each a sweep of the main job's size (368 runs over five teams, the
# stand-in programs' noisy times, four such sweeps in turn), are merged by `pi_compare slurm` itself
# behind stand-ins for the Slurm commands that report every task done; its
# wall time, peak memory and the sizes of the table, JSON and page it
# writes, one line per count.
#
#   bench/slurm_merge_scale.sh [BUILD_DIR] [TASKS...]
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
counts=("$@")
((${#counts[@]})) || counts=(16 64 256)
compare=$build/bin/pi_compare
fake_bin=$build/tests/fake_bin
[[ -x $compare && -d $fake_bin ]] || {
  echo "slurm_merge_scale.sh: needs $compare and $fake_bin (build first)" >&2
  exit 2
}
[[ -x /usr/bin/time ]] || {
  echo "slurm_merge_scale.sh: needs /usr/bin/time (Debian package time)" >&2
  exit 2
}
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

# Four tasks' files, each noisy in its own way, copied in turn under every
# task's label: the nodes' medians spread, and some cells differ.
for ((k = 0; k < 4; ++k)); do
  FAKE_FAULT=noisy "$compare" --bin-dir "$fake_bin" --threads 1,2,4,8,15 \
    --runs 23 --warmup 0 --seed $((7 + k)) --label STAND-IN \
    --json "$work/task$k.json" --quiet >/dev/null || true
done

# The clients: sbatch queues job 7, squeue no longer knows it (every task
# has ended), scontrol reports each task done on a node of its own.
clients=$work/clients
mkdir "$clients"
printf '#!/bin/sh\necho 7\n' >"$clients/sbatch"
printf '#!/bin/sh\necho "squeue: error: Invalid job id specified" >&2\nexit 1\n' >"$clients/squeue"
printf '#!/bin/sh\ncat "%s/records"\n' "$work" >"$clients/scontrol"
printf '#!/bin/sh\nexit 0\n' >"$clients/scancel"
printf '#!/bin/sh\nexit 0\n' >"$clients/sinfo"
chmod +x "$clients"/*

printf '%6s %10s %12s %10s %10s %10s %12s\n' tasks seconds "peak MiB" "read MiB" \
  "table KiB" "JSON KiB" "page KiB"
for tasks in "${counts[@]}"; do
  out=$work/out-$tasks
  mkdir "$out"
  : >"$work/records"
  for ((k = 0; k < tasks; ++k)); do
    label=node$((k + 1))-task$k
    sed "s/STAND-IN/$label/g" "$work/task$((k % 4)).json" >"$out/$label.json"
    echo "JobId=$((7 + k)) ArrayJobId=7 ArrayTaskId=$k JobState=COMPLETED Reason=None ExitCode=0:0 NodeList=node$((k + 1))" >>"$work/records"
  done
  read_bytes=$(cat "$out"/node*.json | wc -c)
  status=0
  PATH=$clients:$PATH /usr/bin/time -q -f '%e %M' -o "$work/time" "$compare" slurm \
    --out "$out" --tasks "$tasks" --bin-dir "$fake_bin" \
    --json "$work/merged-$tasks.json" --html "$work/page-$tasks.html" \
    >"$work/table-$tasks.txt" 2>"$work/err-$tasks.txt" || status=$?
  # 3 is a merge that found a node slower than the first, which stand-in
  # tasks timed on a busy machine may well show.
  if ((status != 0 && status != 3)); then
    echo "slurm_merge_scale.sh: the merge of $tasks tasks failed (exit $status):" >&2
    cat "$work/err-$tasks.txt" >&2
    exit 1
  fi
  read -r seconds kib <"$work/time"
  printf '%6d %10s %12d %10d %10d %10d %12d\n' "$tasks" "$seconds" $((kib / 1024)) \
    $((read_bytes >> 20)) $(($(wc -c <"$work/table-$tasks.txt") / 1024)) \
    $(($(wc -c <"$work/merged-$tasks.json") / 1024)) $(($(wc -c <"$work/page-$tasks.html") / 1024))
  rm -rf "$out"
done
