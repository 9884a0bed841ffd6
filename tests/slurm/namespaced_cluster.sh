#!/usr/bin/env bash
# Starts and stops a throwaway Slurm cluster of several nodes on this one
# machine: each node's slurmd runs in network, UTS and mount namespaces of
# its own (held open by a sleeping holder process), reached through a veth
# pair on a private bridge; munged and slurmctld run in the root namespace.
# Every file lives in one folder; nothing under /etc or /run is used.
#
#   eval "$(tests/slurm/namespaced_cluster.sh start DIR)"  # prints exports
#   tests/slurm/namespaced_cluster.sh stop DIR
#   tests/slurm/namespaced_cluster.sh kill-node DIR NODE   # as if it lost power
#   tests/slurm/namespaced_cluster.sh revive-node DIR NODE # its slurmd again
#   tests/slurm/namespaced_cluster.sh logs DIR
#
# start prints, once every node is idle:
#   export SLURM_CONF=DIR/slurm.conf
#   export TEST_CLUSTER_NODES="node1 node2 node3" TEST_CLUSTER_PARTITION=…
#   export TEST_CLUSTER_NODE_CPUS=N           the CPUs each node's jobs get
#
# Optional environment for start:
#   TEST_CLUSTER_OWNER=PID   a watchdog stops the cluster once PID has gone
#   TEST_CLUSTER_NODE_COUNT  the nodes (default 3)
#   TEST_CLUSTER_CONF=TEXT   more slurm.conf lines, e.g. MinJobAge=2
#   TEST_CLUSTER_AUTH_INFO   more AuthInfo settings, e.g. cred_expire=10
#   TEST_CLUSTER_MACHINE_CPUS=N  the CPUs to split among the nodes (default:
#                            nproc --all), to try a smaller machine's split
# Needs root with CAP_NET_ADMIN and CAP_SYS_ADMIN (for the namespaces and
# links). There is no PID namespace: a node's processes are those in its UTS
# namespace, never picked by name.
set -uo pipefail
umask 022
export PATH=$PATH:/usr/sbin:/sbin

me=namespaced_cluster
self=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")
partition="test"
marker=.namespaced_cluster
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
  printf 'usage: %s start DIR | stop DIR | kill-node DIR NODE | revive-node DIR NODE | logs DIR\n' "$me" >&2
  exit 2
}

# The last pid_of, so that a revived node's slurmd replaces its first one.
# DIR/pids names munged, slurmctld, watchdog, holder:NODE and slurmd:NODE.
last_pid_of() { pid_of "$@" | tail -n 1; }

# A 10.X.Y.0/24 that no address or route of this machine touches: only the
# whole of 10.0.0.0/8 routed elsewhere rules every choice out.
pick_subnet() {
  local x y taken
  taken=$({ ip -4 -o addr show; ip -4 route show; } 2>/dev/null)
  grep -qE '(^|[[:space:]])10\.0\.0\.0/8' <<<"$taken" && return 1
  for _ in 1 2 3 4 5 6 7 8; do
    x=$((RANDOM % 254 + 1)) y=$((RANDOM % 254 + 1))
    grep -qE "(^|[[:space:]])10\.$x\.($y\.|0\.0/16)" <<<"$taken" || {
      subnet=10.$x.$y
      return 0
    }
  done
  return 1
}

# The CPUs (Slurm's numbering, 0 to cpus-1) that node K of N does not get,
# for CpuSpecList: the machine's CPUs split into N runs, or, with fewer
# CPUs than nodes, CPU (K-1) mod cpus each.
reserved_cpus() {
  local k=$1 n=$2 cpus=$3 first last c list=""
  if ((cpus >= n)); then
    first=$(((k - 1) * cpus / n)) last=$((k * cpus / n - 1))
  else
    first=$(((k - 1) % cpus)) last=$first
  fi
  for ((c = 0; c < cpus; c++)); do
    ((c >= first && c <= last)) || list+=${list:+,}$c
  done
  echo "$list"
}

# slurmctld runs only on the host its SlurmctldHost names.
controller_name() {
  local name
  name=$(hostname -s 2>/dev/null) || name=
  [[ -n $name ]] || name=$(uname -n)
  echo "${name%%.*}"
}

write_conf() {
  local dir=$1 n=$2 cpus=$3 memory=$4 ctld_port=$5 slurmd_port=$6 k spec
  : >"$dir/plugstack.conf"
  cat >"$dir/slurm.conf" <<EOF
# A test cluster of $n nodes written by namespaced_cluster.sh; every path is
# inside $dir, every address in $subnet.0/24 on bridge $bridge.
ClusterName=nscluster
SlurmctldHost=$(controller_name)($subnet.254)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket.2${TEST_CLUSTER_AUTH_INFO:+,$TEST_CLUSTER_AUTH_INFO}
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd-%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd-%n.log
SlurmctldDebug=info
SlurmdDebug=info
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
EnforcePartLimits=ALL
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
EOF
  nodes=()
  for ((k = 1; k <= n; k++)); do
    nodes+=("node$k")
    spec=$(reserved_cpus "$k" "$n" "$cpus")
    printf 'NodeName=node%d NodeAddr=%s.%d NodeHostname=node%d CPUs=%d RealMemory=%d%s State=UNKNOWN\n' \
      "$k" "$subnet" "$k" "$k" "$cpus" "$memory" "${spec:+ CpuSpecList=$spec}" >>"$dir/slurm.conf"
  done
  printf 'PartitionName=%s Nodes=node[1-%d] Default=YES MaxTime=INFINITE State=UP\n' "$partition" "$n" >>"$dir/slurm.conf"
  [[ -n ${TEST_CLUSTER_CONF:-} ]] && printf '%s\n' "$TEST_CLUSTER_CONF" >>"$dir/slurm.conf"
  return 0
}

# A holder per node: a sleep in new network, UTS and mount namespaces, its
# hostname the node's, its argv[0] naming DIR so that stop knows it; then
# the node's end of a veth pair moved into it.
start_holder() {
  local dir=$1 k=$2 node=node$2 pid deadline=$((SECONDS + 5)) ns
  # shellcheck disable=SC2016 # expanded by the holder's own shell
  spawn "$dir" "holder:$node" unshare --net --uts --mount -- \
    bash -c 'hostname "$1" && exec -a "$2" sleep infinity' holder "$node" "$dir/holder-$node"
  pid=$(last_pid_of "$dir" "holder:$node")
  ns=$(readlink /proc/self/ns/uts)
  until [[ $(cat "/proc/$pid/comm" 2>/dev/null) == sleep && $(readlink "/proc/$pid/ns/uts" 2>/dev/null) != "$ns" ]]; do
    alive "$pid" || { say "the holder of $node exited"; return 1; }
    ((SECONDS < deadline)) || { say "the holder of $node did not start"; return 1; }
    sleep 0.02
  done
  ip link add "$bridge-$k" type veth peer name eth0 netns "$pid" &&
    ip link set "$bridge-$k" master "$bridge" up &&
    nsenter -t "$pid" -n sh -c "ip link set lo up && ip addr add $subnet.$k/24 dev eth0 && ip link set eth0 up"
}

start_slurmd() {
  local dir=$1 node=$2 holder
  holder=$(last_pid_of "$dir" "holder:$node")
  if [[ -z $holder ]] || ! is_ours "$holder" "holder:$node" "$dir"; then
    die "$node has no holder"
  fi
  mkdir -p "$dir/spool/$node"
  spawn "$dir" "slurmd:$node" nsenter -t "$holder" -n -u -m -- slurmd -D -N "$node" -f "$dir/slurm.conf"
}

node_states() {
  SLURM_CONF=$1/slurm.conf timeout 5 sinfo -h -N -p "$partition" -o '%N %T' 2>/dev/null
}

wait_up() {
  local dir=$1 ctld_port=$2 deadline=$((SECONDS + up_timeout)) name pid states="" node
  local socket=$dir/munge/munge.socket.2
  until [[ -S $socket ]]; do
    ((SECONDS < deadline)) || { say "munged made no socket"; return 1; }
    sleep 0.02
  done
  spawn "$dir" slurmctld slurmctld -D -i -f "$dir/slurm.conf"
  until listening "$ctld_port"; do
    alive "$(pid_of "$dir" slurmctld)" || { say "slurmctld exited during start-up"; return 1; }
    ((SECONDS < deadline)) || { say "slurmctld did not listen"; return 1; }
    sleep 0.02
  done
  for node in "${nodes[@]}"; do start_slurmd "$dir" "$node"; done
  while ((SECONDS < deadline)); do
    while read -r name pid; do
      alive "$pid" || { say "$name (PID $pid) exited during start-up"; return 1; }
    done <"$dir/pids"
    states=$(node_states "$dir")
    (($(grep -c ' idle$' <<<"$states") == ${#nodes[@]})) && return 0
    if grep -qE ' (inval|drain)' <<<"$states"; then
      say "slurmctld refused a node: ${states//$'\n'/, }"
      return 1
    fi
    sleep 0.05
  done
  say "the nodes did not turn idle within ${up_timeout} s (sinfo: ${states//$'\n'/, })"
  return 1
}

print_logs() {
  local dir=$1 file
  for file in "$dir"/munge/munged.log "$dir"/log/*.log "$dir"/log/*.out; do
    [[ -s $file ]] || continue
    printf -- '--- last lines of %s\n' "$file" >&2
    grep -v -e 'pmix' -e 'PMIx' -e 'MPI: Cannot create context' "$file" | tail -n 12 >&2
  done
}

can_run() {
  local tool
  for tool in mungekey munged slurmctld slurmd sinfo unshare nsenter ip; do
    command -v "$tool" >/dev/null || die "$tool is not installed (Debian: slurm-wlm munge iproute2 util-linux)"
  done
  ((EUID == 0)) || die "the daemons and namespaces need root"
}

start() {
  local dir=$1 n=${TEST_CLUSTER_NODE_COUNT:-3} cpus memory node_cpus
  can_run
  [[ $n =~ ^[1-9]$ ]] || die "TEST_CLUSTER_NODE_COUNT must be 1 to 9, not '$n'"
  [[ $dir == /* ]] || dir=$PWD/$dir
  check_ancestors "$dir"
  mkdir -p "$dir" || die "cannot create $dir"
  dir=$(cd "$dir" && pwd) || die "cannot enter $dir"
  [[ -s $dir/pids ]] && die "$dir already holds a cluster: stop it first"
  { mkdir -p "$dir"/{munge,state,spool,log,run} && chmod 755 "$dir" "$dir/munge"; } || die "cannot lay out $dir"
  : >"$dir/$marker"
  : >"$dir/pids"
  # The bridge's name is recorded before it exists, so that stop removes it
  # whatever start reached.
  bridge=pcns$(printf '%04x' $((RANDOM % 65536)))
  echo "$bridge" >"$dir/bridge"
  pick_subnet || die "no free 10.x.y.0/24: every one is routed already"
  cpus=${TEST_CLUSTER_MACHINE_CPUS:-$(nproc --all)}
  memory=$(awk '$1 == "MemTotal:" { print int($2 / 1024) }' /proc/meminfo)
  node_cpus=$((cpus >= n ? cpus / n : 1))
  pick_ports
  write_conf "$dir" "$n" "$cpus" "$memory" "${ports[@]}"
  mungekey --create --keyfile="$dir/munge/munge.key" >>"$dir/log/mungekey.out" 2>&1 || die "mungekey --create failed"
  local k m=$dir/munge ok=1
  spawn "$dir" munged munged -F --socket="$m/munge.socket.2" --key-file="$m/munge.key" \
    --pid-file="$m/munged.pid" --log-file="$m/munged.log" --seed-file="$m/munged.seed" --origin=127.0.0.1
  if ip link add "$bridge" type bridge && ip addr add "$subnet.254/24" dev "$bridge" && ip link set "$bridge" up; then
    for ((k = 1; k <= n; k++)); do start_holder "$dir" "$k" || { ok=0 && break; }; done
  else
    ok=0
  fi
  if ((ok)) && wait_up "$dir" "${ports[0]}"; then
    if [[ -n ${TEST_CLUSTER_OWNER:-} ]]; then
      bash "$self" watch "$dir" "$TEST_CLUSTER_OWNER" </dev/null >>"$dir/log/watchdog.out" 2>&1 &
      echo "watchdog $!" >>"$dir/pids"
    fi
    printf 'export SLURM_CONF=%q\nexport TEST_CLUSTER_NODES=%q TEST_CLUSTER_PARTITION=%q TEST_CLUSTER_NODE_CPUS=%q\n' \
      "$dir/slurm.conf" "${nodes[*]}" "$partition" "$node_cpus"
    say "${#nodes[@]} nodes idle on $subnet.0/24, $node_cpus CPUs each; slurmctld on port ${ports[0]}"
    return 0
  fi
  say "the cluster in $dir did not come up"
  print_logs "$dir"
  stop "$dir"
  exit 1
}

# The processes in NODE's UTS namespace but its holder: its slurmd, step
# daemons and their jobs.
node_processes() {
  local dir=$1 node=$2 holder ns proc
  holder=$(last_pid_of "$dir" "holder:$node")
  [[ -n $holder ]] && is_ours "$holder" "holder:$node" "$dir" || return 0
  ns=$(readlink "/proc/$holder/ns/uts") || return 0
  for proc in /proc/[0-9]*; do
    [[ ${proc#/proc/} == "$holder" ]] && continue
    [[ $(readlink "$proc/ns/uts" 2>/dev/null) == "$ns" ]] && alive "${proc#/proc/}" && echo "${proc#/proc/}"
  done
}

# Everything on NODE dies at once, as in a power cut; the holder stays, so
# that revive-node can start its slurmd again.
kill_node() {
  local dir=$1 node=$2 left
  left=$(node_processes "$dir" "$node")
  # shellcheck disable=SC2086 # one PID a word
  [[ -n $left ]] && kill -KILL $left 2>/dev/null
  # shellcheck disable=SC2086 # one PID a word
  left=$(wait_gone "$kill_timeout" $left)
  [[ -z $left ]] || die "PIDs $left on $node outlived SIGKILL"
}

revive_node() {
  local dir=$1 node=$2 deadline=$((SECONDS + up_timeout))
  start_slurmd "$dir" "$node"
  until [[ $(node_states "$dir" | awk -v n="$node" '$1 == n { print $2 }') == idle ]]; do
    ((SECONDS < deadline)) || die "$node did not turn idle again within ${up_timeout} s"
    sleep 0.2
  done
}

stop_daemons() {
  local dir=$1 name pid left node
  local -a ctld=() slurmd=() munge=() holders=() others=()
  [[ -f $dir/pids ]] || return 0
  while read -r name pid; do
    ((pid == $$)) && continue
    is_ours "$pid" "$name" "$dir" || continue
    case $name in
      slurmctld) ctld+=("$pid") ;;
      slurmd:*) slurmd+=("$pid") ;;
      holder:*) holders+=("$name") ;;
      munged) munge+=("$pid") ;;
      *) others+=("$pid") ;;
    esac
  done <"$dir/pids"
  ((${#others[@]})) && kill -TERM "${others[@]}" 2>/dev/null
  # Jobs end the ordinary way while their slurmd still runs.
  if ((${#ctld[@]} && ${#slurmd[@]})); then
    local jobs deadline=$((SECONDS + term_timeout))
    jobs=$(SLURM_CONF=$dir/slurm.conf timeout 5 squeue -h -o %F 2>/dev/null | sort -u)
    if [[ -n $jobs ]]; then
      # shellcheck disable=SC2086 # one job ID a word
      SLURM_CONF=$dir/slurm.conf timeout 5 scancel $jobs 2>/dev/null
      while ((SECONDS < deadline)); do
        [[ -z $(SLURM_CONF=$dir/slurm.conf timeout 5 squeue -h -t R,CG -o %i 2>/dev/null) ]] && break
        sleep 0.2
      done
    fi
  fi
  if ((${#ctld[@]} + ${#slurmd[@]})); then
    kill -TERM "${ctld[@]}" "${slurmd[@]}" 2>/dev/null
    left=$(wait_gone "$term_timeout" "${ctld[@]}" "${slurmd[@]}")
    # shellcheck disable=SC2086 # one PID a word
    [[ -n $left ]] && say "PIDs $left ignored SIGTERM: killing them" && kill -KILL $left 2>/dev/null
  fi
  # What is left in a node's namespaces (step daemons, their jobs) goes with
  # the node; then the holders, whose namespaces take the veths along.
  for name in "${holders[@]}"; do kill_node "$dir" "${name#holder:}"; done
  for name in "${holders[@]}"; do
    pid=$(last_pid_of "$dir" "$name")
    kill -KILL "$pid" 2>/dev/null
    others+=("$pid")
  done
  ((${#munge[@]})) && kill -TERM "${munge[@]}" 2>/dev/null
  left=$(wait_gone "$kill_timeout" "${munge[@]}" "${others[@]}" "${ctld[@]}" "${slurmd[@]}")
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
  local dir=$1 bridge_name
  [[ -d $dir ]] || return 0
  dir=$(cd "$dir" && pwd) || die "cannot enter $dir"
  [[ -f $dir/$marker ]] || return 0
  stop_daemons "$dir" || die "could not stop the cluster in $dir; its files are left"
  bridge_name=$(cat "$dir/bridge" 2>/dev/null)
  if [[ $bridge_name == pcns* ]] && ip link show "$bridge_name" >/dev/null 2>&1; then
    ip link del "$bridge_name" || die "cannot delete bridge $bridge_name"
  fi
  rm -rf "$dir"/{munge,state,spool,log,run} "$dir"/{slurm.conf,plugstack.conf,pids,bridge}
  rm -f "$dir/$marker"
  rmdir "$dir" 2>/dev/null || true
}

in_cluster() {
  [[ -f $1/$marker ]] || die "$1 holds no cluster"
  cd "$1" && pwd
}

case ${1:-}:$# in
  start:2) start "$2" ;;
  stop:2) stop "$2" ;;
  logs:2) [[ -d $2 ]] && print_logs "$(cd "$2" && pwd)" ;;
  kill-node:3) kill_node "$(in_cluster "$2")" "$3" ;;
  revive-node:3) revive_node "$(in_cluster "$2")" "$3" ;;
  watch:3) watch "$2" "$3" ;;
  *) usage ;;
esac
