#!/usr/bin/env bash
# The verdict at the edges of what a run shows, end to end: a load step with
# too short a record, a window with a step in it, a run too short to have
# settled, an oscillation, overmodulation in steady state, the ratings, and a
# response tone too small to measure. One case per run.
# usage: verdict_edge_cases.sh --list
#        verdict_edge_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | exit | metrics.json result (- for none written) | text expected on stdout or stderr | command and arguments
cases=(
  "step_1ms_record_class_not_judged|1|inconclusive|class is not judged: the run records 1.0 ms after the step|simulate --load open --step-time 0.499 --step-to resistive --load-R 0.1"
  "step_inside_window_refused|1|inconclusive|steady-state figures refused: the load step at 0.305 s falls inside|simulate --step-time 0.305 --step-to nonlinear"
  "step_inside_window_needs_duration|1|inconclusive|it needs at least 0.705 s (--duration)|simulate --step-time 0.305 --step-to nonlinear"
  "too_short_stable_run_inconclusive|1|inconclusive|run at least 0.923 s (--duration) to judge its steady state|simulate --L 1.8e-3 --C 30e-6"
  "too_short_stable_run_exit_message|1|inconclusive|the run is inconclusive, too short to judge|simulate --L 1.8e-3 --C 30e-6"
  "sustained_oscillation_names_frequency|1|fail|a sustained oscillation at 570.0 Hz|simulate --L 1.8e-3 --C 30e-6 --duration 1.5"
  "growing_oscillation_names_frequency|1|fail|a growing oscillation at 575.0 Hz|simulate --L 1.25e-3 --C 45e-6"
  "steady_state_overmodulation_fails|1|fail|fails: overmodulation in steady state: peak modulation index 1.340|simulate --L 1.25e-3 --C 45e-6"
  "il_rating_fails_on_the_inrush|1|fail|fails: the inductor current peaks at 52.46 A at 0.0137 s (the non-linear load's inrush|simulate --load nonlinear --il-max 40"
  "vo_rating_fails|1|fail|fails: the output voltage peaks at 330.97 V at 0.1551 s, above its rating --vo-max 320 V|simulate --vo-max 320"
  "ratings_held_show_margin|0|pass|output voltage rating       330.97 V peak at 0.1551 s, rating 400 V, margin +17.3 %|simulate --il-max 20 --vo-max 400"
  "inrush_reported_as_such|0|pass|(the non-linear load's start-up inrush, its capacitor charging from 0 V)|simulate --load nonlinear"
  "il_max_not_positive|2|-|--il-max must be a positive number of amperes|simulate --il-max -1"
  "vo_max_not_finite|2|-|--vo-max must be a positive number of volts|simulate --vo-max inf"
  "response_amplitude_subnormal|2|-|--amplitude 1e-320 V cannot be measured|response --amplitude 1e-320 --points 2 --to 500"
  "step_1ms_record_table_says_not_judged|1|inconclusive|not judged: 1.0 ms observed of the curves' 1000 ms; the class needs at least 100 ms|simulate --load open --step-time 0.499 --step-to resistive --load-R 0.1"
  "step_class_graded_over_the_time_observed|0|pass|graded over the 200.0 ms observed of the curves' 1000 ms|simulate --step-time 0.3 --step-to nonlinear"
  "window_60hz_12_cycles|1|fail|analysis window 0.3000 .. 0.5000 s (12 cycles, 5 Hz bins)|simulate --fr 60"
  "window_60hz_error_at_the_fundamental|1|fail|the error is largest at harmonic 1 of the reference, 60.0 Hz|simulate --fr 60"
  "window_cycles_zero_is_the_standard|0|pass|analysis window 0.3000 .. 0.5000 s (10 cycles, 5 Hz bins)|simulate --window-cycles 0"
  "window_cycles_given_kept|1|fail|analysis window 0.3333 .. 0.5000 s (10 cycles, 6 Hz bins)|simulate --fr 60 --window-cycles 10"
)

# The sized reference non-linear load draws its rated apparent power at the output, within 2 %, up to the
# stage's 1 kVA (above it the output's own distortion raises what the load draws: 1586 VA at 1.5 kVA).
case_sized_load_draws_its_rating() {
  for rating in 500 1000; do
    "$quorvane" simulate --no-plots --quiet --load nonlinear --load-S $rating -o run || fail "S $rating exited with $?"
    /usr/bin/python3 - "$rating" run/metrics.json <<'PY' || fail "S $rating: the load does not draw its rating"
import json, sys
rating, power = float(sys.argv[1]), json.load(open(sys.argv[2]))["power"]
drawn = power["load_apparent_VA"]
print(f"S {rating:g} VA: drawn {drawn:.1f} VA, {power['output_W']:.1f} W")
sys.exit(0 if abs(drawn / rating - 1.0) <= 0.02 else 1)
PY
  done
}

# A sweep over the rating and the filter holds the sized load to its rating, within 2 %, in every run.
case_sweep_holds_the_sized_load_to_its_rating() {
  printf '[base]\nload = "nonlinear"\n\n[axes]\nload-S = [500, 1000]\nC = [20e-6, 25e-6]\n' > plan.toml
  "$quorvane" sweep plan.toml -o sweep --no-plots > out.txt 2>&1 || fail "the sweep exited with $?: $(cat out.txt)"
  /usr/bin/python3 - sweep/sweep.sqlite <<'PY' || fail "a sweep run's load does not draw its rating"
import sqlite3, sys
rows = list(sqlite3.connect(sys.argv[1]).execute("select load_S, C, load_apparent_VA from runs"))
for rating, c, drawn in rows:
    print(f"S {rating:g} VA, C {c:g} F: drawn {drawn:.1f} VA ({100 * (drawn / rating - 1):+.2f} %)")
sys.exit(0 if len(rows) == 4 and all(abs(drawn / rating - 1) <= 0.02 for rating, _, drawn in rows) else 1)
PY
}

# The decimated rows' fundamental over the window against the full-rate rows' (a decimation of 50 on the
# 100-step carrier read it 0.28 % high when the rows were samples), and columns.json says how.
case_decimated_rows_keep_the_fundamental() {
  "$quorvane" simulate --no-plots --quiet --full-rate-cycles 10 -o full || fail "the full-rate run exited with $?"
  "$quorvane" simulate --no-plots --quiet --full-rate-cycles 0 -o decimated || fail "the decimated run exited with $?"
  [ "$(json_get decimated/columns.json decimated_rows method)" = "interval mean" ] ||
    fail "columns.json does not say how rows are decimated"
  /usr/bin/python3 - full/waveforms.csv decimated/waveforms.csv <<'PY' || fail "the decimated rows' fundamental is off"
import sys
import numpy as np
def fundamental(path):
    rows = np.genfromtxt(path, delimiter=",", names=True)
    inside = (rows["t"] >= 0.3 - 1e-9) & (rows["t"] < 0.5 - 1e-9)
    t, vo = rows["t"][inside], rows["vo"][inside]
    return 2.0 * abs(np.sum(vo * np.exp(-2j * np.pi * 50.0 * t))) / len(t)
full, decimated = fundamental(sys.argv[1]), fundamental(sys.argv[2])
print(f"fundamental: full rate {full:.4f} V, decimated rows {decimated:.4f} V ({100 * (decimated / full - 1):+.4f} %)")
sys.exit(0 if abs(decimated / full - 1.0) <= 1e-4 else 1)
PY
}

# envelope.csv: the RMS per half cycle beside the peak; in steady state the output's RMS is the
# reference's within 1 %, while its peak carries the switching ripple.
case_envelope_rms_per_half_cycle() {
  "$quorvane" simulate --no-plots --quiet -o run || fail "the run exited with $?"
  /usr/bin/python3 - run/envelope.csv <<'PY' || fail "the envelope's RMS per half cycle is not the reference's"
import sys
import numpy as np
rows = np.genfromtxt(sys.argv[1], delimiter=",", names=True)
steady = rows["t_start"] >= 0.3 - 1e-9
vo_rms, vref_rms, vo_peak = rows["vo_rms"][steady], rows["vref_rms"][steady], rows["vo_peak"][steady]
print(f"vo rms {vo_rms.min():.2f} .. {vo_rms.max():.2f} V, vref rms {vref_rms.mean():.2f} V, "
      f"vo peak {vo_peak.min():.1f} .. {vo_peak.max():.1f} V")
ok = np.all(np.abs(vo_rms / vref_rms - 1.0) <= 0.01) and abs(vref_rms.mean() - 311.0 / np.sqrt(2.0)) < 0.05
sys.exit(0 if ok and vo_peak.max() > np.sqrt(2.0) * vo_rms.max() else 1)
PY
}

case_tables=(cases)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
entry=$(table_entry)
if [ -z "$entry" ]; then
  "case_$name"
  end_case
fi
IFS='|' read -r _ expected result text arguments <<< "$entry"
status=0
# shellcheck disable=SC2086  # the arguments split into words
"$quorvane" $arguments --no-plots -o run > out.txt 2> err.txt || status=$?
[ "$status" -eq "$expected" ] || fail "$arguments exited with $status, not $expected: $(cat err.txt)"
grep -qF -- "$text" out.txt err.txt || fail "$arguments: no \"$text\" in: $(cat out.txt err.txt)"
if [ "$result" = - ]; then
  [ ! -e run ] || fail "$arguments left its folder"
else
  [ "$(json_get run/metrics.json verdict result)" = "$result" ] || fail "$arguments: metrics.json's result is not $result"
fi
end_case
