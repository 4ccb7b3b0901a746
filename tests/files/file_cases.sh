#!/usr/bin/env bash
# What quorvane writes, replaces or leaves alone, end to end, one case per run.
#   replay_*, simulate_*, response_* (output shapes): -o as a new name, with a
#       trailing slash, a device, a FIFO, a symbolic link, "-", a folder or file
#       of someone else's (refused, untouched) and an earlier run's (replaced);
#   full_*, over_long_*: standard output on a full device; over-long input lines;
#   sig*: SIGINT and SIGTERM mid-run: exit 130 and 143, no debris;
#   concurrent_runs: eight runs into one folder leave it whole and nothing else;
#   fault_*: a library that exits, crashes or hangs inside simuser, or exports
#       simuser as data: exit 2, the reason, no output.
# Usage: file_cases.sh --list
#        file_cases.sh CASE SCRATCH GOLDEN_DIR QUORVANE [--exit|--crash|--hang|--data LIBRARY]...
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
short_run=(simulate -q --no-plots --duration 0.05 --window-cycles 2)

# No hidden temporary file or folder anywhere under the scratch folder.
no_debris() {
  local left
  left=$(find . -name '.*.partial-*' -o -path ./tmp/'*' | head -5)
  [ -z "$left" ] || { fail "left behind: $left"; return 1; }
}
# expect CASE CODE TEXT -- ARGS: exit code CODE, TEXT in the message (if any), no debris.
expect() {
  local name=$1 code=$2 text=$3; shift 4
  run "$@"
  if [ "$rc" -ne "$code" ]; then fail "exit $rc, not $code: $err"; return 1; fi
  if [ -n "$text" ] && [[ "$err" != *"$text"* ]]; then fail "message lacks \"$text\": $err"; return 1; fi
  no_debris || return 1
  ok
}

# Output shapes of replay: the output file.
case_replay_new_file() {
  expect "replay -o new file" 0 "" -- replay -q "$input" -o out.csv
  cmp -s out.csv "$expected" || fail "replay -o new file: output differs"
}
case_replay_replaces_earlier_output() {
  run replay -q "$input" -o out.csv
  expect "replay -o an earlier output (replaced)" 0 "" -- replay -q "$input" -o out.csv
}
case_replay_refuses_trailing_slash() {
  expect "replay -o a name with a trailing slash" 2 "out/: names a folder" -- replay -q "$input" -o out/
  [ ! -e out ] || fail "replay -o out/: made out"
}
case_replay_to_standard_output() {
  expect "replay -o -" 0 "" -- replay -q "$input" -o -
  cmp -s stdout.txt "$expected" || fail "replay -o -: standard output differs"
}
case_replay_to_dev_null() {
  expect "replay -o /dev/null" 0 "" -- replay -q "$input" -o /dev/null
  [ -c /dev/null ] || fail "replay -o /dev/null: /dev/null is no longer a device"
}
case_replay_to_fifo() {
  mkfifo pipe
  cat pipe >from_pipe.csv &
  local reader=$!
  expect "replay -o a FIFO" 0 "" -- replay -q "$input" -o pipe
  wait "$reader"
  [ -p pipe ] && cmp -s from_pipe.csv "$expected" || fail "replay -o a FIFO: FIFO replaced or output differs"
}
case_replay_through_link_to_earlier_output() {
  run replay -q "$input" -o out.csv
  cp out.csv earlier.csv && ln -s earlier.csv link.csv
  expect "replay -o a link to an earlier output" 0 "" -- replay -q "$input" -o link.csv
  [ -L link.csv ] && cmp -s earlier.csv "$expected" || fail "replay -o a link: link replaced or target not written"
}
case_replay_refuses_someone_elses_file() {
  echo "my notes" >notes.csv
  expect "replay -o someone else's file (refused)" 2 "notes.csv: exists and is not an earlier output" -- \
    replay -q "$input" -o notes.csv
  [ "$(cat notes.csv)" = "my notes" ] || fail "replay -o someone else's file: the file changed"
}
case_replay_to_dev_stdout() {
  local rc=0
  "$quorvane" replay -q "$input" -o /dev/stdout >via_stdout.csv 2>stderr.txt || rc=$?
  [ "$rc" -eq 0 ] && cmp -s via_stdout.csv "$expected" || fail "replay -o /dev/stdout: exit $rc: $(cat stderr.txt)"
}
case_replay_refuses_folder() {
  mkdir folder
  expect "replay -o a folder (refused)" 2 "folder: is a folder" -- replay -q "$input" -o folder
}

# Output shapes of simulate: the results folder.
case_simulate_trailing_slash() {
  expect "simulate -o with a trailing slash" 0 "" -- "${short_run[@]}" -o run/
  [ -s run/metrics.json ] && [ -f run/.quorvane-run ] || fail "simulate -o run/: no complete folder: $(ls -A run)"
}
case_simulate_replaces_earlier_run() {
  run "${short_run[@]}" -o run
  expect "simulate -o an earlier run's folder (replaced)" 0 "" -- "${short_run[@]}" -o run
}
case_simulate_replaces_empty_folder() {
  mkdir empty
  expect "simulate -o an empty folder (replaced)" 0 "" -- "${short_run[@]}" -o empty
}
# case | target | why it is refused
refusals=(
  "simulate_refuses_foreign_file|foreign_file|holds thesis.tex, which is not part of a run's results"
  "simulate_refuses_foreign_folder|foreign_folder|holds metrics.json, which is not a regular file"
  "simulate_refuses_unmarked_folder|unmarked|has no .quorvane-run, so no run wrote it"
  "simulate_refuses_run_with_a_folder_added|marked_with_folder|holds extra"
  "simulate_refuses_link_to_run|run_link|exists and is not a folder (a symbolic link)"
  "simulate_refuses_device|/dev/null|exists and is not a folder"
  "simulate_refuses_working_folder|.|names no folder of its own"
)
check_refusal() {
  local target=$1 reason=$2
  case $target in
    foreign_file) mkdir -p foreign_file && echo thesis >foreign_file/thesis.tex ;;
    foreign_folder) mkdir -p foreign_folder/metrics.json/d && echo thesis >foreign_folder/metrics.json/d/thesis.tex ;;
    unmarked) mkdir -p unmarked && echo "{}" >unmarked/metrics.json ;;
    marked_with_folder) run "${short_run[@]}" -o run && cp -r run marked_with_folder && mkdir marked_with_folder/extra ;;
    run_link) run "${short_run[@]}" -o run && ln -s run run_link ;;
  esac
  local before
  before=$(ls -laR "$target" 2>&1 | md5sum)
  expect "simulate -o $target (refused)" 2 "$reason" -- "${short_run[@]}" -o "$target"
  # (The scratch folder itself changes: the cases write their messages there.)
  [ "$target" = . ] || [ "$before" = "$(ls -laR "$target" 2>&1 | md5sum)" ] || fail "simulate -o $target: changed"
  [ -c /dev/null ] || fail "simulate -o /dev/null: /dev/null is no longer a device"
}
# --python NAME is looked up in PATH.
case_simulate_python_from_path() {
  mkdir bin && printf '#!/bin/sh\ntouch "%s/python_ran"\n' "$scratch" >bin/fake-python && chmod +x bin/fake-python
  PATH=$scratch/bin:$PATH expect "simulate --python NAME from PATH" 0 "" -- simulate -q --duration 0.05 \
    --window-cycles 2 --python fake-python -o plotted
  [ -e python_ran ] || fail "simulate --python NAME from PATH: fake-python did not run: $err"
}
case_response_trailing_slash() {
  expect "response -o with a trailing slash" 0 "" -- response -q --no-plots --points 2 --window 1 --settle 0 \
    -o response/
  [ -s response/response.json ] || fail "response -o response/: no response.json"
}

# Failed writes: a lost standard output is a failure.
case_full_replay_output() {
  local rc=0
  "$quorvane" replay -q "$input" -o - >/dev/full 2>stderr.txt || rc=$?
  [ "$rc" -eq 2 ] && grep -q "standard output failed" stderr.txt \
    || fail "replay -o - onto /dev/full: exit $rc: $(cat stderr.txt)"
}
case_full_simulate_table() {
  local rc=0
  "$quorvane" simulate --no-plots --duration 0.05 --window-cycles 2 -o full >/dev/full 2>stderr.txt || rc=$?
  [ "$rc" -eq 2 ] && grep -q "cannot write to standard output" stderr.txt \
    || fail "simulate's table onto /dev/full: exit $rc: $(cat stderr.txt)"
}
case_full_help() {
  local rc=0
  "$quorvane" --help >/dev/full 2>stderr.txt || rc=$?
  [ "$rc" -ne 0 ] || fail "--help onto /dev/full: exit 0"
}
case_over_long_line() {
  { head -1 "$input"; head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' 1; echo; } >long_line.csv
  expect "an over-long line" 2 "long_line.csv:2: the line is longer than 1 MiB" -- replay -q long_line.csv -o out.csv
  [ ! -e out.csv ] || fail "over-long input: out.csv written"
}
case_over_long_dev_zero() {
  local start
  start=$(date +%s%N)
  expect "/dev/zero as the input" 2 "/dev/zero:1: the line is longer than 1 MiB" -- replay -q /dev/zero -o out.csv
  # Lazy reading: a few megabytes, not the gigabyte the bound would otherwise allow.
  [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 5000 ] || fail "/dev/zero as the input: slow to fail"
  [ ! -e out.csv ] || fail "over-long input: out.csv written"
}

# Signals: a long run with a private library copy (response) and one with a
# large folder (simulate); each is stopped while it writes.
stop_mid_run() {
  local signal=$1 command=$2 rc=0 pid
  local code
  code=$([ "$signal" = INT ] && echo 130 || echo 143)
  # Job control: the runs started in the background take SIGINT (a shell
  # without it starts them with SIGINT ignored, which the tool respects).
  set -m
  # shellcheck disable=SC2086
  "$quorvane" $command >stdout.txt 2>stderr.txt &
  pid=$!
  # Wait until the run has started writing.
  for _ in $(seq 100); do
    compgen -G '.stopped.partial-*' >/dev/null && break
    sleep 0.05
  done
  sleep 0.3
  kill -s "$signal" $pid
  wait $pid || rc=$?
  local name="SIG$signal during ${command%% *}"
  if [ "$rc" -ne "$code" ]; then fail "exit $rc, not $code: $(cat stderr.txt)"; return; fi
  [ ! -e stopped ] || fail "left the folder stopped"
  no_debris && ok "exit $rc"
}
long_simulate="simulate -q --no-plots --duration 60 -o stopped"
long_response="response -q --no-plots --points 40 --window 2 -o stopped"
case_sigint_simulate() { stop_mid_run INT "$long_simulate"; }
case_sigint_response() { stop_mid_run INT "$long_response"; }
case_sigterm_simulate() { stop_mid_run TERM "$long_simulate"; }
case_sigterm_response() { stop_mid_run TERM "$long_response"; }

case_concurrent_runs() {
  local pids=()
  for i in $(seq 8); do
    "$quorvane" simulate -q --no-plots --duration 1 --window-cycles 2 -o same >"out$i.txt" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || fail "8 concurrent runs: a run exited with $?: $(cat out*.txt)"
  done
  local listing
  listing=$(ls -A)
  [ "$(echo "$listing" | grep -v '^out[0-9].txt$' | sort | tr '\n' ' ')" = "same tmp " ] \
    || fail "8 concurrent runs: left: $listing"
  [ -f same/.quorvane-run ] && [ -s same/metrics.json ] && [ -s same/waveforms.csv ] \
    || fail "8 concurrent runs: no complete folder: $(ls -A same)"
  [ "$failures" -gt 0 ] || ok "8 concurrent runs: one complete folder, nothing else"
}

# Libraries that misbehave inside simuser.
declare -A reasons=(
  [exit]="ended the process inside simuser (exit status 0)"
  [crash]="crashed inside simuser (SIGSEGV"
  [hang]="did not return from simuser within 500 ms"
  [data]="exports \"simuser\", but not as a function"
)
fault_in_replay() {
  local fault=$1
  expect "replay, a library that $fault" 2 "${reasons[$fault]}" -- replay -q --call-timeout 0.5 --library "$fault.$ext" \
    "$input" -o out.csv
  [ ! -e out.csv ] || fail "replay, a library that $fault: out.csv written"
}
fault_in_simulate() {
  local fault=$1
  expect "simulate, a library that $fault" 2 "${reasons[$fault]}" -- "${short_run[@]}" --call-timeout 0.5 \
    --library "$fault.$ext" -o run
  [ ! -e run ] || fail "simulate, a library that $fault: the folder run written"
}
fault_in_response() {
  local fault=$1
  expect "response, a library that $fault" 2 "${reasons[$fault]}" -- response -q --no-plots --points 2 --window 1 \
    --settle 0 --library "$fault.$ext" -o response
  [ ! -e response ] || fail "response, a library that $fault: the folder response written"
}
fault_cases=(replay:exit replay:crash replay:hang replay:data simulate:exit simulate:crash simulate:hang simulate:data
             response:exit response:crash)

# The fault cases as a table: fault_COMMAND_FAULT|COMMAND:FAULT.
fault_table=()
for entry in "${fault_cases[@]}"; do fault_table+=("fault_${entry%%:*}_${entry#*:}|$entry"); done
case_tables=(refusals fault_table)
start_case 4 - "CASE SCRATCH GOLDEN_DIR QUORVANE [--FAULT LIBRARY]..." "$@"
golden=$3 quorvane=$4
shift 4
declare -A faulty
while [ $# -gt 0 ]; do faulty[${1#--}]=$2; shift 2; done
input=$golden/sine_tracking_input.csv
expected=$golden/sine_tracking_output.csv
refusal=$(table_entry refusals) fault=$(table_entry fault_table)

mkdir tmp
# Private library copies go here, where the cases can see what is left.
export TMPDIR=$scratch/tmp
if [ -n "$refusal" ]; then
  refusal=${refusal#*|}
  check_refusal "${refusal%%|*}" "${refusal#*|}"
elif [ -n "$fault" ]; then
  fault=${fault#*|}
  ext=${faulty[exit]##*.}
  for kind in exit crash hang data; do cp "${faulty[$kind]}" "$kind.$ext"; done
  "fault_in_${fault%%:*}" "${fault#*:}"
else
  "case_$name"
fi
end_case
