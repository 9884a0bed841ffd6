#!/usr/bin/env bash
# The manual page and the bash completion as the build wrote them: every
# option each command's --help lists is in that command's part of the page,
# the page renders without a warning and names the version --version gives,
# and the completion, sourced into bash, completes options, values,
# commands and files.
#
#   reference_pages_test.sh PI_COMPARE MANUAL_PAGE COMPLETION_SCRIPT
set -uo pipefail
usage="usage: ${0##*/} PI_COMPARE MANUAL_PAGE COMPLETION_SCRIPT"
# Absolute, since the completion is tried from a folder of its own.
pi_compare=$(realpath -e "${1:?$usage}") &&
  page=$(realpath -e "${2:?$usage}") &&
  completion=$(realpath -e "${3:?$usage}") || exit 2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The page's text of one command: the sweep's up to the first subcommand's
# heading, a subcommand's from its own heading to the next one.
part_of() {
  awk -v want="$1" '
    /^\.SH "PI_COMPARE (REPORT|SLURM)"$/ { part = tolower($3); gsub(/"/, "", part) }
    /^\.SH "SEE ALSO"$/ { part = "end" }
    (part == "" ? "sweep" : part) == want' "$page" | sed 's/\\-/-/g'
}

for command in sweep report slurm; do
  args=(--help)
  [[ $command == sweep ]] || args=("$command" --help)
  help=$("$pi_compare" "${args[@]}") || fail "pi_compare ${args[*]} failed"
  text=$(part_of "$command")
  listed=$(grep -oE '^  --[a-z-]+' <<<"$help" | sed 's/^  //')
  [[ -n $listed ]] || fail "pi_compare ${args[*]} lists no option"
  for option in $listed; do
    grep -qF "\\fB$option\\fR" <<<"$text" ||
      fail "$option of pi_compare ${args[*]} is not in the $command part of the page"
  done
done
for option in --help --version; do
  grep -qF "\\fB$option" <<<"$(part_of sweep)" || fail "$option is not in the page"
done

version=$("$pi_compare" --version) || fail "pi_compare --version failed"
head -n 5 "$page" | grep -qF ".TH PI_COMPARE 1 \"\" \"${version//-/\\-}\"" ||
  fail "the page's title does not name '$version'"
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "groff warns about the page: $warnings"
fi

# complete WORD... EXPECTED: what the completion offers for the last word.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/before.json" "$work/after.json"
mkdir "$work/builds"
complete_words() {
  local expected=${*: -1}
  local words=("${@:1:$#-1}")
  local got
  got=$(cd "$work" && bash -c '
    source "$0"
    COMP_WORDS=("${@}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _pi_compare
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' "$completion" "${words[@]}" 2>&1)
  [[ ${got% } == "$expected" ]] || fail "completing '${words[*]}': got '${got% }', expected '$expected'"
}
complete_words pi_compare --co '--color'
complete_words pi_compare --th '--threads --threshold'
complete_words pi_compare --color '' 'always auto never'
complete_words pi_compare --color = n 'never'
complete_words pi_compare --programs pi_serial,pi_l 'pi_serial,pi_locked_terms'
complete_words pi_compare r 'report'
complete_words pi_compare report --ref '--reference'
complete_words pi_compare report b 'before.json builds'
complete_words pi_compare --baseline a 'after.json'
complete_words pi_compare --bin-dir b 'builds'
complete_words pi_compare slurm --ou '--out'
complete_words pi_compare --label report --re ''
complete_words pi_compare --runs '' ''

((failures == 0)) || exit 1
echo "manual page and completion: every check passed"
