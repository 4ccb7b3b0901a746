#!/usr/bin/env bash
# Ends a run does not choose, end to end, one case per run:
#   size_limit_*: a file-size limit (ulimit -f) reached while the results, the
#       output file or the private library copy is written: exit 2, a message,
#       and nothing left (no partial folder or file, no library copy);
#   quiet_exit_*: a library that ends the process with _exit(0) inside simuser,
#       where no handler runs: exit 2, a message, nothing left;
#   killed_run_*: the run's process killed (SIGKILL): the process started ends
#       by the same signal, with a message and nothing left.
# Usage: limit_cases.sh --list
#        limit_cases.sh CASE SCRATCH GOLDEN_DIR QUORVANE QUIET_EXIT_LIBRARY
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

short_simulate="simulate -q --no-plots --duration 0.05 --window-cycles 2 -o run"
# case | limit [512-byte blocks] | command (the output is named run or out.csv)
size_cases=(
  "size_limit_simulate_marker|0|$short_simulate"
  "size_limit_simulate_waveforms|20|$short_simulate"
  "size_limit_simulate_with_plots|20|simulate -q --duration 0.05 --window-cycles 2 -o run"
  "size_limit_replay_output|20|replay -q INPUT -o out.csv"
  "size_limit_loop_library_copy|1|loop --no-plots --points 2 --window 1 --settle 0.05 -o run"
  "size_limit_loop_results|20|loop --no-plots --points 2 --window 1 --settle 0.05 -o run"
  "size_limit_response_results|20|response -q --no-plots --points 2 --window 1 --settle 0 -o run"
)
# case | command run with the library that calls _exit(0)
exit_cases=(
  "quiet_exit_simulate|$short_simulate --library LIBRARY"
  "quiet_exit_simulate_with_plots|simulate -q --duration 0.05 --window-cycles 2 -o run --library LIBRARY"
  "quiet_exit_replay|replay -q --library LIBRARY INPUT -o out.csv"
  "quiet_exit_response|response -q --no-plots --points 2 --window 1 --settle 0 -o run --library LIBRARY"
  "quiet_exit_loop|loop --no-plots --points 2 --window 1 --settle 0.05 -o run --library LIBRARY"
)

# Runs quorvane under a file-size limit ("unlimited" for none); exit code in
# $rc, standard error in $err. Standard error goes through a pipe, past the limit.
run_limited() {
  local limit=$1 out
  shift
  out=$( (
    ulimit -f "$limit"
    rc=0
    "$quorvane" "$@" </dev/null 2>&1 >/dev/null || rc=$?
    echo "exit $rc"
  ))
  rc=${out##*exit }
  err=${out%exit *}
}
# Exit 2, a message holding `text`, and nothing left of the run.
expect_clean_failure() {
  local name=$1 text=$2 left
  if [ "$rc" -ne 2 ]; then fail "exit $rc, not 2: $err"; return; fi
  [[ "$err" == *"quorvane: error: "*"$text"* ]] || fail "message lacks \"$text\": $err"
  left=$(find . -name '.*.partial-*' -o -path ./tmp/'*' -o -name run -o -name out.csv | head -5)
  [ -z "$left" ] || fail "left behind: $left"
  [ "$failures" -gt 0 ] || ok
}
# shellcheck disable=SC2086
words() { local c=${1//INPUT/$input}; echo ${c//LIBRARY/$library}; }

# SIGKILL to the process that runs (the child of the one started), mid-run.
case_killed_run_leaves_nothing() {
  local pid run="" status=0
  "$quorvane" simulate -q --no-plots --duration 600 -o run </dev/null >out.txt 2>err.txt &
  pid=$!
  for _ in $(seq 100); do
    run=$(pgrep -P "$pid" | head -1) || true
    [ -n "$run" ] && compgen -G '.run.partial-*' >/dev/null && break
    sleep 0.05
  done
  if [ -z "$run" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" || true
    rm -rf .run.partial-*
    fail "no run process under $pid"
    return
  fi
  kill -KILL "$run"
  wait "$pid" || status=$?
  rc=$status err=$(<err.txt)
  [ "$rc" -eq 137 ] || fail "exit $rc, not 137 (SIGKILL): $err"
  [[ "$err" == *"the run was ended by signal 9"* ]] || fail "message: $err"
  local left
  left=$(find . -name '.*.partial-*' -o -path ./tmp/'*' -o -name run | head -5)
  [ -z "$left" ] || fail "left behind: $left"
  [ "$failures" -gt 0 ] || ok
}

case_tables=(size_cases exit_cases)
start_case 5 5 "CASE SCRATCH GOLDEN_DIR QUORVANE QUIET_EXIT_LIBRARY" "$@"
golden=$3 quorvane=$4 quiet_exit=$5
input=$golden/sine_tracking_input.csv

mkdir tmp
# Private library copies go here, where the cases can see what is left.
export TMPDIR=$scratch/tmp
library=$scratch/quiet_exit.${quiet_exit##*.}
cp "$quiet_exit" "$library"
size_entry=$(table_entry size_cases) exit_entry=$(table_entry exit_cases)
if [ -n "$size_entry" ]; then
  IFS='|' read -r _ limit command <<<"$size_entry"
  # shellcheck disable=SC2046
  run_limited "$limit" $(words "$command")
  expect_clean_failure "$name" ""
elif [ -n "$exit_entry" ]; then
  IFS='|' read -r _ command <<<"$exit_entry"
  # shellcheck disable=SC2046
  run_limited unlimited $(words "$command")
  expect_clean_failure "$name" "without reporting its end: the controller library $library ended the process"
else
  "case_$name"
fi
end_case
