#!/usr/bin/env bash
# The Slurm test scripts fail when a check of theirs fails: each is run
# against something that always fails (pi_compare replaced by /bin/false;
# scontrol by a stand-in that exits 1) and must exit 1, having said FAILED.
# Exits 77 (skipped) when they skip.
#
#   failing_checks_test.sh FAKE_BIN_DIR
set -uo pipefail

me=failing_checks_test
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fake_bin=$(realpath "${1:?usage: $me FAKE_BIN_DIR}") || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

mkdir "$work/failing"
printf '#!/bin/sh\nexit 1\n' >"$work/failing/scontrol"
chmod +x "$work/failing/scontrol"

failures=0
# Runs a script; it must exit 1 and name a failed check.
expect_failure() {
  local name=$1
  shift
  "$@" >"$work/$name.log" 2>&1
  local status=$?
  if ((status == 77)); then
    echo "$me: skipped: $(tail -n 1 "$work/$name.log")"
    exit 77
  fi
  if ((status == 1)) && grep -q '^FAILED: ' "$work/$name.log"; then
    echo "ok: $name exits 1 when a check fails"
  else
    echo "FAILED: $name exited $status with a failing check:"
    cat "$work/$name.log"
    failures=$((failures + 1))
  fi
}

expect_failure slurm_command_test \
  bash "$here/slurm_command_test.sh" /bin/false "$fake_bin"
expect_failure test_cluster_smoke \
  env PATH="$work/failing:$PATH" bash "$here/test_cluster_smoke.sh"
exit $((failures > 0))
