#!/usr/bin/env bash
# waveform_extremes.npy end to end: a row per decimated row, covering every step before the full-rate
# rows; its largest |vo| and |il| with the full-rate rows' are the whole run's peaks of metrics.json
# (every step's), which the decimated rows' means miss; each mean row lies within its extremes; a
# folder holding the file is a run's, which a second run replaces.
# usage: extremes_cases.sh --list
#        extremes_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | simulate's options (besides -q --no-plots -o run)
runs=(
  "default_run|"
  "load_step_before_the_full_rate_rows|--load open --step-time 0.2 --step-to resistive"
  "npy_rows|--waveforms npy"
  "nonlinear_load|--load nonlinear --decimation 37"
)
case_tables=(runs)

check_run() {
  local options=${1:-}
  # shellcheck disable=SC2086  # the options split into words
  run simulate -q --no-plots $options -o run
  [ "$rc" -le 1 ] || fail "exit $rc: $err"
  [ -f run/waveform_extremes.npy ] || fail "no waveform_extremes.npy: $(ls -A run)"
  [ "$(json_get run/columns.json decimated_extremes file)" = waveform_extremes.npy ] ||
    fail "columns.json does not describe the file"
  /usr/bin/python3 - <<'CHECK' || fail "the extremes do not hold the run's every step"
import json, sys
import numpy as np
metrics = json.load(open("run/metrics.json"))
columns = json.load(open("run/columns.json"))
if columns["file"] == "waveforms.npy":
    rows = np.load("run/waveforms.npy")
else:
    rows = np.genfromtxt("run/waveforms.csv", delimiter=",", names=True)
extremes = np.load("run/waveform_extremes.npy")
dt = metrics["run"]["dt_s"]
problems = []
if list(extremes.dtype.names) != columns["decimated_extremes"]["columns"]:
    problems.append(f"fields {extremes.dtype.names}, columns.json {columns['decimated_extremes']['columns']}")
full_from = metrics["run"]["waveforms"]["full_rate_from_s"]
decimated, full = rows[rows["t"] < full_from - dt / 2], rows[rows["t"] >= full_from - dt / 2]
if len(extremes) != len(decimated):
    problems.append(f"{len(extremes)} rows of extremes, {len(decimated)} decimated rows")
# Every step before the full-rate rows lies in a row.
if extremes["t_first"][0] != 0.0:
    problems.append(f"the first row starts at {extremes['t_first'][0]}")
if abs(extremes["t_last"][-1] - (full["t"][0] - dt)) > 1e-3 * dt:
    problems.append(f"the last row ends at {extremes['t_last'][-1]}, the full-rate rows start at {full['t'][0]}")
gaps = extremes["t_first"][1:] - extremes["t_last"][:-1]
if gaps.max() > 1.5 * dt:
    problems.append(f"a gap of {gaps.max()} s between rows")
n = min(len(extremes), len(decimated))
d, e = decimated[:n], extremes[:n]
if not np.all((e["t_first"] <= d["t"]) & (d["t"] <= e["t_last"])):
    problems.append("a row's time outside its extremes' steps")
for signal in ["vref", "vo", "il", "i_load", "pwm1", "pwm2", "uk"]:
    low, high, value = e[signal + "_min"], e[signal + "_max"], d[signal]
    slack = 1e-12 * np.maximum(1.0, np.abs(value))  # a mean's rounding
    outside = ~((low - slack <= value) & (value <= high + slack))
    if outside.any():
        i = int(np.argmax(outside))
        problems.append(f"{signal} at t = {d['t'][i]}: {value[i]} outside [{low[i]}, {high[i]}]")
# The whole run's peaks, every step's: from the extremes and the full-rate rows, not from the means.
for signal, metric in [("vo", "peak_output_voltage_V"), ("il", "peak_inductor_current_A")]:
    peak = max(e[signal + "_max"].max(), -e[signal + "_min"].min(), np.abs(full[signal]).max())
    want = metrics[metric]["whole_run"]
    if peak != want:
        problems.append(f"the largest |{signal}| is {peak!r}, metrics.json's {metric} {want!r}")
    from_means = max(np.abs(d[signal]).max(), np.abs(full[signal]).max())
    if not from_means < want:
        problems.append(f"the rows alone reach the peak of {signal} ({from_means!r}): the case shows nothing")
for p in problems:
    print(p, file=sys.stderr)
sys.exit(1 if problems else 0)
CHECK
}

# A folder holding waveform_extremes.npy is a run's: a second run into it replaces it.
case_rerun_replaces_the_folder() {
  run simulate -q --no-plots --duration 0.1 --window-cycles 2 -o run
  [ "$rc" -le 1 ] && [ -f run/waveform_extremes.npy ] || fail "the first run: exit $rc: $err"
  run simulate -q --no-plots --duration 0.1 --window-cycles 2 --decimation 10 -o run
  [ "$rc" -le 1 ] || fail "a second run into the folder: exit $rc: $err"
  [ "$(json_get run/metrics.json run waveforms decimation)" = 10 ] || fail "the folder was not replaced"
}

start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
dispatch_case check_run
