#!/usr/bin/env bash
# The verdicts of `quorvane simulate` and `quorvane response` end to end: runs
# that regulate pass (exit 0), runs that finish but fail a check exit 1 with
# their results written and the reason, runs that cannot be done exit 2 and
# write nothing.
# usage: verdict_cases.sh SCRATCH_DIR QUORVANE SOURCE_DIR
set -euo pipefail
scratch=$1
quorvane=$2
source_dir=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expected exit | text expected on stdout or stderr | arguments
cases=(
  "0|verdict: pass|"
  "0|verdict: pass|--load nonlinear"
  "0|verdict: pass|--load rl"
  "0|verdict: pass|--load open"
  "0|verdict: pass|--load open --step-time 0.2"
  "0|verdict: pass, not settled|--load resistive --step-time 0.3 --step-to nonlinear"
  "0|verdict: pass|--full-rate-cycles 1e17 --decimation 1000000"
  "1|beyond twice the DC link (800 V)|--L 2e-3 --C 40e-6"
  "1|the regulator does not settle: 0.500 s after start-up|--L 1.8e-3 --C 30e-6"
  "1|the fundamental does not track the reference: 6.13 V peak|--fsw 20000"
  "1|the resonant sections are detuned: fsw 20000 Hz|--fsw 20000"
  "1|the output grows|--L 2e-3 --C 40e-6 --duration 0.12 --window-cycles 3"
  "2|circuit coefficients beyond the range of numbers|--L 1e-320"
  "2|--vref-peak: 1 required FLOAT missing|--vref-peak="
  "2|--vdc plus --vdc-ripple must be a finite number|--vdc 1.7e308 --vdc-ripple 1.5e308"
)
index=0
for entry in "${cases[@]}"; do
  IFS='|' read -r expected text arguments <<< "$entry"
  index=$((index + 1))
  folder=run$index
  status=0
  # shellcheck disable=SC2086  # the arguments split into words
  "$quorvane" simulate --no-plots -o "$folder" $arguments > out.txt 2> err.txt || status=$?
  [ "$status" -eq "$expected" ] || fail "simulate $arguments exited with $status, not $expected: $(cat err.txt)"
  grep -qF -- "$text" out.txt err.txt || fail "simulate $arguments: no \"$text\" in: $(cat out.txt err.txt)"
  case $expected in
    0) grep -q '"result": "pass"' "$folder/metrics.json" || fail "simulate $arguments: metrics.json does not pass" ;;
    1) grep -q '"result": "fail"' "$folder/metrics.json" || fail "simulate $arguments: metrics.json does not fail"
       grep -q "the run failed its checks (results in $folder)" err.txt || fail "simulate $arguments: no failure message" ;;
    2) [ ! -e "$folder" ] || fail "simulate $arguments left $folder" ;;
  esac
done
# An empty value is refused for every command, as a separate word too.
for command in "simulate --vref-peak" "simulate --library" "response --to" "replay --dt"; do
  status=0
  # shellcheck disable=SC2086
  $quorvane $command "" > /dev/null 2> err.txt || status=$?
  [ "$status" -eq 2 ] && grep -q "an empty value is not allowed" err.txt || fail "$command '' exited with $status"
done

# What a run records about itself.
grep -q '"version": "[0-9]*\.[0-9]*\.[0-9]*"' run1/metrics.json || fail "metrics.json records no version"
grep -q '"source_revision": "\(unknown\|[0-9a-f]\{40\}\(-modified\)\?\)"' run1/metrics.json \
  || fail "metrics.json records no source revision: $(grep source_revision run1/metrics.json)"

# response: a measurement that is not a number, or a range with no frequency, is an error.
for arguments in "--amplitude 1e308 --to 20 --points 2" "--from 0.1 --to 0.4" "--window inf" "--settle nan"; do
  status=0
  # shellcheck disable=SC2086
  "$quorvane" response --no-plots -o response $arguments > /dev/null 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "response $arguments exited with $status, not 2"
  grep -q "error: " err.txt || fail "response $arguments: no error message"
  [ ! -e response ] || fail "response $arguments left its folder"
done

# A netlist run: the built-in load options are refused, the netlist is recorded.
if "$quorvane" simulate --help | grep -q ngspice; then
  netlist=$source_dir/workbench/ngspice/netlists/user_netlist_example.cir
  status=0
  "$quorvane" simulate --engine ngspice --netlist "$netlist" --load nonlinear 2> err.txt || status=$?
  [ "$status" -eq 2 ] && grep -q "\-\-load nonlinear cannot apply to a netlist run" err.txt \
    || fail "--netlist with --load exited with $status: $(cat err.txt)"
  [ ! -e runs ] || fail "--netlist with --load wrote runs/"
  status=0
  "$quorvane" simulate --engine ngspice --netlist "$netlist" --duration 0.1 --window-cycles 2 --no-plots \
    --quiet || status=$?
  [ "$status" -eq 0 ] || fail "a netlist run exited with $status"
  record=runs/netlist-user_netlist_example/metrics.json
  grep -q "\"sha256\": \"$(sha256sum "$netlist" | cut -d' ' -f1)\"" "$record" || fail "$record: no SHA-256 of the netlist"
  grep -q '"load": null' "$record" || fail "$record records a built-in load"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "all cases passed"
