#!/usr/bin/env bash
# --waveforms npy, end to end: the rows of waveforms.npy are those of
# waveforms.csv bit for bit (the CSV text is the shortest decimal that reads
# back as the same double), columns.json names the file that holds them, an
# unknown format is refused, a run ended midway leaves no .npy file, and a
# sweep's kept runs take the format from the plan.
# usage: npy_cases.sh --list
#        npy_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | quorvane's arguments (exit 2, the message names the value, nothing written)
refused=(
  "unknown_format|simulate --no-plots --waveforms hdf5"
  "empty_format|simulate --no-plots --waveforms="
  "upper_case_format|simulate --no-plots --waveforms NPY"
)

check_refused() {
  local arguments=$1
  # shellcheck disable=SC2086  # the arguments split into words
  run $arguments -o out
  [ "$rc" = 2 ] || fail "exit $rc, not 2: $out $err"
  [[ "$err" == *"--waveforms"* ]] || fail "the message does not name --waveforms: $err"
  [ ! -e out ] || fail "an output was left: $(ls -A out)"
  [ -z "$(find . -name '*.npy')" ] || fail "a .npy file was left: $(find . -name '*.npy')"
}

# A folder with waveforms.npy drawn again by the plot script alone: the figures the tool drew.
case_npy_folder_plotted_again() {
  local plots figures="voltage.png spectrum.png envelope.png carrier.png"
  plots=$(dirname "$quorvane")/plots
  run simulate --duration 0.3 --window-cycles 4 --waveforms npy -o run
  [ "$rc" = 0 ] || fail "exit $rc: $err"
  (cd run && sha256sum $figures) >from_tool.txt || fail "the run drew no figures: $(ls -A run)"
  (cd run && rm -f $figures .plot-*.npy)
  /usr/bin/python3 "$plots/plot_run.py" run 2>plot_err.txt || fail "plot_run.py on the folder: $(cat plot_err.txt)"
  (cd run && sha256sum $figures) | diff from_tool.txt - >/dev/null || fail "the figures from waveforms.npy differ from the tool's"
}

# The default run, once as CSV and once as NumPy: the same rows, the same other files.
case_npy_rows_equal_csv_rows() {
  run simulate --no-plots -o csv
  [ "$rc" = 0 ] || fail "csv run exit $rc: $err"
  run simulate --no-plots --waveforms npy -o npy
  [ "$rc" = 0 ] || fail "npy run exit $rc: $err"
  [ -f npy/waveforms.npy ] && [ ! -e npy/waveforms.csv ] || fail "npy run wrote: $(ls -A npy)"
  [ ! -e csv/waveforms.npy ] || fail "the default run wrote waveforms.npy"
  [ "$(json_get csv/columns.json file)" = waveforms.csv ] || fail "csv columns.json: $(json_get csv/columns.json file)"
  [ "$(json_get npy/columns.json file)" = waveforms.npy ] || fail "npy columns.json: $(json_get npy/columns.json file)"
  cmp -s csv/envelope.csv npy/envelope.csv || fail "envelope.csv differs between the formats"
  /usr/bin/python3 - <<'CHECK' || fail "the rows differ"
import csv, json, sys
import numpy as np
with open("csv/waveforms.csv", newline="") as file:
    reader = csv.reader(file)
    header = next(reader)
    rows = [[float(value) for value in row] for row in reader]
text = np.array(rows, dtype=np.float64)
array = np.load("npy/waveforms.npy", mmap_mode="r")
names = [column["name"] for column in json.load(open("npy/columns.json"))["columns"]]
problems = []
if list(array.dtype.names) != header or names != header:
    problems.append(f"columns: npy {array.dtype.names}, csv {header}, columns.json {names}")
if any(array.dtype[n] != np.dtype("<f8") for n in array.dtype.names):
    problems.append(f"not float64: {array.dtype}")
if array.shape != (len(rows),) or len(rows) < 1000:
    problems.append(f"shape {array.shape}, csv rows {len(rows)}")
else:
    for i, n in enumerate(header):
        if np.ascontiguousarray(array[n]).tobytes() != np.ascontiguousarray(text[:, i]).tobytes():
            bad = np.flatnonzero(array[n] != text[:, i])
            problems.append(f"{n}: {bad.size} values differ, first at row {bad[:1]}")
if problems:
    sys.exit("\n".join(problems))
CHECK
}

# A run ended by a signal while waveforms.npy grows leaves no .npy file and no folder.
case_run_ended_midway_leaves_no_npy() {
  local pid status=0 grown=""
  "$quorvane" simulate --no-plots -q --waveforms npy --duration 30 --full-rate-cycles 1500 -o out \
    >out.txt 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 200); do
    grown=$(find . -name waveforms.npy -size +1M)
    [ -z "$grown" ] || break
    sleep 0.05
  done
  [ -n "$grown" ] || { kill -TERM "$pid" 2>/dev/null; fail "waveforms.npy never grew: $(cat out.txt)"; }
  kill -TERM "$pid"
  wait "$pid" || status=$?
  [ "$status" -ne 0 ] || fail "the run ended by SIGTERM exited 0"
  [ ! -e out ] || fail "a folder was left: $(ls -A out)"
  [ -z "$(find . -name '*.npy')" ] || fail "a .npy file was left: $(find . -name '*.npy')"
}

# A plan's waveforms key reaches the runs a sweep keeps; a bad one is refused before any run.
case_sweep_kept_run_as_npy() {
  cat >plan.toml <<'PLAN'
[base]
duration = 0.1
window-cycles = 3
waveforms = "npy"

[axes]
L = [1e-3, 4e-3]
PLAN
  run sweep plan.toml -q --no-plots --keep-worst 1 -j 1 -o out
  [ "$rc" -le 1 ] || fail "exit $rc: $err"
  local kept
  kept=$(find out/runs -name waveforms.npy)
  [ -n "$kept" ] || fail "no waveforms.npy kept: $(find out)"
  [ -z "$(find out/runs -name waveforms.csv)" ] || fail "a kept run wrote waveforms.csv"
  [ "$(json_get "$(dirname "$kept")/columns.json" file)" = waveforms.npy ] || fail "columns.json names another file"
  /usr/bin/python3 -c 'import numpy, sys; a = numpy.load(sys.argv[1]); sys.exit(0 if a.size > 100 and "vo" in a.dtype.names else f"{a.shape} {a.dtype}")' \
    "$kept" || fail "the kept waveforms.npy does not load"
  sed -i 's/"npy"/"parquet"/' plan.toml
  run sweep plan.toml -q --no-plots -j 1 -o bad
  [ "$rc" = 2 ] || fail "a plan with waveforms = parquet: exit $rc"
  [ ! -e bad ] || fail "a refused plan left: $(ls -A bad)"
}

case_tables=(refused)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3

# A table's case: the entry's fields after its name.
table_case() {
  local arguments=${1-}
  check_refused "$arguments"
}
dispatch_case table_case
