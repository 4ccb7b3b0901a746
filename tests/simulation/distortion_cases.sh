#!/usr/bin/env bash
# The distortion verdict of `quorvane simulate` end to end, one case per run:
# runs with content between or above the harmonics fail on it, naming the
# largest such component; the standard a run is judged by is named in the
# table, metrics.json and a sweep's store; a level the PWM resolution's
# rounding explains is said to be its.
# usage: distortion_cases.sh --list
#        distortion_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | expected exit | texts expected on stdout (;-separated) | simulate's arguments
runs=(
  "dc_link_ripple_fails|1|total distortion 16.14 %;at 2550 Hz (h51, above the 50th);33.4 V peak (10.7 %, limit 5 %);RMS tracking error 35.46 V is above 18.13 V|--vdc-ripple 300 --vdc-ripple-frequency 2600"
  "oscillation_575_hz_fails|1|total distortion 193.58 %;594 V peak (191 %, limit 5 %) at 575 Hz (between h11 and h12)|--L 1.25e-3 --C 45e-6"
  "default_passes_ieee519|0|judged by                    IEEE 519-2014, point of common coupling (--standard ieee519), linear load (resistive);verdict: pass;h27 0.39 % (limit 0.2 %); each is within what the PWM resolution's rounding can put on a harmonic (50 counts per half carrier, 16 V of bridge voltage per count;at --dt 1e-07 (500 counts) the rounding's part drops to a tenth (h15 0.05 %, h27 0.04 % if all of it is the rounding's)|"
  "default_fails_iec62040_3|1|IEC 62040-3 UPS output, waveform class S (--standard iec62040-3);fails: harmonics above the IEC 61000-2-2 compatibility levels (IEC 61000-4-7 subgroups): h15 0.49 % (limit 0.4 %);h27 0.40 % (limit 0.2 %); each is within what the PWM resolution's rounding can put on a harmonic;at 915 Hz (between h18 and h19); it is part of the broadband noise floor|--standard iec62040-3"
  "fine_dt_passes_iec62040_3|0|verdict: pass;500 counts   per half carrier (1.6 V of bridge voltage per count|--standard iec62040-3 --dt 1e-7"
  "band_cut_at_nyquist_warns|1|warning: the content above the harmonics is read only up to 20000 Hz (the window's Nyquist frequency at this dt|--dt 2.5e-5"
  "unknown_standard_refused|2|--standard: iec not in|--standard iec"
)

check_run() {
  local name=$1 expected=$2 texts=$3 arguments=$4 folder=run status=0
  # shellcheck disable=SC2086  # the arguments split into words
  "$quorvane" simulate --no-plots -o "$folder" $arguments > out.txt 2> err.txt || status=$?
  [ "$status" -eq "$expected" ] || fail "simulate $arguments exited with $status, not $expected: $(cat err.txt)"
  local text
  IFS=';' read -ra wanted <<< "$texts"
  for text in "${wanted[@]}"; do
    grep -qF -- "$text" out.txt err.txt || fail "no \"$text\" in: $(cat out.txt err.txt)"
  done
  if [ "$expected" = 2 ]; then
    [ ! -e "$folder" ] || fail "left $folder"
    return 0
  fi
  # metrics.json names the standard and records the resolution and the distortion beyond the bins.
  /usr/bin/python3 - "$folder/metrics.json" "$arguments" << 'PY' || fail "metrics.json"
import json, sys
m = json.load(open(sys.argv[1]))
arguments = sys.argv[2].split()
name = arguments[arguments.index("--standard") + 1] if "--standard" in arguments else "ieee519"
assert m["standard"]["name"] == name, m["standard"]
dt = float(arguments[arguments.index("--dt") + 1]) if "--dt" in arguments else 1e-6
counts = round(1e-4 / dt) // 2
assert m["pwm_resolution"]["counts_per_half_carrier"] == counts, m["pwm_resolution"]
assert abs(m["pwm_resolution"]["volts_per_count"] - 800.0 / counts) < 1e-9, m["pwm_resolution"]
d = m["distortion"]
assert d["thd_single_bin_percent"] == m["thd_percent"]["up_to_50"]
assert d["total_percent"] >= d["total_to_harmonic_band_top_percent"] >= d["interharmonic_percent"]
band = d["above_harmonic_band"]
assert band["complete"] == (band["up_to_Hz"] == 22500) == (0.5 / dt >= 22500), band
checks = {c["name"]: c for c in m["verdict"]["checks"]}
for check in ("total_distortion", "non_harmonic_component", "rms_tracking_error", "thd"):
    assert check in checks, check
assert ("harmonics_ieee519" in checks) == (name == "ieee519")
assert checks["harmonics_iec61000_2_2"]["fails_run"] == (name == "iec62040-3")
PY
}

# --help says what each standard is for.
case_help_names_standards() {
  local help
  help=$("$quorvane" simulate --help | tr -s ' \n' ' ')
  for text in "ieee519: a source feeding a low-voltage bus" "iec62040-3: the output of a UPS"; do
    [[ "$help" == *"$text"* ]] || fail "simulate --help does not say \"$text\""
  done
}

# Under the reference non-linear load the diode bridge's harmonics stay at a
# fine dt: a failure, and h15 (3.45 times its floor gathered from its group)
# is beyond what the rounding can explain.
case_nonlinear_fails_iec62040_3_on_its_own_harmonics() {
  local status=0
  "$quorvane" simulate --no-plots -o run --standard iec62040-3 --dt 1e-7 --load nonlinear > out.txt 2> err.txt || status=$?
  [ "$status" -eq 1 ] || fail "the non-linear run exited with $status, not 1"
  grep -qF "reference non-linear load" out.txt || fail "no load condition in: $(cat out.txt)"
  local line
  line=$(grep "fails: harmonics above the IEC 61000-2-2 compatibility levels" out.txt) || fail "no harmonic failure"
  case $line in
    *"h15 0."[0-9][0-9]" % (limit 0.4 %)"*) ;;
    *) fail "not h15 in: $line" ;;
  esac
  case $line in
    *"can put on a harmonic"*) fail "the diode bridge's h15 said to be within the rounding's reach: $line" ;;
  esac
}

# A sweep plan sets the standard, and the store names it for each run.
case_sweep_stores_standard() {
  cat > plan.toml << 'TOML'
[base]
duration = 0.1
window-cycles = 3

[axes]
standard = ["ieee519", "iec62040-3"]
TOML
  local status=0
  "$quorvane" sweep plan.toml -o sweep -j 2 -q --no-plots > out.txt 2> err.txt || status=$?
  [ "$status" -le 1 ] || fail "sweep exited with $status: $(cat err.txt)"
  local rows
  rows=$(/usr/bin/python3 -c "import sqlite3; print(sqlite3.connect('sweep/sweep.sqlite').execute(\"select group_concat(standard || ':' || status || ':' || (total_distortion_pct < 8), ' ') from (select * from runs order by run)\").fetchone()[0])")
  [ "$rows" = "ieee519:pass:1 iec62040-3:fail:1" ] || fail "sweep store rows: $rows"
}

case_tables=(runs)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$(realpath "$3")
# A table's case: the entry's fields after its name.
table_case() {
  local case_name=$name expected=${1-} texts=${2-} arguments=${3-}
  check_run "$case_name" "$expected" "$texts" "$arguments"
}
dispatch_case table_case
