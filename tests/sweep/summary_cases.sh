#!/usr/bin/env bash
# The sweep summary's worst value of each metric is the one furthest from its
# aim, whatever the values' order: the fundamental furthest from the reference
# amplitude, the lowest power factor, the longest settling time, and a run that
# never settled worse than any. The values are set in a real sweep's store and
# summarised again by `sweep collect`.
# Usage: summary_cases.sh --list
#        summary_cases.sh CASE SCRATCH QUORVANE GRID_PLAN
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

case_worst_is_furthest_from_the_aim() {
  cp "$grid_plan" plan.toml
  rc=0
  "$quorvane" sweep plan.toml -o out -q --no-plots >/dev/null 2>&1 </dev/null || rc=$?
  [ "$rc" = 1 ] || fail "the grid sweep exit $rc (three runs fail: 1)"
  # Run 0 is 1.96 V below the 311 V reference; run 1 the highest value, 0.016 V off it.
  /usr/bin/python3 - <<'SET'
import sqlite3
db = sqlite3.connect("out/sweep.sqlite")
db.execute("update runs set fundamental_V = 311.0, power_factor = 1.0, settled = 1, settling_time_s = 0.03, vref_peak = 311.0")
db.execute("update runs set fundamental_V = 309.04 where run = 0")
db.execute("update runs set fundamental_V = 310.984 where run = 1")
db.execute("update runs set power_factor = 0.62 where run = 2")
db.execute("update runs set settling_time_s = 0.045 where run = 4")
db.execute("update runs set settled = 0, settling_time_s = null where run = 3")
db.commit()
SET
  rc=0
  "$quorvane" sweep collect out --no-plots >stdout.txt 2>stderr.txt </dev/null || rc=$?
  [ "$rc" = 1 ] || fail "collect exit $rc: $(<stderr.txt)"
  local -a expected=(
    '^fundamental \[V peak\] +309\.04 '
    '^load power factor +0\.62 *$'
    '^settling time \[s\] +never +3$'
    '^  settling time \[s\]: run 3: L=0\.004 C=2e-05$'
  )
  for line in "${expected[@]}"; do
    grep -Eq "$line" stdout.txt || fail "no line matching '$line'"
  done
  [ "$failures" = 0 ] || cat stdout.txt
  grep -q '^worst,settling_time_s,never,3,' out/summary.csv &&
    grep -q '^worst,settling_time_s,0.045,4,' out/summary.csv ||
    fail "summary.csv: $(grep settling out/summary.csv)"
}

start_case 4 4 "CASE SCRATCH QUORVANE GRID_PLAN" "$@"
quorvane=$3 grid_plan=$4
"case_$name"
end_case
