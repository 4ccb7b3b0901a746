#!/usr/bin/env bash
# What quorvane writes, replaces or leaves alone, end to end.
#   output-shapes:   -o as a new name, with a trailing slash, a device, a FIFO,
#                    a symbolic link, "-", a folder or file of someone else's
#                    (refused, untouched) and an earlier run's (replaced);
#   failed-writes:   standard output on a full device; over-long input lines;
#   signals:         SIGINT and SIGTERM mid-run: exit 130 and 143, no debris;
#   concurrent-runs: eight runs into one folder leave it whole and nothing else;
#   library-faults:  a library that exits, crashes or hangs inside simuser, or
#                    exports simuser as data: exit 2, the reason, no output.
# Usage: file_cases.sh SECTION SCRATCH GOLDEN_DIR QUORVANE [--exit|--crash|--hang|--data LIBRARY]...
set -euo pipefail
section=$1 scratch=$2 golden=$3 quorvane=$4
shift 4
declare -A faulty
while [ $# -gt 0 ]; do faulty[${1#--}]=$2; shift 2; done

rm -rf "$scratch" && mkdir -p "$scratch/tmp" && cd "$scratch"
# Private library copies go here, where the cases can see what is left.
export TMPDIR=$scratch/tmp
failures=0
fail() { echo "FAIL [$1]: $2"; failures=$((failures + 1)); }
ok() { echo "ok [$1]"; }
input=$golden/sine_tracking_input.csv
expected=$golden/sine_tracking_output.csv
short_run=(simulate -q --no-plots --duration 0.05 --window-cycles 2)

# Runs quorvane; exit code in $rc, standard error in $err.
run() {
  rc=0
  "$quorvane" "$@" >stdout.txt 2>stderr.txt </dev/null || rc=$?
  err=$(<stderr.txt)
}
# No hidden temporary file or folder anywhere under the scratch folder.
no_debris() {
  local left
  left=$(find . -name '.*.partial-*' -o -path ./tmp/'*' | head -5)
  [ -z "$left" ] || { fail "$1" "left behind: $left"; return 1; }
}
# expect CASE CODE TEXT -- ARGS: exit code CODE, TEXT in the message (if any), no debris.
expect() {
  local name=$1 code=$2 text=$3; shift 4
  run "$@"
  if [ "$rc" -ne "$code" ]; then fail "$name" "exit $rc, not $code: $err"; return 1; fi
  if [ -n "$text" ] && [[ "$err" != *"$text"* ]]; then fail "$name" "message lacks \"$text\": $err"; return 1; fi
  no_debris "$name" || return 1
  ok "$name"
}

case $section in
output-shapes)
  # replay: the output file.
  expect "replay -o new file" 0 "" -- replay -q "$input" -o out.csv
  cmp -s out.csv "$expected" || fail "replay -o new file" "output differs"
  expect "replay -o an earlier output (replaced)" 0 "" -- replay -q "$input" -o out.csv
  expect "replay -o a name with a trailing slash" 2 "out/: names a folder" -- replay -q "$input" -o out/
  [ ! -e out ] || fail "replay -o out/" "made out"
  expect "replay -o -" 0 "" -- replay -q "$input" -o -
  cmp -s stdout.txt "$expected" || fail "replay -o -" "standard output differs"
  expect "replay -o /dev/null" 0 "" -- replay -q "$input" -o /dev/null
  [ -c /dev/null ] || fail "replay -o /dev/null" "/dev/null is no longer a device"
  mkfifo pipe
  cat pipe >from_pipe.csv &
  reader=$!
  expect "replay -o a FIFO" 0 "" -- replay -q "$input" -o pipe
  wait "$reader"
  [ -p pipe ] && cmp -s from_pipe.csv "$expected" || fail "replay -o a FIFO" "FIFO replaced or output differs"
  cp out.csv earlier.csv && ln -s earlier.csv link.csv
  expect "replay -o a link to an earlier output" 0 "" -- replay -q "$input" -o link.csv
  [ -L link.csv ] && cmp -s earlier.csv "$expected" || fail "replay -o a link" "link replaced or target not written"
  echo "my notes" >notes.csv
  expect "replay -o someone else's file (refused)" 2 "notes.csv: exists and is not an earlier output" -- \
    replay -q "$input" -o notes.csv
  [ "$(cat notes.csv)" = "my notes" ] || fail "replay -o someone else's file" "the file changed"
  rc=0; "$quorvane" replay -q "$input" -o /dev/stdout >via_stdout.csv 2>stderr.txt || rc=$?
  [ "$rc" -eq 0 ] && cmp -s via_stdout.csv "$expected" || fail "replay -o /dev/stdout" "exit $rc: $(cat stderr.txt)"
  mkdir folder
  expect "replay -o a folder (refused)" 2 "folder: is a folder" -- replay -q "$input" -o folder

  # simulate: the results folder.
  expect "simulate -o with a trailing slash" 0 "" -- "${short_run[@]}" -o run/
  [ -s run/metrics.json ] && [ -f run/.quorvane-run ] || fail "simulate -o run/" "no complete folder: $(ls -A run)"
  expect "simulate -o an earlier run's folder (replaced)" 0 "" -- "${short_run[@]}" -o run
  mkdir empty
  expect "simulate -o an empty folder (replaced)" 0 "" -- "${short_run[@]}" -o empty
  mkdir -p foreign_file && echo thesis >foreign_file/thesis.tex
  mkdir -p foreign_folder/metrics.json/d && echo thesis >foreign_folder/metrics.json/d/thesis.tex
  mkdir -p unmarked && echo "{}" >unmarked/metrics.json
  cp -r run marked_with_folder && mkdir marked_with_folder/extra
  ln -s run run_link
  declare -A refusals=(
    [foreign_file]="holds thesis.tex, which is not part of a run's results"
    [foreign_folder]="holds metrics.json, which is not a regular file"
    [unmarked]="has no .quorvane-run, so no run wrote it"
    [marked_with_folder]="holds extra"
    [run_link]="exists and is not a folder (a symbolic link)"
    [/dev/null]="exists and is not a folder"
    [.]="names no folder of its own"
  )
  for target in "${!refusals[@]}"; do
    before=$(ls -laR "$target" 2>&1 | md5sum)
    expect "simulate -o $target (refused)" 2 "${refusals[$target]}" -- "${short_run[@]}" -o "$target"
    # (The scratch folder itself changes: the cases write their messages there.)
    [ "$target" = . ] || [ "$before" = "$(ls -laR "$target" 2>&1 | md5sum)" ] || fail "simulate -o $target" "changed"
  done
  [ -c /dev/null ] || fail "simulate -o /dev/null" "/dev/null is no longer a device"
  # --python NAME is looked up in PATH.
  mkdir bin && printf '#!/bin/sh\ntouch "%s/python_ran"\n' "$scratch" >bin/fake-python && chmod +x bin/fake-python
  PATH=$scratch/bin:$PATH expect "simulate --python NAME from PATH" 0 "" -- simulate -q --duration 0.05 \
    --window-cycles 2 --python fake-python -o plotted
  [ -e python_ran ] || fail "simulate --python NAME from PATH" "fake-python did not run: $err"
  expect "response -o with a trailing slash" 0 "" -- response -q --no-plots --points 2 --window 1 --settle 0 \
    -o response/
  [ -s response/response.json ] || fail "response -o response/" "no response.json"
  ;;

failed-writes)
  rc=0; "$quorvane" replay -q "$input" -o - >/dev/full 2>stderr.txt || rc=$?
  [ "$rc" -eq 2 ] && grep -q "standard output failed" stderr.txt \
    || fail "replay -o - onto /dev/full" "exit $rc: $(cat stderr.txt)"
  rc=0; "$quorvane" simulate --no-plots --duration 0.05 --window-cycles 2 -o full >/dev/full 2>stderr.txt || rc=$?
  [ "$rc" -eq 2 ] && grep -q "cannot write to standard output" stderr.txt \
    || fail "simulate's table onto /dev/full" "exit $rc: $(cat stderr.txt)"
  rc=0; "$quorvane" --help >/dev/full 2>stderr.txt || rc=$?
  [ "$rc" -ne 0 ] || fail "--help onto /dev/full" "exit 0"
  [ "$failures" -gt 0 ] || ok "a lost standard output is a failure"
  { head -1 "$input"; head -c $((2 * 1024 * 1024)) /dev/zero | tr '\0' 1; echo; } >long_line.csv
  expect "an over-long line" 2 "long_line.csv:2: the line is longer than 1 MiB" -- replay -q long_line.csv -o out.csv
  start=$(date +%s%N)
  expect "/dev/zero as the input" 2 "/dev/zero:1: the line is longer than 1 MiB" -- replay -q /dev/zero -o out.csv
  # Lazy reading: a few megabytes, not the gigabyte the bound would otherwise allow.
  [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 5000 ] || fail "/dev/zero as the input" "slow to fail"
  [ ! -e out.csv ] || fail "over-long input" "out.csv written"
  ;;

signals)
  # Job control: the runs started in the background take SIGINT (a shell
  # without it starts them with SIGINT ignored, which the tool respects).
  set -m
  # A long run with a private library copy (response) and one with a large
  # folder (simulate); each is stopped while it writes.
  for signal in INT TERM; do
    code=$([ $signal = INT ] && echo 130 || echo 143)
    for command in "simulate -q --no-plots --duration 60 -o stopped" \
                   "response -q --no-plots --points 40 --window 2 -o stopped"; do
      rc=0
      # shellcheck disable=SC2086
      "$quorvane" $command >stdout.txt 2>stderr.txt &
      pid=$!
      # Wait until the run has started writing.
      for _ in $(seq 100); do
        compgen -G '.stopped.partial-*' >/dev/null && break
        sleep 0.05
      done
      sleep 0.3
      kill -s $signal $pid
      wait $pid || rc=$?
      name="SIG$signal during ${command%% *}"
      if [ "$rc" -ne "$code" ]; then fail "$name" "exit $rc, not $code: $(cat stderr.txt)"; continue; fi
      [ ! -e stopped ] || fail "$name" "left the folder stopped"
      no_debris "$name" && ok "$name (exit $rc)"
    done
  done
  ;;

concurrent-runs)
  pids=()
  for i in $(seq 8); do
    "$quorvane" simulate -q --no-plots --duration 1 --window-cycles 2 -o same >"out$i.txt" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || fail "8 concurrent runs" "a run exited with $?: $(cat out*.txt)"
  done
  listing=$(ls -A)
  [ "$(echo "$listing" | grep -v '^out[0-9].txt$' | sort | tr '\n' ' ')" = "same tmp " ] \
    || fail "8 concurrent runs" "left: $listing"
  [ -f same/.quorvane-run ] && [ -s same/metrics.json ] && [ -s same/waveforms.csv ] \
    || fail "8 concurrent runs" "no complete folder: $(ls -A same)"
  [ "$failures" -gt 0 ] || ok "8 concurrent runs: one complete folder, nothing else"
  ;;

library-faults)
  ext=${faulty[exit]##*.}
  for fault in exit crash hang data; do cp "${faulty[$fault]}" "$fault.$ext"; done
  declare -A reasons=(
    [exit]="ended the process inside simuser (exit status 0)"
    [crash]="crashed inside simuser (SIGSEGV"
    [hang]="did not return from simuser within 500 ms"
    [data]="exports \"simuser\", but not as a function"
  )
  for fault in exit crash hang data; do
    reason=${reasons[$fault]}
    expect "replay, a library that $fault" 2 "$reason" -- replay -q --call-timeout 0.5 --library "$fault.$ext" \
      "$input" -o out.csv
    [ ! -e out.csv ] || fail "replay, a library that $fault" "out.csv written"
    expect "simulate, a library that $fault" 2 "$reason" -- "${short_run[@]}" --call-timeout 0.5 \
      --library "$fault.$ext" -o run
    [ ! -e run ] || fail "simulate, a library that $fault" "the folder run written"
  done
  for fault in exit crash; do
    expect "response, a library that $fault" 2 "${reasons[$fault]}" -- response -q --no-plots --points 2 --window 1 \
      --settle 0 --library "$fault.$ext" -o response
    [ ! -e response ] || fail "response, a library that $fault" "the folder response written"
  done
  ;;
*) echo "unknown section $section"; exit 2 ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all cases passed"
