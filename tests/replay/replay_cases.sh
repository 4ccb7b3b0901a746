#!/usr/bin/env bash
# `quorvane replay` end to end, on Linux or under Wine, one case per run.
#   round_trip_*: the golden input gives the golden output byte for byte, however
#                 the input is laid out (column order, extra columns, CRLF, --dt);
#   the others:   every fault gives a message naming the file (and line and column),
#                 a non-zero exit, and leaves no output file behind.
# Usage: replay_cases.sh --list
#        replay_cases.sh CASE SCRATCH [options] -- TOOL...
#   SCRATCH                    emptied and used as the working folder
#   --golden DIR               sine_tracking_input.csv and sine_tracking_output.csv
#   --library FILE             the controller library (copied in, loaded by --library)
#   --no-entry FILE            a library without simuser
#   --other-arch FILE          a library for another architecture (case other_arch_library)
#   --other-arch-hint TEXT     what the tool must say about it
#   --not-a-library TEXT       what the loader says about a text file
#   --reference TOOL           a Linux quorvane whose output must match (case round_trip_same_as_linux)
# TOOL is the program and whatever runs it (e.g. "wine quorvane.exe"). Every path
# handed to it is relative to the scratch folder, so it reads the same under Wine.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# Runs the tool; leaves its exit code in $rc and its messages in $err. The
# messages go through a file, not a pipe: a helper process Wine starts may
# outlive the run and would hold a pipe open.
run() {
  rc=0
  "${tool[@]}" replay -q "$@" >/dev/null 2>messages.txt </dev/null || rc=$?
  err=$(<messages.txt)
  err=${err//$'\r'/}
}

# check_round_trip ARGS: the run's output is the golden output, byte for byte.
check_round_trip() {
  rm -f out.csv
  run "$@" -o out.csv
  if [ "$rc" -ne 0 ]; then fail "exit $rc: $err"; return; fi
  if cmp -s out.csv "$golden/sine_tracking_output.csv"; then
    echo "ok [$name]: byte-identical to the golden output"
  else
    fail "output differs from the golden output: $(cmp out.csv "$golden/sine_tracking_output.csv" 2>&1 | head -1)"
  fi
}

# expect_failure TEXT... -- ARGS: every TEXT must appear in the message.
expect_failure() {
  local expected=()
  while [ "$1" != "--" ]; do expected+=("$1"); shift; done
  shift
  rm -f out.csv .out.csv.partial-*
  run "$@" -o out.csv
  local ok=1
  if [ "$rc" -eq 0 ]; then fail "exit code 0"; ok=0; fi
  case "$err" in "quorvane: error: "*) ;; *) fail "not an error message: $err"; ok=0 ;; esac
  for text in "${expected[@]}"; do
    [[ "$err" == *"$text"* ]] || { fail "message lacks \"$text\": $err"; ok=0; }
  done
  if [ -e out.csv ] || compgen -G '.out.csv.partial-*' >/dev/null; then
    fail "left behind: $(ls -a | grep -E '^(out\.csv|\.out\.csv\.partial-)' | tr '\n' ' ')"; ok=0
  fi
  if [ "$ok" -eq 1 ]; then echo "ok [$name] (exit $rc): $err"; fi
}

# The golden rows laid out differently: dt from --dt, shuffled columns with an
# extra one, CRLF line ends.
round_trip_inputs() {
  cp "$golden/sine_tracking_input.csv" golden_input.csv
  awk -F, -v OFS=, '{NF = 6; print}' golden_input.csv >no_dt_column.csv
  awk -F, -v OFS=, '{print (NR == 1 ? "note" : "x"), $7, $5, $3, $1, $6, $4, $2}' golden_input.csv |
    sed 's/$/\r/' >shuffled_crlf.csv
  cp "$library" "copy.$ext"
}

# The bad inputs, each a small file.
bad_inputs() {
  header=fr,vref,fsw,vdc,vo,il,dt
  row=50,0,10000,400,0,0,1e-6
  printf '%s\n' "$header" "$row" "$row" >good.csv
  printf '%s\n' fr,vref,fsw,vdc,il,dt "50,0,10000,400,0,1e-6" >missing_column.csv
  printf '%s\n' fr,vref,fsw,vdc,vo,il,vdc,dt "50,0,10000,400,0,0,400,1e-6" >duplicate_column.csv
  printf '%s\n' "$header" "$row" "50,abc,10000,400,0,0,1e-6" >not_a_number.csv
  printf '%s\n' "$header" "$row" "50,0,10000,400,0,1e-6" >ragged.csv
  printf '%s\n' "$header" "$row" "$row" "50,0,10000,400,0,0,0" >dt_zero.csv
  printf '%s\n' "$header" "$row" "50,0,10000,400,0,0,-1e-6" >dt_negative.csv
  printf '%s\n' "$header" "50,0,10000,400,0,0,nan" >dt_nan.csv
  printf '%s\n' "$header" "$row" "50,0,10000,400,0,0,inf" >dt_infinite.csv
  printf '%s\n' fr,vref,fsw,vdc,vo,il "50,0,10000,400,0,0" >no_dt.csv
  printf '%s\n' "$header" "$row" "" "$row" >blank_line.csv
  : >empty.csv
  # Longer than any file header, so the loader reads it and refuses it.
  printf 'this text file stands where a library should be%.0s\n' 1 2 3 >"not_a_library.$ext"
  cp "$no_entry" "no_entry.$ext"
  if [ -n "${other_arch:-}" ]; then cp "$other_arch" "other_arch.$ext"; fi
  cp "$library" "good.$ext"
}

case_round_trip_library_beside_tool() { check_round_trip golden_input.csv; }
case_round_trip_library_option() { check_round_trip --library "copy.$ext" golden_input.csv; }
case_round_trip_dt_option() { check_round_trip --dt 1e-6 no_dt_column.csv; }
case_round_trip_shuffled_columns_crlf() { check_round_trip shuffled_crlf.csv; }
# --decimal: the same doubles, bit for bit, as the golden hexadecimal output.
case_round_trip_decimal() {
  rm -f out.csv
  run --decimal golden_input.csv -o out.csv
  if [ "$rc" -ne 0 ]; then fail "exit $rc: $err"; return; fi
  if grep -q 0x out.csv; then fail "--decimal wrote hexadecimal numbers"; fi
  /usr/bin/python3 - "$golden/sine_tracking_output.csv" out.csv <<'PY' || fail "the decimal output differs from the golden trace"
import struct, sys
bits = lambda text: struct.pack("<d", float.fromhex(text) if "x" in text else float(text))
golden, decimal = (open(name).read().split() for name in sys.argv[1:])
assert golden[0] == decimal[0], "headers differ"
assert len(golden) == len(decimal), "row counts differ"
for g, d in zip(golden[1:], decimal[1:]):
    for a, b in zip(g.split(","), d.split(",")):
        assert bits(a) == bits(b), f"{a} written as {b}"
PY
}
case_round_trip_same_as_linux() {
  [ -n "$reference" ] || { fail "no --reference given"; return; }
  rm -f out.csv
  run golden_input.csv -o out.csv
  [ "$rc" -eq 0 ] || { fail "the replay exited with $rc: $err"; return; }
  "$reference" replay -q "$golden/sine_tracking_input.csv" -o reference_out.csv
  if cmp -s out.csv reference_out.csv; then
    echo "ok [$name]: byte-identical to $reference"
  else
    fail "$(cmp out.csv reference_out.csv 2>&1 | head -1)"
  fi
}

case_missing_input_file() { expect_failure "absent.csv: cannot open the file for reading" -- absent.csv; }
case_empty_input_file() { expect_failure "empty.csv:1: the file is empty" -- empty.csv; }
case_missing_library() {
  expect_failure "cannot load the controller library absent.$ext: no such file" -- --library "absent.$ext" good.csv
}
case_library_that_does_not_load() {
  expect_failure "cannot load the controller library not_a_library.$ext" "$not_a_library" \
    "the file is not a shared library this tool knows" -- --library "not_a_library.$ext" good.csv
}
case_library_without_simuser() {
  expect_failure "no_entry.$ext has no exported function \"simuser\"" -- --library "no_entry.$ext" good.csv
}
case_other_arch_library() {
  [ -n "${other_arch:-}" ] || { fail "no --other-arch given"; return; }
  expect_failure "cannot load the controller library other_arch.$ext" "$other_arch_hint" -- \
    --library "other_arch.$ext" good.csv
}
case_missing_column() { expect_failure "missing_column.csv:1: missing column \"vo\"" -- missing_column.csv; }
case_duplicate_column() {
  expect_failure "duplicate_column.csv:1:7: column \"vdc\" appears twice" -- duplicate_column.csv
}
case_not_a_number() { expect_failure "not_a_number.csv:3:2: \"abc\" in column \"vref\" is not a number" -- not_a_number.csv; }
case_ragged_row() { expect_failure "ragged.csv:3:7: row has 6 fields, the header has 7" -- ragged.csv; }
case_blank_line_inside_data() { expect_failure "blank_line.csv:3: blank line inside the data" -- blank_line.csv; }
case_dt_zero_in_a_row() { expect_failure "dt_zero.csv:4:7: dt must be a positive number of seconds, got 0" -- dt_zero.csv; }
case_dt_negative_in_a_row() {
  expect_failure "dt_negative.csv:3:7: dt must be a positive number of seconds, got -1e-06" -- dt_negative.csv
}
case_dt_nan_in_a_row() { expect_failure "dt_nan.csv:2:7: dt must be a positive number of seconds, got nan" -- dt_nan.csv; }
case_dt_infinite_in_a_row() {
  expect_failure "dt_infinite.csv:3:7: dt must be a positive number of seconds, got inf" -- dt_infinite.csv
}
case_dt_option_zero() { expect_failure "--dt must be a positive number of seconds, got 0" -- --dt 0 good.csv; }
case_dt_option_negative() {
  expect_failure "--dt must be a positive number of seconds, got -1e-06" -- --dt -1e-6 good.csv
}
case_no_dt_at_all() { expect_failure "no_dt.csv:1: no --dt given and no \"dt\" column in the header" -- no_dt.csv; }
# A failed run keeps the earlier output it would have replaced.
case_failed_run_keeps_earlier_output() {
  local earlier=$'t,pwm1,pwm2,uk,rd,umi_1k,ek,muestra,contador,calculo_u\nearlier result'
  echo "$earlier" >out.csv
  run ragged.csv -o out.csv
  if [ "$rc" -ne 0 ] && [[ "$err" == *"ragged.csv:3:7"* ]] && [ "$(cat out.csv)" = "$earlier" ] &&
     ! compgen -G '.out.csv.partial-*' >/dev/null; then
    echo "ok [$name]"
  else
    fail "exit $rc, out.csv now: $(head -c 80 out.csv)"
  fi
}
case_output_folder_missing() {
  rm -f out.csv
  run good.csv -o no_such_folder/out.csv
  if [ "$rc" -ne 0 ] && [[ "$err" == *"no_such_folder/out.csv: cannot create the output file"* ]]; then
    echo "ok [$name] (exit $rc): $err"
  else
    fail "exit $rc: $err"
  fi
}

start_case 3 - "CASE SCRATCH [options] -- TOOL..." "$@"
shift 2
reference=""
while [ "$1" != "--" ]; do
  case "$1" in
    --golden) golden=$(cd "$2" && pwd) ;;
    --library) library=$(realpath -s "$2") ;;
    --no-entry) no_entry=$(realpath -s "$2") ;;
    --other-arch) other_arch=$(realpath -s "$2") ;;
    --other-arch-hint) other_arch_hint=$2 ;;
    --not-a-library) not_a_library=$2 ;;
    --reference) reference=$(realpath -s "$2") ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
  shift 2
done
shift
tool=()
for part in "$@"; do
  if [[ "$part" == */* && -e "$part" ]]; then part=$(realpath -s "$part"); fi
  tool+=("$part")
done

ext=${library##*.}
case $name in
  round_trip_*) round_trip_inputs ;;
  *) bad_inputs ;;
esac
"case_$name"
end_case
