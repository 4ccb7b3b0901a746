#!/usr/bin/env bash
# `--controller-fmu` end to end: each of our FMUs run by `simulate` gives the
# DLL's metrics.json (less the record of which controller ran) and its
# waveforms byte for byte; `response` measures the DLL's response through the
# FMU; and FMUs that cannot
# stand in for the library are refused with exit 2, a message naming why, and
# no results folder.
# usage: controller_fmu_cases.sh --list
#        controller_fmu_cases.sh CASE SCRATCH_DIR QUORVANE FMU3 FMU2
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

short_run=(simulate --duration 0.3 --no-plots -q)

# metrics.json less run.library and run.controller, as sorted JSON.
metrics_less_controller() {
  /usr/bin/python3 -c 'import json, sys
metrics = json.load(open(sys.argv[1]))
metrics["run"].pop("library")
metrics["run"].pop("controller")
print(json.dumps(metrics, sort_keys=True))' "$1"
}

same_run_as_library() {
  local fmu=$1
  run "${short_run[@]}" -o library
  [ "$rc" -eq 0 ] || fail "the library's run exited $rc: $err"
  run "${short_run[@]}" -o fmu --controller-fmu "$fmu"
  [ "$rc" -eq 0 ] || { fail "the FMU's run exited $rc: $err"; return; }
  [ "$(metrics_less_controller fmu/metrics.json)" = "$(metrics_less_controller library/metrics.json)" ] ||
    fail "metrics.json differs from the library's"
  cmp -s fmu/waveforms.csv library/waveforms.csv || fail "waveforms.csv differs from the library's"
  [ "$(json_get fmu/metrics.json run controller kind)" = fmu ] || fail "metrics.json does not record the FMU"
  [ "$(json_get fmu/metrics.json run controller fmu)" = "$fmu" ] || fail "metrics.json does not name the FMU"
  [ "$(json_get fmu/metrics.json run library)" = null ] || fail "metrics.json names a library for an FMU run"
}

case_simulate_fmi3_same_as_library() { same_run_as_library "$fmu3"; }
case_simulate_fmi2_same_as_library() { same_run_as_library "$fmu2"; }

case_response_runs_an_fmu() {
  run response --controller-fmu "$fmu3" --points 5 --no-plots -q -o response_fmu
  [ "$rc" -eq 0 ] || fail "response with the FMU exited $rc: $err"
  run response --points 5 --no-plots -q -o response_library
  [ "$rc" -eq 0 ] || fail "response with the library exited $rc: $err"
  cmp -s response_fmu/response.csv response_library/response.csv || fail "response.csv differs from the library's"
  [ "$(json_get response_fmu/response.json controller kind)" = fmu ] || fail "response.json does not record the FMU"
  [ "$(json_get response_fmu/response.json library)" = null ] || fail "response.json names a library for an FMU run"
}

# A sweep's runs take the FMU as simulate does: the same figures as the
# library's sweep, run by run, and the FMU's digest among each run's files.
case_sweep_runs_an_fmu() {
  local runs_figures='import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute("select thd50_pct, rms_error_V, settling_time_s from runs order by run")
print(rows.fetchall())'
  printf '[base]\nduration = 0.3\n[axes]\nC = [20e-6, 30e-6]\n' > library.toml
  printf '[base]\nduration = 0.3\ncontroller-fmu = "%s"\n[axes]\nC = [20e-6, 30e-6]\n' "$fmu3" > fmu.toml
  run sweep library.toml --no-plots -q -j 2 -o library
  [ "$rc" -eq 0 ] || fail "the library's sweep exited $rc: $err"
  run sweep fmu.toml --no-plots -q -j 2 -o fmu
  [ "$rc" -eq 0 ] || { fail "the FMU's sweep exited $rc: $err"; return; }
  [ "$(/usr/bin/python3 -c "$runs_figures" fmu/sweep.sqlite)" = "$(/usr/bin/python3 -c "$runs_figures" library/sweep.sqlite)" ] ||
    fail "the FMU's runs differ from the library's"
  /usr/bin/python3 -c 'import json, sqlite3, sys
files = [json.loads(f) for (f,) in sqlite3.connect(sys.argv[1]).execute("select input_files from runs")]
sys.exit(0 if files and all(sys.argv[2] in f for f in files) else 1)' fmu/sweep.sqlite "$fmu3" ||
    fail "the runs do not record the FMU among their files"
}

# A copy of the FMI 3 FMU whose model description is changed by a sed script.
edited_fmu() {
  local script=$1 out=$2
  mkdir -p edit && (cd edit && cmake -E tar xf "$fmu3" && sed -i "$script" modelDescription.xml &&
    cmake -E tar cf "../$out" --format=zip modelDescription.xml binaries)
  rm -rf edit
}

# NAME|EXPECTED MESSAGE|how the FMU is made (a function below)|more arguments
refused=(
  "missing_variables_named|lacks real variables of the host contract: vo (input), ek (output)|renamed_variables|"
  "not_a_zip|cannot read the FMU|not_a_zip|"
  "no_such_file|no FMU file at|no_file|"
  "another_token|refused to instantiate: logStatusError: fmi3InstantiateCoSimulation: the instantiation token|other_token|"
  "with_library_too|--controller-fmu replaces the library: drop --library and --tuning|our_fmu|--library LIBRARY"
)
case_tables=(refused)
renamed_variables() { edited_fmu 's/name="vo"/name="v_out"/; s/name="ek"/name="error"/' bad.fmu; }
not_a_zip() { echo "not a zip" >bad.fmu; }
no_file() { :; }
other_token() { edited_fmu 's/instantiationToken="[^"]*"/instantiationToken="{00000000-0000-0000-0000-000000000000}"/' bad.fmu; }
our_fmu() { cp "$fmu3" bad.fmu; }

check_refused() {
  local expected=$1 make=$2 more=$3
  "$make"
  local extra=()
  [ -z "$more" ] || extra=(--library "$(dirname "$quorvane")/libquorvane_pu.so")
  run "${short_run[@]}" -o results --controller-fmu bad.fmu "${extra[@]}"
  [ "$rc" -eq 2 ] || fail "exit $rc, not 2 ($err)"
  [[ "$err" == *"$expected"* ]] || fail "message: $err"
  [ ! -e results ] || fail "a results folder was written"
  local left
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] || fail "left unzipped folders behind: $left"
}

start_case 5 5 "CASE SCRATCH_DIR QUORVANE FMU3 FMU2" "$@"
quorvane=$3 fmu3=$4 fmu2=$5
# The FMU is unzipped in the temporary folder: this case's own, to see it emptied again.
mkdir tmp
export TMPDIR=$PWD/tmp
# A table's case: the entry's fields after its name.
table_case() {
  local expected=${1-} make=${2-} more=${3-}
  check_refused "$expected" "$make" "$more"
}
dispatch_case table_case
