#!/usr/bin/env bash
# `quorvane simulate` and `quorvane response` end to end, one case per run: a
# default run and its folder, and the table of bad inputs (exit code 2, a clear
# message, no output).
# usage: command_cases.sh --list
#        command_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# Defaults: the folder runs/resistive with every file, the table on stdout.
case_default_run() {
  "$quorvane" simulate > table.txt 2> errors.txt || fail "default run exited with $?: $(cat errors.txt)"
  for file in waveforms.csv envelope.csv metrics.json voltage.png carrier.png spectrum.png envelope.png; do
    [ -s "runs/resistive/$file" ] || fail "default run wrote no runs/resistive/$file"
  done
  grep -q "THD up to the 50th" table.txt || fail "no metrics table printed"
  grep -q "IEEE 519 limit 8 %" table.txt || fail "no IEEE 519 limit beside the THD"
  # 2 full-rate cycles (40000 rows) and one row in 50 of the 460000 steps before them.
  local rows=$(($(wc -l < runs/resistive/waveforms.csv) - 1))
  [ "$rows" -eq $((40000 + 460000 / 50)) ] || fail "waveforms.csv has $rows rows"
  head -1 runs/resistive/waveforms.csv | grep -q "^t,vref,vo,il,i_load,vbridge,vdc,pwm1,pwm2,uk,rd,umi_1k,ek,muestra,contador,calculo_u$" \
    || fail "waveforms.csv header: $(head -1 runs/resistive/waveforms.csv)"
  local metrics=runs/resistive/metrics.json number='^[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?$'
  [[ "$(json_get $metrics thd_percent up_to_40)" =~ $number ]] || fail "metrics.json has no THD up to the 40th"
  local listed='import json, sys; print([h["h"] for h in json.load(open(sys.argv[1]))["harmonics"]] == list(range(2, 51)))'
  [ "$(/usr/bin/python3 -c "$listed" $metrics)" = True ] || fail "metrics.json does not list harmonics 2 to 50"
  [[ "$(json_get $metrics power load_power_factor)" =~ $number ]] || fail "metrics.json has no load power factor"
  [[ "$(json_get $metrics harmonic_limits harmonics 0 within_iec61000_2_2)" =~ ^(true|false)$ ]] ||
    fail "metrics.json has no IEC 61000-2-2 check"
  grep -q "output power" table.txt || fail "no output power in the table"
  # columns.json: one entry per column of waveforms.csv, in its order.
  local names
  names=$(/usr/bin/python3 -c 'import json, sys; print(",".join(c["name"] for c in json.load(open(sys.argv[1]))["columns"]))' \
    runs/resistive/columns.json) || true
  [ "$names" = "$(head -1 runs/resistive/waveforms.csv)" ] || fail "columns.json names $names"
  [ ! -e runs/resistive/load_step.csv ] || fail "a run without a load step wrote load_step.csv"
}

# A load step: its deviation in load_step.csv, its class in metrics.json and the table.
case_load_step_run() {
  "$quorvane" simulate --no-plots --load open --step-time 0.2 > table.txt 2> errors.txt ||
    fail "step run exited with $?: $(cat errors.txt)"
  head -1 runs/open-to-resistive/load_step.csv | grep -q "^t_after_step_s,deviation_percent,class1_upper_percent," ||
    fail "load_step.csv header: $(head -1 runs/open-to-resistive/load_step.csv)"
  # 0.3 s after the step in 0.1 ms periods.
  [ "$(($(wc -l < runs/open-to-resistive/load_step.csv) - 1))" -eq 3000 ] || fail "load_step.csv rows"
  [ "$(json_get runs/open-to-resistive/metrics.json load_step dynamic_class)" = 1 ] || fail "the step is not class 1"
  grep -q "load step, IEC 62040-3 *class 1" table.txt || fail "no load-step class in the table"
}

# A second run replaces the folder of the first whole.
case_repeated_run_replaces_folder() {
  "$quorvane" simulate --quiet --duration 0.3 || fail "first run exited with $?"
  [ -s runs/resistive/voltage.png ] || fail "the first run wrote no plot"
  "$quorvane" simulate --quiet --no-plots --duration 0.3 || fail "repeated run exited with $?"
  [ ! -e runs/resistive/voltage.png ] || fail "the repeated run left the earlier run's plots"
  ls -a runs | grep -q partial && fail "a temporary folder was left behind"
  return 0
}

# Bad input: exit code 2, the message, and no folder.
# The folder is "rejected" unless $out names another.
check_rejected() {
  local expected=$1; shift
  local status=0 folder=${out:-rejected}
  "$quorvane" simulate --no-plots -o "$folder" "$@" > out.txt 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "simulate $* exited with $status, not 2"
  grep -qF -- "$expected" err.txt || fail "simulate $*: no \"$expected\" in: $(cat err.txt)"
  [ -n "${out:-}" ] || [ ! -e rejected ] || fail "simulate $* left the folder rejected"
  ls -a | grep -q partial && fail "simulate $* left a temporary folder"
  return 0
}
# One refusal of each kind as a process sees it (exit code 2, the message, no
# folder): CLI11's own check, the run's settings, the engine's check of the
# stage. Every refused value is in rejected_options_test.cpp, in process.
# case | expected message | arguments (split into words)
rejected=(
  "rejects_zero_L|filter inductance L must be a positive number of henries, got 0|--L 0"
  "rejects_unknown_load|--load: weird not in {|--load weird"
  "rejects_run_shorter_than_window|at least the 10-cycle analysis window|--duration 0.1"
)
rejected=(
  "rejects_zero_L|filter inductance L must be a positive number of henries, got 0|--L 0"
  "rejects_negative_L|filter inductance L must be a positive number of henries, got -0.001|--L -1e-3"
  "rejects_zero_C|filter capacitance C must be a positive number of farads|--C 0"
  "rejects_negative_load_R|the load's resistance R must be a positive number of ohms|--load-R -48.4"
  "rejects_zero_load_L|the load's inductance L|--load rl --load-L 0"
  "rejects_zero_dt|--dt must be a positive number of seconds|--dt 0"
  "rejects_negative_duration|--duration must be a positive number of seconds|--duration -1"
  "rejects_unknown_load|--load: weird not in {|--load weird"
  "rejects_unknown_engine|--engine: none not in {|--engine none"
  "rejects_step_after_run|load step time must lie inside the run|--step-time 0.7"
  "rejects_step_at_start|load step time must lie inside the run|--step-time 0"
  "rejects_step_far_beyond_run|load step time must lie inside the run|--step-time 1e300"
  "rejects_run_shorter_than_window|at least the 10-cycle analysis window|--duration 0.1"
  "rejects_zero_vdc|--vdc must be a positive number of volts|--vdc 0"
)
case_rejects_missing_library() { check_rejected "cannot load the controller library" --library "$scratch/no-such-library.so"; }
case_rejects_folder_under_a_file() {
  touch a-file
  out=a-file/run check_rejected "cannot create the folder a-file"
}
case_rejects_folder_of_other_files() {
  mkdir -p taken && touch taken/notes.txt
  out=taken check_rejected "exists and holds notes.txt"
  [ "$(ls -A taken)" = notes.txt ] || fail "a folder of other files was touched: $(ls -A taken)"
}

# The response: measured against predicted, with the plot.
case_response_run() {
  "$quorvane" response --points 6 -o response > response.txt 2>&1 || fail "response exited with $?: $(cat response.txt)"
  for file in response.csv predicted.csv response.json bode.png; do
    [ -s "response/$file" ] || fail "response wrote no $file"
  done
  grep -q "resonant peaks \[Hz\]: 50.0000 150.0000 250.0000 350.0000 450.0000 550.0000" response.txt \
    || fail "response peaks: $(cat response.txt)"
}
case_response_rejects_reversed_range() {
  local status=0
  "$quorvane" response --from 100 --to 50 -o r2 2> err.txt || status=$?
  [ "$status" -eq 2 ] && [ ! -e r2 ] || fail "response with --from above --to exited with $status"
}
case_help_lists_library() {
  for command in simulate response; do
    "$quorvane" "$command" --help > help.txt || fail "$command --help exited with $?"
    grep -q -- "--library" help.txt || fail "$command --help lists no --library"
  done
}

case_tables=(rejected)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
# A table's case: the entry's fields after its name.
table_case() {
  local expected=${1-} arguments=${2-}
  # shellcheck disable=SC2086  # the arguments split into words
  check_rejected "$expected" $arguments
}
dispatch_case table_case
