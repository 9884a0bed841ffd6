#!/usr/bin/env bash
# Starts and stops a throwaway one-node Slurm cluster (munged, slurmctld and
# slurmd, all as root) whose every file lives in one folder, so that tests can
# submit real jobs without touching the machine's own Slurm or munge set-up.
#
#   eval "$(tests/slurm/test_cluster.sh start DIR)"   # prints export lines
#   tests/slurm/test_cluster.sh stop DIR
#   tests/slurm/test_cluster.sh logs DIR              # tails of the daemons' logs
#
# start prints, on standard output and only once the node is idle:
#   export SLURM_CONF=DIR/slurm.conf          what every Slurm client needs
#   export TEST_CLUSTER_NODE=… TEST_CLUSTER_PARTITION=… TEST_CLUSTER_CPUS=…
# Everything else (progress, failures, log tails) goes to standard error.
#
# Optional environment for start:
#   TEST_CLUSTER_OWNER=PID  a watchdog stops the cluster once PID has gone, so
#                           a test killed before its own clean-up leaks nothing
#   TEST_CLUSTER_CPUS=N     the node's CPUs (default: nproc)
#   TEST_CLUSTER_CONF=TEXT  more slurm.conf lines, e.g. MinJobAge=10
set -uo pipefail
# Folders made here must be enterable by all, for munged's socket.
umask 022
# The daemons and mungekey live in /usr/sbin, which a minimal PATH lacks.
export PATH=$PATH:/usr/sbin:/sbin

me=test_cluster
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
partition="test"
# The file that marks a folder as one this script laid out.
marker=.test_cluster
# How long start waits for the node to turn idle, and stop for each phase.
up_timeout=30
term_timeout=15
kill_timeout=5

# shellcheck source=tests/slurm/cluster_processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/cluster_processes.sh"

say() { printf '%s: %s\n' "$me" "$*" >&2; }
die() {
  say "$*"
  exit 1
}

usage() {
  printf 'usage: %s start DIR | stop DIR | logs DIR\n' "$me" >&2
  exit 2
}


write_conf() {
  local dir=$1 node=$2 cpus=$3 memory=$4 ctld_port=$5 slurmd_port=$6
  : >"$dir/plugstack.conf"
  cat >"$dir/slurm.conf" <<EOF
# A one-node test cluster written by test_cluster.sh; every path is inside
# $dir, and everything it contacts is 127.0.0.1.
ClusterName=testcluster
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket.2
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
# The default names a file under /etc that the machine's packages own.
PlugStackConfig=$dir/plugstack.conf
# No cgroups in a container; task/affinity still pins each task to the CPUs
# it was given, where task/none would let it see every CPU.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
# Without it a request the node can never meet is queued for ever.
EnforcePartLimits=ALL
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
NodeName=$node NodeAddr=127.0.0.1 NodeHostname=$node CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=$partition Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  if [[ -n ${TEST_CLUSTER_CONF:-} ]]; then
    printf '%s\n' "$TEST_CLUSTER_CONF" >>"$dir/slurm.conf"
  fi
}

# The last lines of each daemon's log, or of what it printed where it died
# before opening its log. The PMIx lines are left out: Debian's slurmd loads
# every MPI plugin and reports the missing PMIx library each time.
print_logs() {
  local dir=$1 name file
  for name in munged slurmctld slurmd watchdog; do
    file=$dir/log/$name.log
    [[ $name == munged ]] && file=$dir/munge/munged.log
    [[ -s $file ]] || file=$dir/log/$name.out
    [[ -s $file ]] || continue
    printf -- '--- last lines of %s\n' "$file" >&2
    grep -v -e 'pmix' -e 'PMIx' -e 'MPI: Cannot create context' "$file" | tail -n 15 >&2
  done
}

# Starts each daemon once the one it talks to is ready, then waits until the
# node is idle; fails as soon as a daemon has died, or at the deadline. A
# client that finds no controller listening retries for seconds, hence the
# wait for the ports before the first sinfo.
wait_up() {
  local dir=$1 node=$2 ctld_port=$3 slurmd_port=$4 deadline=$((SECONDS + up_timeout)) name pid
  local state="" socket=$dir/munge/munge.socket.2
  while ((SECONDS < deadline)); do
    while read -r name pid; do
      if ! alive "$pid"; then
        say "$name (PID $pid) exited during start-up"
        return 1
      fi
    done <"$dir/pids"
    if [[ -z $(pid_of "$dir" slurmctld) ]]; then
      [[ -S $socket ]] && spawn "$dir" slurmctld slurmctld -D -i -f "$dir/slurm.conf"
    elif [[ -z $(pid_of "$dir" slurmd) ]]; then
      listening "$ctld_port" && spawn "$dir" slurmd slurmd -D -N "$node" -f "$dir/slurm.conf"
    elif listening "$slurmd_port"; then
      state=$(SLURM_CONF=$dir/slurm.conf timeout 5 sinfo -h -N -p "$partition" -n "$node" -o %T 2>/dev/null)
      [[ $state == idle ]] && return 0
      # slurmctld has judged the node's registration, and will not change its mind.
      if [[ $state == inval* || $state == drain* ]]; then
        say "slurmctld set the node $state"
        return 1
      fi
    fi
    sleep 0.05
  done
  say "the node did not turn idle within ${up_timeout} s (sinfo says '${state:-nothing}')"
  return 1
}

make_files() {
  local dir=$1
  mkdir -p "$dir"/{munge,state,spool,log,run} || return 1
  : >"$dir/$marker"
  # munged refuses a socket in a folder that other users cannot enter.
  chmod 755 "$dir" "$dir/munge" || return 1
  : >"$dir/pids"
  mungekey --create --keyfile="$dir/munge/munge.key" >>"$dir/log/mungekey.out" 2>&1 || {
    say "mungekey --create failed"
    return 1
  }
}

start_munged() {
  local dir=$1 m=$1/munge
  # Every path is given, so that nothing under /etc, /run or /var is used,
  # and the origin too, so that no name is looked up.
  spawn "$dir" munged munged -F --socket="$m/munge.socket.2" --key-file="$m/munge.key" \
    --pid-file="$m/munged.pid" --log-file="$m/munged.log" --seed-file="$m/munged.seed" \
    --origin=127.0.0.1
}

# Only a folder that start marked loses these names: "stop /" must not take
# /run with it.
remove_files() {
  local dir=$1
  [[ -f $dir/$marker ]] || return 0
  rm -rf "$dir"/{munge,state,spool,log,run} "$dir"/{slurm.conf,plugstack.conf,pids,env}
  rm -f "$dir/$marker"
  rmdir "$dir" 2>/dev/null || true
}


start() {
  local dir=$1 node cpus memory attempt
  for tool in mungekey munged slurmctld slurmd sinfo; do
    command -v "$tool" >/dev/null || die "$tool is not installed (Debian: slurm-wlm munge)"
  done
  ((EUID == 0)) || die "the daemons must run as root"
  cpus=${TEST_CLUSTER_CPUS:-$(nproc)}
  [[ $cpus =~ ^[1-9][0-9]*$ ]] || die "TEST_CLUSTER_CPUS must be a positive number, not '$cpus'"
  if [[ -n ${TEST_CLUSTER_OWNER:-} ]]; then
    { [[ $TEST_CLUSTER_OWNER =~ ^[1-9][0-9]*$ ]] && alive "$TEST_CLUSTER_OWNER"; } ||
      die "TEST_CLUSTER_OWNER=$TEST_CLUSTER_OWNER is not a running process"
  fi
  [[ $dir == /* ]] || dir=$PWD/$dir
  check_ancestors "$dir"
  mkdir -p "$dir" || die "cannot create $dir"
  dir=$(cd "$dir" && pwd) || die "cannot enter $dir"
  [[ -s $dir/pids ]] && die "$dir already holds a cluster: stop it first"
  node=$(hostname -s 2>/dev/null) || node=
  [[ -n $node ]] || node=$(uname -n)
  node=${node%%.*}
  memory=$(awk '$1 == "MemTotal:" { print int($2 / 1024) }' /proc/meminfo)
  [[ -n $memory ]] || die "no MemTotal in /proc/meminfo"

  for attempt in 1 2 3; do
    pick_ports
    if make_files "$dir" && write_conf "$dir" "$node" "$cpus" "$memory" "${ports[@]}" &&
      start_munged "$dir" && wait_up "$dir" "$node" "${ports[@]}"; then
      if [[ -n ${TEST_CLUSTER_OWNER:-} ]]; then
        bash "$self" watch "$dir" "$TEST_CLUSTER_OWNER" </dev/null >>"$dir/log/watchdog.out" 2>&1 &
        echo "watchdog $!" >>"$dir/pids"
      fi
      {
        printf 'export SLURM_CONF=%q\n' "$dir/slurm.conf"
        printf 'export TEST_CLUSTER_NODE=%q TEST_CLUSTER_PARTITION=%q TEST_CLUSTER_CPUS=%q\n' \
          "$node" "$partition" "$cpus"
      } >"$dir/env"
      cat "$dir/env"
      say "node $node idle with $cpus CPUs, slurmctld on port ${ports[0]}, slurmd on ${ports[1]}"
      return 0
    fi
    # Another process may have taken a port between the choice and the bind.
    if ((attempt < 3)) && grep -qs 'Address already in use' "$dir"/log/*; then
      say "a port was taken meanwhile; trying others"
      stop_daemons "$dir" 2>/dev/null
      remove_files "$dir"
      mkdir -p "$dir"
      continue
    fi
    break
  done
  say "the cluster in $dir did not come up"
  print_logs "$dir"
  stop_daemons "$dir"
  remove_files "$dir"
  exit 1
}

# The step daemons of this cluster: they have its slurmd log open.
our_stepds() {
  local dir=$1 proc fd
  for proc in /proc/[0-9]*; do
    { [[ $(<"$proc/comm") == slurmstepd ]]; } 2>/dev/null || continue
    alive "${proc#/proc/}" || continue
    for fd in "$proc"/fd/*; do
      if [[ $(readlink "$fd" 2>/dev/null) == "$dir/"* ]]; then
        echo "${proc#/proc/}"
        break
      fi
    done
  done
}

# Processes that a job of this cluster left behind: proctrack/linuxproc finds a
# job's processes by their parents, so one whose parent died first (a shell's
# child, cancelled at the wrong moment) escapes it, reparented to PID 1. Such a
# process still carries this cluster's SLURM_CONF and a job ID in its
# environment; this process and its ancestors, which may carry SLURM_CONF
# too, are left alone.
job_leftovers() {
  local dir=$1 pid ppid stat file
  local -a files
  local -A mine=()
  pid=$$
  while ((pid > 1)); do
    mine[$pid]=1
    { stat=$(<"/proc/$pid/stat"); } 2>/dev/null || break
    stat=${stat##*) }
    read -r _ ppid _ <<<"$stat"
    pid=$ppid
  done
  mapfile -t files < <(grep -lszxF "SLURM_CONF=$dir/slurm.conf" /proc/[0-9]*/environ)
  ((${#files[@]})) || return 0
  mapfile -t files < <(grep -lsz '^SLURM_JOB_ID=' "${files[@]}")
  for file in "${files[@]}"; do
    pid=${file#/proc/}
    pid=${pid%/environ}
    [[ -z ${mine[$pid]:-} ]] && alive "$pid" && echo "$pid"
  done
}

# PID and every process below it.
tree_of() {
  local root=$1 proc stat ppid
  local -A parent=()
  for proc in /proc/[0-9]*; do
    { stat=$(<"$proc/stat"); } 2>/dev/null || continue
    stat=${stat##*) }
    read -r _ ppid _ <<<"$stat"
    parent[${proc#/proc/}]=$ppid
  done
  local -a todo=("$root") found=()
  while ((${#todo[@]})); do
    local p=${todo[0]} child
    todo=("${todo[@]:1}")
    found+=("$p")
    for child in "${!parent[@]}"; do
      [[ ${parent[$child]} == "$p" ]] && todo+=("$child")
    done
  done
  echo "${found[@]}"
}

stop_daemons() {
  local dir=$1 name pid ctld="" slurmd="" left stepd
  local -a slurm=() munge=() others=()
  [[ -f $dir/pids ]] || return 0
  while read -r name pid; do
    is_ours "$pid" "$name" "$dir" || continue
    ((pid == $$)) && continue
    case $name in
      slurmctld)
        ctld=$pid
        slurm+=("$pid")
        ;;
      slurmd)
        slurmd=$pid
        slurm+=("$pid")
        ;;
      munged) munge+=("$pid") ;;
      *) others+=("$pid") ;;
    esac
  done <"$dir/pids"
  ((${#others[@]})) && kill -TERM "${others[@]}" 2>/dev/null

  # Jobs are cancelled while the daemons still run, so that their step
  # daemons and tasks end the ordinary way instead of being orphaned; without
  # a slurmd the jobs cannot end, and the step daemons are killed below.
  if [[ -n $ctld ]] && [[ -n $slurmd ]] && [[ -f $dir/slurm.conf ]]; then
    local jobs deadline=$((SECONDS + term_timeout))
    jobs=$(SLURM_CONF=$dir/slurm.conf timeout 5 squeue -h -o %F 2>/dev/null | sort -u)
    if [[ -n $jobs ]]; then
      # shellcheck disable=SC2086 # one job ID a word
      SLURM_CONF=$dir/slurm.conf timeout 5 scancel $jobs 2>/dev/null
      while ((SECONDS < deadline)) && alive "$slurmd"; do
        [[ -z $(SLURM_CONF=$dir/slurm.conf timeout 5 squeue -h -o %i 2>/dev/null) ]] && break
        sleep 0.2
      done
    fi
  fi

  # slurmd and slurmctld still talk to munged on their way out.
  if ((${#slurm[@]})); then
    kill -TERM "${slurm[@]}" 2>/dev/null
    left=$(wait_gone "$term_timeout" "${slurm[@]}")
    if [[ -n $left ]]; then
      say "PIDs $left ignored SIGTERM for ${term_timeout} s: killing them"
      # shellcheck disable=SC2086 # one PID a word
      kill -KILL $left 2>/dev/null
    fi
  fi
  for stepd in $(our_stepds "$dir"); do
    say "slurmstepd $stepd outlived slurmd: killing it and its tasks"
    # shellcheck disable=SC2046 # one PID a word
    kill -KILL $(tree_of "$stepd") 2>/dev/null
  done
  left=$(job_leftovers "$dir")
  if [[ -n $left ]]; then
    say "killing what jobs left behind: PIDs $left"
    # shellcheck disable=SC2086 # one PID a word
    kill -KILL $left 2>/dev/null
  fi
  if ((${#munge[@]})); then
    kill -TERM "${munge[@]}" 2>/dev/null
    left=$(wait_gone "$term_timeout" "${munge[@]}")
    # shellcheck disable=SC2086 # one PID a word
    [[ -n $left ]] && kill -KILL $left 2>/dev/null
  fi
  left=$(wait_gone "$kill_timeout" "${slurm[@]}" "${munge[@]}" "${others[@]}")
  if [[ -n $left ]]; then
    # shellcheck disable=SC2086 # one PID a word
    kill -KILL $left 2>/dev/null
    # shellcheck disable=SC2086 # one PID a word
    left=$(wait_gone "$kill_timeout" $left)
    [[ -z $left ]] || {
      say "PIDs $left are still running"
      return 1
    }
  fi
  return 0
}

stop() {
  local dir=$1
  [[ -d $dir ]] || return 0
  dir=$(cd "$dir" && pwd) || die "cannot enter $dir"
  [[ -f $dir/$marker ]] || return 0
  stop_daemons "$dir" || die "could not stop the cluster in $dir; its files are left"
  remove_files "$dir"
}

(($# == 2)) || { [[ ${1:-} == watch ]] && (($# == 3)); } || usage
case $1 in
  start) start "$2" ;;
  stop) stop "$2" ;;
  logs) [[ -d $2 ]] && print_logs "$(cd "$2" && pwd)" ;;
  watch) watch "$2" "$3" ;;
  *) usage ;;
esac
