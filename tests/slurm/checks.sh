# shellcheck shell=bash
# What both Slurm test scripts share: check WHAT COMMAND... runs the command
# and counts it passed or failed, saying which; skip_without_cluster NAME
# exits 77 (skipped) where the one-node cluster cannot run; exit_checked
# ends the script. Sourced, not run.
passed=0 failed=0

skip_without_cluster() {
  local tool
  for tool in munged mungekey slurmctld slurmd sbatch squeue scancel scontrol sinfo; do
    if ! command -v "$tool" >/dev/null; then
      echo "$1: skipped: $tool is not installed (Debian: slurm-wlm munge)"
      exit 77
    fi
  done
  if ((EUID != 0)); then
    echo "$1: skipped: the cluster's daemons must run as root"
    exit 77
  fi
}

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

# Ends the script with STATUS, or by default 1 when any check failed: a
# clean-up that runs as the EXIT trap must end this way, since the status of
# an EXIT trap's last command is not the script's.
exit_checked() {
  exit "${1:-$((failed > 0))}"
}
