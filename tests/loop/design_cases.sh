#!/usr/bin/env bash
# `quorvane loop`, `quorvane stability` and `--tuning` end to end, one case
# per run: the results and their marks, the map checked by closed-loop runs,
# and the table of bad inputs (exit code 2, a clear message, no output).
# usage: design_cases.sh --list
#        design_cases.sh CASE SCRATCH_DIR QUORVANE FIXTURES
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
json() { /usr/bin/python3 -c "import json, sys; print(eval(sys.argv[2], {'j': json.load(open(sys.argv[1]))}))" "$@"; }

# The default stage: every file, the margins, the library as the controller.
case_loop_default_stage() {
  "$quorvane" loop --points 3 -o loop > out.txt 2> err.txt || fail "loop exited with $?: $(cat err.txt)"
  for file in loop.csv predicted.csv loop.json loop_gain.png closed_loop.png output_impedance.png; do
    [ -s "loop/$file" ] || fail "loop wrote no $file"
  done
  [ "$(json loop/loop.json "j['controller']['kind']")" = library ] || fail "loop.json does not name the library"
  [ "$(json loop/loop.json "j['model']['stable']")" = True ] || fail "the default stage is not stable"
  grep -q "phase margin .* deg at .* Hz; gain margin" out.txt || fail "no margins printed: $(cat out.txt)"
  [ "$(($(wc -l < loop/loop.csv) - 1))" -eq 3 ] || fail "loop.csv does not hold 3 frequencies"
}

# An unstable stage: the prediction is written, nothing is measured, exit code 1.
case_loop_unstable_stage_fails() {
  local status=0
  "$quorvane" loop --L 2.4e-3 --C 40e-6 --no-plots -o loop > out.txt 2> err.txt || status=$?
  [ "$status" -eq 1 ] || fail "an unstable stage exited with $status, not 1"
  grep -q "the loop is unstable" err.txt || fail "no reason given: $(cat err.txt)"
  [ "$(json loop/loop.json "j['model']['stable']")" = False ] || fail "loop.json calls it stable"
  [ -s loop/predicted.csv ] && [ ! -e loop/loop.csv ] || fail "an unstable loop was measured, or not predicted"
}

# The map's boundary, checked by closed-loop runs on both sides under each of the three loads; all agree.
case_stability_checks_agree_with_runs() {
  "$quorvane" stability --x-points 11 --y-points 5 --checks 2 --no-plots -o map > out.txt 2> err.txt \
    || fail "stability exited with $?: $(cat err.txt)"
  [ "$(($(wc -l < map/stability.csv) - 1))" -eq 55 ] || fail "stability.csv does not hold 11 x 5 points"
  [ "$(json map/stability.json "len(j['checks']['runs'])")" -eq 12 ] || fail "not 4 closed-loop checks per load"
  [ "$(json map/stability.json "sorted({r['model_stable'] for r in j['checks']['runs']})")" = "[False, True]" ] \
    || fail "the checks do not lie on both sides of the boundary"
  [ "$(json map/stability.json "all(r['agrees'] for r in j['checks']['runs'])")" = True ] \
    || fail "a closed-loop run disagrees with the model: $(cat out.txt)"
}

# The library's own parameters as a tuning file: the same bits as the library, marked not the library.
case_simulate_tuning_is_marked_and_exact() {
  "$quorvane" simulate -q --no-plots --duration 0.3 -o library || fail "library run exited with $?"
  "$quorvane" simulate --no-plots --duration 0.3 --tuning "$fixtures/library_tuning.json" -o tuned > table.txt \
    || fail "tuned run exited with $?"
  cmp -s library/waveforms.csv tuned/waveforms.csv || fail "the library's tuning does not give the library's waveforms"
  grep -q "(not the library)" table.txt || fail "the table is not marked: $(head -3 table.txt)"
  [ "$(json tuned/metrics.json "j['run']['controller']['not_the_library']")" = True ] || fail "metrics.json not marked"
  [ "$(json library/metrics.json "j['run']['controller']['not_the_library']")" = False ] \
    || fail "the library's run is marked as a tuning"
}

case_response_tuning_is_marked() {
  "$quorvane" response -q --no-plots --points 2 --tuning "$fixtures/library_tuning.json" -o r \
    || fail "response exited with $?"
  [ "$(json r/response.json "j['controller']['not_the_library']")" = True ] || fail "response.json not marked"
  [ "$(json r/response.json "j['largest_difference']['gain_dB'] < 1e-6")" = True ] || fail "measured and predicted differ"
}

# Bad input: exit code 2, the message, and no folder.
check_rejected() {
  local expected=$1 command=$2; shift 2
  local status=0
  "$quorvane" "$command" --no-plots -o rejected "$@" > out.txt 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "$command $* exited with $status, not 2"
  grep -qF -- "$expected" err.txt || fail "$command $*: no \"$expected\" in: $(cat err.txt)"
  [ ! -e rejected ] || fail "$command $* left the folder rejected"
  ls -a | grep -q partial && fail "$command $* left a temporary folder"
  return 0
}
# case | expected message | command and arguments (split into words); FIXTURES stands for the fixtures' folder
rejected=(
  "loop_rejects_the_diode_bridge|--load: nonlinear not in|loop --load nonlinear"
  "loop_rejects_beyond_half_the_control_rate|--to must lie below half the control rate (5000 Hz)|loop --to 6000"
  "loop_rejects_zero_C|filter capacitance C must be a positive number of farads|loop --C 0"
  "loop_rejects_a_fractional_window|--window must be a whole number of seconds|loop --window 1.5"
  "stability_rejects_unknown_parameter|unknown stage parameter \"Q\"|stability --x Q"
  "stability_needs_a_range|--y-from and --y-to are needed for load-R|stability --y load-R"
  "stability_rejects_one_parameter_twice|two different parameters|stability --y L --y-from 1e-3 --y-to 2e-3"
  "simulate_rejects_a_missing_tuning|tuning file /nonexistent.json: cannot be read|simulate --tuning /nonexistent.json"
  "simulate_rejects_tuning_with_library|drop --library|simulate --tuning FIXTURES/library_tuning.json --library x.so"
  "simulate_rejects_a_device_as_tuning|tuning file /dev/zero: cannot be read (not a regular file)|simulate --tuning /dev/zero"
  "response_rejects_a_bad_tuning|tuning file FIXTURES/design_cases.sh: is not valid JSON|response --tuning FIXTURES/design_cases.sh"
)

case_tables=(rejected)
start_case 4 4 "CASE SCRATCH_DIR QUORVANE FIXTURES" "$@"
quorvane=$3 fixtures=$4
# A table's case: the entry's fields after its name.
table_case() {
  local expected=${1-} arguments=${2-}
  # shellcheck disable=SC2086  # the arguments split into words
  check_rejected "${expected//FIXTURES/$fixtures}" ${arguments//FIXTURES/$fixtures}
}
dispatch_case table_case
