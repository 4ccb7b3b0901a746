#!/usr/bin/env bash
# Results that say what they mean, end to end, one case per run: values that
# cannot run are refused, a tuning file is one JSON object and nothing else,
# a verdict's text states what it compared, a figure that could not be
# measured is never printed as a number, --no-plots draws nothing, a loop
# measures only inside its range, and Ctrl-C ends a plot script quietly.
# usage: result_cases.sh --list
#        result_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

short="--no-plots --duration 0.3 --window-cycles 2"
loop_short="loop --no-plots --window 1 --settle 0.05"
# case | expected exit | text expected in the output | text that must not appear | quorvane's arguments
runs=(
  "call_timeout_nan|2|--call-timeout: must be a positive, finite number of seconds, got nan||simulate $short --call-timeout nan"
  "call_timeout_infinite|2|--call-timeout: must be a positive, finite number of seconds, got inf||response --no-plots --call-timeout inf"
  "call_timeout_zero|2|--call-timeout: must be a positive, finite number of seconds, got 0||simulate $short --call-timeout 0"
  "tuning_duplicate_key|2|tuning file duplicate.json: names the key \"proportional_gain\" twice in one object||simulate $short --tuning duplicate.json"
  "tuning_garbage_after_nul|2|tuning file after_nul.json: holds a NUL byte at byte||simulate $short --tuning after_nul.json"
  "settling_back_in_band_too_late|1|is back inside the 6.22 V band (5.43 V over the last cycle) only since 0.5952 s|outside the 6.22 V band|simulate --no-plots --duration 0.6 --window-cycles 2 --tuning slow.json"
  "fsw_giving_the_tuned_period|0|verdict: pass|detuned|simulate $short --fsw 9999"
  "thd_without_fundamental|1|THD up to the 50th       not measured (no fundamental in the output)|nan|simulate $short --fsw 1"
  "thd_without_fundamental_fails|1|fails: THD not measured: the output has no fundamental to relate it to|THD not judged|simulate $short --fsw 1"
  "loop_range_without_a_tone|2|--from 4999 to --to 4999.9 Hz holds no frequency to measure||$loop_short --points 2 --from 4999 --to 4999.9"
)

check_run() {
  local expected=$1 text=$2 absent=$3 arguments=$4 status=0
  # shellcheck disable=SC2086  # the arguments split into words
  "$quorvane" $arguments -o out >out.txt 2>&1 </dev/null || status=$?
  [ "$status" -eq "$expected" ] || fail "exit $status, not $expected: $(cat out.txt)"
  grep -qF -- "$text" out.txt || fail "no \"$text\" in: $(cat out.txt)"
  [ -z "$absent" ] || ! grep -qiwF -- "$absent" out.txt || fail "\"$absent\" in: $(cat out.txt)"
  [ "$expected" -ne 2 ] || [ ! -e out ] || fail "an output was left"
}

# The measured frequencies of a range whose rounded ends fall outside it.
case_loop_measures_inside_range() {
  local status=0
  # shellcheck disable=SC2086
  "$quorvane" $loop_short --points 3 --from 20.4 --to 60 -o out >out.txt 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "exit $status: $(cat out.txt)"
  local outside
  outside=$(awk -F, 'NR > 1 && ($1 < 20.4 || $1 > 60) { print $1 }' out/loop.csv)
  [ -z "$outside" ] || fail "measured outside 20.4 .. 60 Hz: $outside"
  [ "$(wc -l <out/loop.csv)" -gt 1 ] || fail "measured nothing"
}

# The folders a sweep keeps are drawn only when plots are drawn.
case_sweep_kept_runs_without_plots() {
  cat >plan.toml <<'PLAN'
[base]
duration = 0.1
window-cycles = 3

[axes]
L = [1e-3, 4e-3]
PLAN
  local status=0
  "$quorvane" sweep plan.toml -q --no-plots --keep-worst 1 -j 1 -o out >out.txt 2>&1 || status=$?
  [ "$status" -le 1 ] || fail "exit $status: $(cat out.txt)"
  [ -n "$(find out/runs -name metrics.json)" ] || fail "no run kept: $(find out)"
  local drawn
  drawn=$(find out -name '*.png')
  [ -z "$drawn" ] || fail "--no-plots drew: $drawn"
}

# Ctrl-C while a plot script imports or draws: it ends by SIGINT, with no traceback.
case_plot_scripts_end_quietly_on_sigint() {
  local plots
  plots=$(dirname "$quorvane")/plots
  # script | the command whose folder it draws (without its plots)
  local scripts=(
    "plot_run|simulate -q --no-plots --duration 0.05 --window-cycles 2"
    "plot_loop|$loop_short --points 2"
    "plot_response|response -q --no-plots --points 2 --window 1 --settle 0"
    "plot_stability|stability --no-plots --x-points 5 --y-points 3 --checks 2"
  )
  for entry in "${scripts[@]}"; do
    local script=${entry%%|*} status=0 pid
    # shellcheck disable=SC2086
    "$quorvane" ${entry#*|} -o "$script" >out.txt 2>&1 || fail "$script: its folder: $(cat out.txt)"
    set -m  # a background job that takes SIGINT
    /usr/bin/python3 "$plots/$script.py" "$script" </dev/null >out.txt 2>err.txt &
    pid=$!
    set +m
    sleep 0.25
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" || status=$?
    ! grep -q "Traceback" err.txt || fail "$script printed a traceback: $(cat err.txt)"
    [ "$status" -eq 130 ] || [ "$status" -eq 0 ] || fail "$script exited with $status: $(cat err.txt)"
  done
}

# A stand-in for Python that, told to draw, keeps a copy of the plot data it was given.
keeping_python() {
  cat >keep-plot-data <<'SCRIPT'
#!/bin/sh
for argument; do folder=$argument; done
read -r line
[ "$line" = go ] || exit 0
mkdir -p given && cp "$folder"/metrics.json "$folder"/.plot-*.npy given/
SCRIPT
  chmod +x keep-plot-data
}
# Rows of a .plot-*.npy file, and its times' range.
npy_rows() { /usr/bin/python3 -c 'import numpy, sys; t = numpy.load(sys.argv[1])["t"]; print(len(t), t.min(), t.max())' "$1"; }

# Two seconds at full rate: the plots get the stated last rows, not all two million.
case_plot_data_bounded_at_full_rate() {
  keeping_python
  "$quorvane" simulate --duration 2 --full-rate-cycles 100 --python ./keep-plot-data -o out >out.txt 2>&1 \
    || fail "exit $?: $(cat out.txt)"
  grep -qF "plots: voltage.png and spectrum.png draw the last 250000 full-rate rows (0.25 s)" out.txt \
    || fail "the limit is not stated: $(cat out.txt)"
  local rows
  read -r rows _ _ < <(npy_rows given/.plot-window.npy)
  [ "$rows" = 250000 ] || fail "the plots were given $rows rows of the window"
  [ "$(wc -l <out/waveforms.csv)" -gt 2000000 ] || fail "waveforms.csv lost full-rate rows"
}

# --zoom-at before the rows the plots get: carrier.png still gets its rows.
case_plot_zoom_before_plotted_window() {
  keeping_python
  "$quorvane" simulate --duration 1 --full-rate-cycles 50 --zoom-at 0.1 --python ./keep-plot-data -o out \
    >out.txt 2>&1 || fail "exit $?: $(cat out.txt)"
  local rows first last
  read -r rows first last < <(npy_rows given/.plot-zoom.npy)
  # Two carrier periods of 100 rows, one more each side, and the ends (one may fall outside by a last bit).
  if [ "$rows" -lt 404 ] || [ "$rows" -gt 405 ]; then fail "$rows rows around 0.1 s"; fi
  awk -v a="$first" -v b="$last" 'BEGIN { exit !(a > 0.0997 && a < 0.1 && b > 0.1 && b < 0.1003) }' \
    || fail "the rows span $first .. $last s"
  if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
    /usr/bin/python3 "$(dirname "$quorvane")/plots/plot_run.py" given >plot.txt 2>&1 || fail "plot_run: $(cat plot.txt)"
    [ -s given/carrier.png ] || fail "no carrier.png"
  fi
}

case_tables=(runs)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3

# Fixtures: the library's tuning, the same with a key twice or bytes after a
# NUL, and one whose small gains settle only at about 0.6 s.
tuning='{"proportional_gain": -0.2, "control_period_s": 1e-4, "fundamental_Hz": 50, "sections": [
  {"harmonic": 1, "gain": GAIN1}, {"harmonic": 3, "gain": GAIN}, {"harmonic": 5, "gain": GAIN},
  {"harmonic": 7, "gain": GAIN}, {"harmonic": 9, "gain": GAIN}, {"harmonic": 11, "gain": GAIN}]}'
library_tuning=${tuning//GAIN1/400}
library_tuning=${library_tuning//GAIN/20}
echo "${library_tuning/\{\"proportional_gain\"/\{\"proportional_gain\": 9, \"proportional_gain\"}" >duplicate.json
{ echo "$library_tuning"; printf '\0{"garbage'; } >after_nul.json
slow=${tuning//GAIN1/12}
echo "${slow//GAIN/0.6}" >slow.json

# A table's case: the entry's fields after its name.
table_case() {
  local expected=${1-} text=${2-} absent=${3-} arguments=${4-}
  check_run "$expected" "$text" "$absent" "$arguments"
}
dispatch_case table_case
