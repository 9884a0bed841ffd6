# shellcheck shell=bash
# What both test clusters (test_cluster.sh, one node; namespaced_cluster.sh,
# several) share: starting a daemon and finding its PID again, whether a
# recorded PID is still the daemon it was, free ports, the checks on the
# folder the cluster lives in, and the watch that stops a cluster whose
# owner has gone. Sourced, not run; the script sourcing it defines say, die
# and stop.

# A zombie has exited already; PID 1 here reaps orphans only every few
# seconds, so kill -0 alone would wait for the reaper instead of the process.
alive() {
  local stat
  { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != [ZX] ]]
}

# Whether PID is still the process that start recorded: its command line must
# name DIR, so a recycled PID or another cluster's daemon is never signalled.
is_ours() {
  local pid=$1 name=$2 dir=$3 comm arg
  local -a args
  alive "$pid" || return 1
  { comm=$(<"/proc/$pid/comm"); } 2>/dev/null || return 1
  # NAME:NODE is a node's own daemon or holder.
  case ${name%%:*} in
    watchdog) [[ $comm == bash ]] || return 1 ;;
    holder) [[ $comm == sleep ]] || return 1 ;;
    *) [[ $comm == "${name%%:*}" ]] || return 1 ;;
  esac
  { mapfile -d '' args <"/proc/$pid/cmdline"; } 2>/dev/null || return 1
  for arg in "${args[@]}"; do
    [[ $arg == *"$dir/"* || $arg == "$dir" ]] && return 0
  done
  return 1
}

# Local TCP ports bound or connected on this machine, in hexadecimal. awk
# reads /proc, because bash's read takes such files a byte a system call,
# which inside a sandboxed kernel costs seconds.
used_ports() {
  awk 'FNR > 1 { sub(/.*:/, "", $2); print $2 }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# Two distinct free ports below the kernel's ephemeral range, chosen at random
# so that clusters started at the same moment are unlikely to pick the same.
pick_ports() {
  local low=10000 high eph_low eph_high port
  local -A used=()
  { read -r eph_low eph_high </proc/sys/net/ipv4/ip_local_port_range; } 2>/dev/null || { eph_low=32768 eph_high=60999; }
  high=$((eph_low - 1))
  if ((high - low < 1000)); then
    low=$((eph_high + 1)) high=65535
  fi
  for port in $(used_ports); do used[$((16#$port))]=1; done
  ports=()
  while ((${#ports[@]} < 2)); do
    port=$((low + (RANDOM * 32768 + RANDOM) % (high - low + 1)))
    [[ -n ${used[$port]:-} ]] && continue
    used[$port]=1
    ports+=("$port")
  done
}

# Whether something listens (state 0A) on local TCP port PORT.
listening() {
  local hex
  printf -v hex '%04X' "$1"
  grep -qsE "^ *[0-9]+: [0-9A-F]+:$hex [0-9A-F]+:[0-9A-F]+ 0A " /proc/net/tcp /proc/net/tcp6
}


# munged refuses a socket that not every user can reach, so each folder above
# DIR must be enterable by all; saying so here beats munged's log line.
check_ancestors() {
  local path=$1 mode
  while path=${path%/*} && [[ -n $path ]]; do
    [[ -e $path ]] || continue
    mode=$(stat -c %A "$path") || die "cannot read the mode of $path"
    [[ ${mode:9:1} == [xt] ]] ||
      die "$path is mode $mode: munged needs every folder above $1 to be enterable by all (chmod o+x it, or choose another DIR)"
  done
}

# Waits until none of the PIDs is alive or the deadline passes; prints the
# ones left.
wait_gone() {
  local deadline=$((SECONDS + $1)) pid left
  shift
  while :; do
    left=()
    for pid; do alive "$pid" && left+=("$pid"); done
    ((${#left[@]} == 0 || SECONDS >= deadline)) && break
    sleep 0.1
  done
  echo "${left[@]}"
}

# Launches NAME in the background and records its PID before anything else
# can fail. Its output goes to DIR/log, never to the caller's, so that
# $(CLUSTER start DIR) returns; its own session keeps a Ctrl-C or a signal
# to the test's process group off the daemons; and its working folder is
# inside DIR, not wherever the caller happened to be. NAME:NODE, a node's
# own daemon, logs to NAME-NODE.out.
spawn() {
  local dir=$1 name=$2
  shift 2
  (cd "$dir/log" && SLURM_CONF=$dir/slurm.conf exec setsid "$@") </dev/null >>"$dir/log/${name/:/-}.out" 2>&1 &
  echo "$name $!" >>"$dir/pids"
  # Stopped by its PID, never as a job of this shell, which would report it.
  disown $!
}

# The PIDs recorded under NAME in DIR/pids, whose lines are NAME PID.
pid_of() {
  local name pid
  while read -r name pid; do
    [[ $name == "$2" ]] && echo "$pid"
  done <"$1/pids"
}

# Runs in the background for TEST_CLUSTER_OWNER; stops the cluster in DIR
# (with the sourcing script's stop) once OWNER has gone.
watch() {
  local dir=$1 owner=$2
  while [[ -s $dir/pids ]] && alive "$owner"; do sleep 1; done
  if [[ -s $dir/pids ]]; then
    say "PID $owner has gone: stopping the cluster in $dir"
    stop "$dir"
  fi
}
