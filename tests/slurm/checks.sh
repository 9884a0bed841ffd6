# The tally both Slurm test scripts keep: check WHAT COMMAND... runs the
# command and counts it passed or failed, saying which. Sourced, not run.
passed=0 failed=0

check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}
