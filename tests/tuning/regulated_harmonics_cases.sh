#!/usr/bin/env bash
# A tuning that adds the 13th and drops the 9th is measured and judged on its
# own sections: `simulate` names 1, 3, 5, 7, 11, 13 as what its settling and
# final error are measured on (metrics.json and the printed table), `loop`
# gives a margin per section of the tuning, a sweep stores what simulate
# measures, and the library's run keeps its six.
# usage: regulated_harmonics_cases.sh --list
#        regulated_harmonics_cases.sh CASE SCRATCH_DIR QUORVANE TUNING_DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
# json FILE EXPRESSION: a Python expression over the file's JSON (j), for lists drawn from it.
json() { /usr/bin/python3 -c "import json, sys; print(eval(sys.argv[2], {'j': json.load(open(sys.argv[1]))}))" "$@"; }

case_simulate_measures_the_tunings_harmonics() {
  "$quorvane" simulate --tuning "$tunings/with_13th_without_9th.json" --no-plots -o run > out.txt \
    || fail "the tuned run failed: $(cat out.txt)"
  [ "$(json run/metrics.json "j['settling']['measured_on']")" \
    = "error at harmonics 1, 3, 5, 7, 11, 13 over the preceding cycle, carrier-period averages" ] \
    || fail "metrics.json's settling is not measured on the tuning's harmonics: $(json run/metrics.json "j['settling']")"
  [ "$(json run/metrics.json "[s['harmonic'] for s in j['run']['controller']['tuning']['sections']]")" = "[1, 3, 5, 7, 11, 13]" ] \
    || fail "metrics.json does not record the tuning"
  grep -q "until the error at harmonics 1, 3, 5, 7, 11, 13 stays below" out.txt \
    || fail "the table does not name the tuning's harmonics: $(grep settling out.txt)"
  grep -q "harmonics 1, 3, 5, 7, 9, 11" out.txt && fail "the table names the library's harmonics: $(grep settling out.txt)"
  return 0
}

case_simulate_of_the_library_keeps_its_six() {
  "$quorvane" simulate --duration 0.3 --no-plots -o run > out.txt || fail "the library's run failed: $(cat out.txt)"
  [ "$(json run/metrics.json "j['settling']['measured_on']")" \
    = "error at harmonics 1, 3, 5, 7, 9, 11 over the preceding cycle, carrier-period averages" ] \
    || fail "metrics.json's settling: $(json run/metrics.json "j['settling']")"
  grep -q "until the error at harmonics 1, 3, 5, 7, 9, 11 stays below" out.txt \
    || fail "the table does not name the library's harmonics: $(grep settling out.txt)"
}

case_sweep_stores_the_tunings_measure() {
  printf '[base]\nduration = 0.3\ntuning = "%s"\n[axes]\nload = ["resistive"]\n' \
    "$tunings/with_13th_without_9th.json" > plan.toml
  "$quorvane" sweep plan.toml --no-plots -o sweep > sweep.txt 2>&1 || fail "the sweep failed: $(cat sweep.txt)"
  "$quorvane" simulate --tuning "$tunings/with_13th_without_9th.json" --duration 0.3 --no-plots -o run > out.txt \
    || fail "the tuned run failed: $(cat out.txt)"
  local stored
  stored=$(/usr/bin/python3 -c "import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(
    'select settling_time_s, final_tracking_error_V from runs').fetchall())" sweep/sweep.sqlite)
  [ "$stored" = "$(json run/metrics.json "[(j['settling']['time_s'], j['settling']['final_error_V'])]")" ] \
    || fail "the sweep's settling and final error differ from simulate's: $stored, $(json run/metrics.json "j['settling']")"
}

case_loop_gives_a_margin_per_section_of_the_tuning() {
  "$quorvane" loop --tuning "$tunings/with_13th_without_9th.json" --no-plots -o loop > out.txt \
    || fail "the tuned loop failed: $(cat out.txt)"
  [ "$(json loop/loop.json "[s['harmonic'] for s in j['margins']['sections']]")" = "[1, 3, 5, 7, 11, 13]" ] \
    || fail "loop.json's section margins: $(json loop/loop.json "j['margins']['sections']")"
  grep -q "h11 .*; h13 " out.txt || fail "the printed margins do not name the 13th: $(cat out.txt)"
  grep -q " h9 " out.txt && fail "the printed margins name a 9th section: $(cat out.txt)"
  return 0
}

start_case 4 4 "CASE SCRATCH_DIR QUORVANE TUNING_DIR" "$@"
quorvane=$3 tunings=$4
"case_$name"
end_case
