#!/usr/bin/env bash
# The run plots end to end: the figures from the binary data equal those from
# the CSV files, a failing plot script is reported and leaves no debris, and a
# run ended by a signal takes its plot script with it.
# usage: plot_cases.sh --list
#        plot_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' binary_and_csv_draw_the_same failing_script_is_reported script_ends_with_the_run
  exit 0
fi
name=$1 scratch=$2 quorvane=$3
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
figures="voltage.png carrier.png spectrum.png envelope.png"
# Nothing but the run's files: no plot data, no unfinished figure.
no_debris() {
  local left
  left=$(ls -A "$1" | grep -E '^\.plot-|\.partial$' || true)
  [ -z "$left" ] || fail "$name: left in $1: $left"
}

case $name in
  binary_and_csv_draw_the_same)
    # A load step, so the envelope figure has its marks. Decimation 37 keeps grid point 259 999,
    # adjacent to the full-rate rows from 260 000: the window starts one row early. The 47 028
    # rows are within the overview's cap, so both ways draw every row.
    "$quorvane" simulate -q --duration 0.3 --step-time 0.2 --step-to rl --decimation 37 -o run
    no_debris run
    for f in $figures; do [ -s "run/$f" ] || fail "no $f"; done
    (cd run && sha256sum $figures) > from_binary.txt
    (cd run && rm $figures)
    # The script alone on a finished folder reads the CSV files.
    /usr/bin/python3 "$(dirname "$quorvane")/plots/plot_run.py" run || fail "plot_run.py on the folder exited with $?"
    (cd run && sha256sum $figures) | diff from_binary.txt - || fail "the figures from the CSV files differ from the tool's"
    ;;
  failing_script_is_reported)
    printf '#!/bin/sh\nread line\necho "drawing failed" >&2\nexit 1\n' > failing-python && chmod +x failing-python
    status=0
    "$quorvane" simulate -q --duration 0.05 --window-cycles 2 --python ./failing-python -o run 2> err.txt || status=$?
    [ "$status" -eq 0 ] || fail "exit $status with a failing plot script (the results are complete)"
    grep -q "plotting failed" err.txt || fail "no message: $(cat err.txt)"
    [ -s run/waveforms.csv ] && [ -s run/metrics.json ] || fail "the results are incomplete: $(ls -A run)"
    ls run/*.png > /dev/null 2>&1 && fail "a figure was left: $(ls run)"
    no_debris run
    ;;
  script_ends_with_the_run)
    # A plot script that records its process and would run for a minute.
    printf '#!/bin/sh\necho $$ > "%s/script.pid"\nexec sleep 60\n' "$scratch" > slow-python && chmod +x slow-python
    "$quorvane" simulate -q --duration 60 --python ./slow-python -o stopped 2> err.txt &
    pid=$!
    for _ in $(seq 100); do [ -s script.pid ] && break; sleep 0.05; done
    [ -s script.pid ] || fail "the plot script did not start with the run"
    sleep 0.2
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 143 ] || fail "exit $status after SIGTERM, not 143: $(cat err.txt)"
    if [ -s script.pid ] && kill -0 "$(cat script.pid)" 2> /dev/null; then
      fail "the plot script outlived the run"
      kill "$(cat script.pid)"
    fi
    [ ! -e stopped ] || fail "the folder stopped was left"
    ls -A | grep -q partial && fail "a temporary folder was left: $(ls -A)"
    ;;
esac
exit $((failures > 0))
