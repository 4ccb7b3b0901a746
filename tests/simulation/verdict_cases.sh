#!/usr/bin/env bash
# The verdicts of `quorvane simulate` and `quorvane response` end to end, one
# case per run: runs that regulate pass (exit 0), runs that finish but fail a
# check exit 1 with their results written and the reason, runs that cannot be
# done exit 2 and write nothing.
# usage: verdict_cases.sh --list
#        verdict_cases.sh CASE SCRATCH_DIR QUORVANE SOURCE_DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | expected exit | text expected on stdout or stderr | simulate's arguments
runs=(
  "pass_default|0|verdict: pass|"
  "pass_nonlinear_load|0|verdict: pass|--load nonlinear"
  "pass_rl_load|0|verdict: pass|--load rl"
  "pass_open_load|0|verdict: pass|--load open"
  "pass_step_from_open|0|verdict: pass|--load open --step-time 0.2"
  "pass_not_settled_after_step|0|verdict: pass, not settled|--load resistive --step-time 0.3 --step-to nonlinear"
  "pass_huge_full_rate_cycles|0|verdict: pass|--full-rate-cycles 1e17 --decimation 1000000"
  "fail_beyond_dc_link|1|beyond twice the DC link (800 V)|--L 2e-3 --C 40e-6"
  "fail_not_settled|1|the regulator does not settle: 1.500 s after start-up|--L 1.8e-3 --C 30e-6 --duration 1.5"
  "fail_fundamental_off_reference|1|the fundamental does not track the reference: 6.13 V peak|--fsw 20000"
  "fail_sections_detuned|1|the resonant sections are detuned: fsw 20000 Hz|--fsw 20000"
  "fail_output_grows|1|the output grows|--L 2e-3 --C 40e-6 --duration 0.12 --window-cycles 3"
  "error_coefficients_out_of_range|2|circuit coefficients beyond the range of numbers|--L 1e-320"
  "error_value_missing|2|--vref-peak: 1 required FLOAT missing|--vref-peak="
  "error_vdc_overflow|2|--vdc plus --vdc-ripple must be a finite number|--vdc 1.7e308 --vdc-ripple 1.5e308"
)
check_run() {
  local expected=$1 text=$2 arguments=$3 folder=run status=0
  # shellcheck disable=SC2086  # the arguments split into words
  "$quorvane" simulate --no-plots -o "$folder" $arguments > out.txt 2> err.txt || status=$?
  [ "$status" -eq "$expected" ] || fail "simulate $arguments exited with $status, not $expected: $(cat err.txt)"
  grep -qF -- "$text" out.txt err.txt || fail "simulate $arguments: no \"$text\" in: $(cat out.txt err.txt)"
  case $expected in
    0) [ "$(json_get "$folder/metrics.json" verdict result)" = pass ] || fail "simulate $arguments: metrics.json does not pass" ;;
    1) [ "$(json_get "$folder/metrics.json" verdict result)" = fail ] || fail "simulate $arguments: metrics.json does not fail"
       grep -q "the run failed its checks (results in $folder)" err.txt || fail "simulate $arguments: no failure message" ;;
    2) [ ! -e "$folder" ] || fail "simulate $arguments left $folder" ;;
  esac
}

# An empty value is refused for every command, as a separate word too.
case_empty_values_refused() {
  for command in "simulate --vref-peak" "simulate --library" "response --to" "replay --dt"; do
    local status=0
    # shellcheck disable=SC2086
    $quorvane $command "" > /dev/null 2> err.txt || status=$?
    [ "$status" -eq 2 ] && grep -q "an empty value is not allowed" err.txt || fail "$command '' exited with $status"
  done
}

# What a run records about itself.
case_run_records_version_and_revision() {
  "$quorvane" simulate --no-plots --quiet --duration 0.3 -o run || fail "the run exited with $?"
  local version revision
  version=$(json_get run/metrics.json tool version) || true
  [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "metrics.json records no version: $version"
  revision=$(json_get run/metrics.json tool source_revision) || true
  [[ "$revision" =~ ^(unknown|[0-9a-f]{40}(-modified)?)$ ]] || fail "metrics.json records no source revision: $revision"
}

# response: a measurement that is not a number, or a range with no frequency, is an error.
# case | response's arguments
responses=(
  "response_error_amplitude_overflow|--amplitude 1e308 --to 20 --points 2"
  "response_error_no_frequency_in_range|--from 0.1 --to 0.4"
  "response_error_infinite_window|--window inf"
  "response_error_nan_settle|--settle nan"
)
check_response_error() {
  local arguments=$1 status=0
  # shellcheck disable=SC2086
  "$quorvane" response --no-plots -o response $arguments > /dev/null 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "response $arguments exited with $status, not 2"
  grep -q "error: " err.txt || fail "response $arguments: no error message"
  [ ! -e response ] || fail "response $arguments left its folder"
}

# A netlist run (ngspice builds): the built-in load options are refused, the netlist is recorded.
case_netlist_refuses_load_options() {
  local status=0
  "$quorvane" simulate --engine ngspice --netlist "$netlist" --load nonlinear 2> err.txt || status=$?
  [ "$status" -eq 2 ] && grep -q "\-\-load nonlinear cannot apply to a netlist run" err.txt \
    || fail "--netlist with --load exited with $status: $(cat err.txt)"
  [ ! -e runs ] || fail "--netlist with --load wrote runs/"
}
case_netlist_run_records_netlist() {
  local status=0
  "$quorvane" simulate --engine ngspice --netlist "$netlist" --duration 0.1 --window-cycles 2 --no-plots \
    --quiet || status=$?
  [ "$status" -eq 0 ] || fail "a netlist run exited with $status"
  local record=runs/netlist-user_netlist_example/metrics.json
  grep -q "\"sha256\": \"$(sha256sum "$netlist" | cut -d' ' -f1)\"" "$record" || fail "$record: no SHA-256 of the netlist"
  grep -q '"load": null' "$record" || fail "$record records a built-in load"
}

case_tables=(runs responses)
start_case 4 4 "CASE SCRATCH_DIR QUORVANE SOURCE_DIR" "$@"
quorvane=$3 source_dir=$4
netlist=$source_dir/workbench/ngspice/netlists/user_netlist_example.cir
run_entry=$(table_entry runs) response_entry=$(table_entry responses)
if [ -n "$run_entry" ]; then
  IFS='|' read -r _ expected text arguments <<< "$run_entry"
  check_run "$expected" "$text" "$arguments"
elif [ -n "$response_entry" ]; then
  check_response_error "${response_entry#*|}"
else
  "case_$name"
fi
end_case
