# shellcheck shell=bash
# What the Slurm test scripts share: check WHAT COMMAND... runs the command
# and counts it passed or failed, saying which; has, lacks and same are
# such commands; skip_without_cluster NAME exits 77 (skipped) where the
# one-node cluster cannot run; elapsed times a step; exit_checked ends the
# script. Sourced, not run; the script sourcing it sets me, its name.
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

# Whether FILE holds TEXT, or lacks it; else says so and shows FILE.
# shellcheck disable=SC2154 # me: the sourcing script's name
has() { grep -qF -- "$2" "$1" || { echo "$me: no '$2' in $1:" && cat "$1"; return 1; }; }
lacks() { ! grep -qF -- "$2" "$1" || { echo "$me: '$2' in $1:" && cat "$1"; return 1; }; }

# Whether GOT is EXPECTED; else shows both.
same() {
  [[ $1 == "$2" ]] || {
    printf '%s: expected %q\n%s: got      %q\n' "$me" "$2" "$me" "$1"
    return 1
  }
}

# Seconds since $1 (an $EPOCHREALTIME), to hundredths.
elapsed() {
  local now=$EPOCHREALTIME
  local us=$((${now/./} - ${1/./}))
  printf '%d.%02d s' $((us / 1000000)) $((us % 1000000 / 10000))
}
