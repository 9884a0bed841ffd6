#!/usr/bin/env bash
# The installer's decisions, with stand-ins for dpkg-query, apt-get, sudo and
# id on a PATH that holds nothing else, so the system's packages are never
# looked at or touched.
set -uo pipefail
script=$(cd "$(dirname "$0")/../../tools" && pwd)/ensure-packages
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A stub named $1 that logs its arguments; dpkg-query answers from $installed.
make_stub_dir() {
  local dir=$1
  shift
  mkdir -p "$dir"
  for tool in "$@"; do
    case $tool in
      dpkg-query)
        printf '#!%s\nfor p; do :; done\nwhile read -r name; do [[ $name == "$p" ]] && { printf "install ok installed"; exit 0; }; done < "%s"\nexit 1\n' \
          "$bash" "$work/installed" >"$dir/$tool"
        ;;
      sudo)
        printf '#!%s\necho "sudo $*" >> "%s"\nwhile [[ $1 == *=* ]]; do export "$1"; shift; done\n"$@"\n' "$bash" "$work/log" >"$dir/$tool"
        ;;
      id)
        printf '#!%s\necho "${STUB_UID:-0}"\n' "$bash" >"$dir/$tool"
        ;;
      *)
        printf '#!%s\necho "%s $*" >> "%s"\n' "$bash" "$tool" "$work/log" >"$dir/$tool"
        ;;
    esac
    chmod +x "$dir/$tool"
  done
}

# check NAME EXPECTED_STATUS EXPECTED_LOG OUTPUT_PATTERN: runs the script
# for the groups "run test" with the stub dir and the installed list as set.
check() {
  local name=$1 want_status=$2 want_log=$3 pattern=$4
  : >"$work/log"
  local output status
  output=$(env -i PATH="$work/bin" STUB_UID="${STUB_UID:-0}" "$bash" "$script" run test 2>&1)
  status=$?
  local log
  log=$(<"$work/log")
  if [[ $status != "$want_status" || $log != "$want_log" || ! $output =~ $pattern ]]; then
    echo "FAIL $name: status $status (want $want_status)"
    echo "  log: [$log]"
    echo "  want log: [$want_log]"
    echo "  output: $output"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# Every package of the two groups, as the list names them.
all=$(sed -n 's/^\(run\|test\):\(.*\)/\2/p' "${script%/*}/packages.txt" | tr -s ' \n' ' ')
read -r -a every <<<"$all"

rm -rf "$work/bin"
make_stub_dir "$work/bin" dpkg-query apt-get id sudo
printf '%s\n' "${every[@]}" >"$work/installed"
check "everything present: installs nothing" 0 "" '^$'

printf '%s\n' "${every[@]}" | grep -vx -e libgtest-dev -e make >"$work/installed"
STUB_UID=0 check "missing as root: update once, install exactly those" 0 \
  "apt-get update
apt-get install -y --no-install-recommends make libgtest-dev" \
  'installing make libgtest-dev'

STUB_UID=1000 check "missing as a user: says so, then through sudo" 0 \
  "sudo apt-get update
apt-get update
sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends make libgtest-dev
apt-get install -y --no-install-recommends make libgtest-dev" \
  'needs root: asking sudo'

rm -rf "$work/bin"
make_stub_dir "$work/bin" dpkg-query apt-get id
STUB_UID=1000 check "missing as a user without sudo: refuses" 1 "" 'no sudo'

rm -rf "$work/bin"
make_stub_dir "$work/bin" dpkg-query id sudo
check "no apt-get: names the packages and the commands" 1 "" \
  "no apt-get.*cmake make g\+\+.*libgtest-dev.*cmake -S \. -B build.*ctest --test-dir build"

: >"$work/log"
output=$(env -i PATH="$work/bin" "$bash" "$script" nosuchgroup 2>&1)
if [[ $? == 2 && $output == *"no group 'nosuchgroup'"* ]]; then
  echo "ok   unknown group: usage error"
else
  echo "FAIL unknown group: $output"
  failures=$((failures + 1))
fi

exit $((failures > 0))
