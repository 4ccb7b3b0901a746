#!/usr/bin/env bash
# `quorvane stability` under several loads at once, end to end, one case per
# run: each load's layer and the one of all loads together in the summary, the
# JSON and the figure, and the ranges it refuses (exit code 2, a clear
# message, no output).
# usage: stability_map_cases.sh --list
#        stability_map_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
json() { /usr/bin/python3 -c "import json, sys; print(eval(sys.argv[2], {'j': json.load(open(sys.argv[1]))}))" "$@"; }

# The default axes on a coarse grid: the boundary is found between its points, so it is the model's own
# (1.01435 mH at 36 uF under the open load, 1.50668 mH under the resistive one).
case_stability_maps_every_load_and_all_together() {
  "$quorvane" stability --x-points 6 --y-points 6 --y-from 16e-6 --y-to 36e-6 --checks 0 --no-plots -o map \
    > out.txt 2> err.txt || fail "stability exited with $?: $(cat err.txt)"
  [ "$(json map/stability.json "sorted(j['layers'])")" = "['all', 'open', 'resistive', 'rl']" ] \
    || fail "stability.json does not hold the three loads and all of them"
  [ "$(json map/stability.json "[l['kind'] for l in j['loads']]")" = "['open', 'resistive', 'rl']" ] \
    || fail "stability.json does not name the loads mapped"
  local row="[b['x'] for b in j['layers']['LOAD']['boundary'] if abs(b['y'] - 36e-6) < 1e-12][0]" load value
  for pair in "open 1.01435e-3" "resistive 1.50668e-3" "all 1.01435e-3"; do
    read -r load value <<< "$pair"
    [ "$(json map/stability.json "abs(${row//LOAD/$load} / $value - 1) < 1e-4")" = True ] \
      || fail "the $load boundary at 36 uF is not $value H: $(json map/stability.json "${row//LOAD/$load}")"
  done
  [ "$(json map/stability.json "j['stable_points'] == j['layers']['all']['stable_points'] < j['layers']['resistive']['stable_points']")" = True ] \
    || fail "the region stable under all loads is not the smallest"
  grep -q "^  all loads: stable at" out.txt || fail "the summary has no line for all loads: $(cat out.txt)"
  head -1 map/stability.csv | grep -q "spectral_radius_open,.*spectral_radius_resistive,.*spectral_radius_rl" \
    || fail "stability.csv has no columns per load: $(head -1 map/stability.csv)"
}

# One load mapped alone (`--load`, as `--loads` with one), with the figure drawn.
case_stability_one_load_and_its_figure() {
  "$quorvane" stability --load open --x-points 5 --y-points 4 --checks 1 -o map > out.txt 2> err.txt \
    || fail "stability exited with $?: $(cat err.txt)"
  [ -s map/stability.png ] || fail "no stability.png: $(cat err.txt)"
  [ "$(json map/stability.json "sorted(j['layers'])")" = "['all', 'open']" ] || fail "not the open load alone"
  [ "$(json map/stability.json "{r['load'] for r in j['checks']['runs']}")" = "{'open'}" ] \
    || fail "the checks are not under the open load"
}

# Bad input: exit code 2, the message, and no folder.
check_rejected() {
  local expected=$1; shift
  local status=0
  "$quorvane" stability --no-plots --checks 0 -o rejected "$@" > out.txt 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "stability $* exited with $status, not 2"
  grep -qF -- "$expected" err.txt || fail "stability $*: no \"$expected\" in: $(cat err.txt)"
  [ ! -e rejected ] || fail "stability $* left the folder rejected"
  [ -z "$(find . -maxdepth 1 -name '*partial*')" ] || fail "stability $* left a temporary folder"
  return 0
}
# case | expected message | arguments of stability (split into words)
rejected=(
  "stability_refuses_a_grid_that_overflows|to --x-to 1e+308 in 41 points gives no grid of finite, distinct points (point 2 is inf)|--x load-R --x-from 1 --x-to 1e308"
  "stability_refuses_an_overflowing_y_grid|to --y-to 1.7e+308 in 3 points gives no grid of finite, distinct points|--y load-R --y-from 0 --y-to 1.7e308 --y-points 3"
  "stability_refuses_a_grid_of_equal_points|gives no grid of finite, distinct points (point 1 is|--x-from 1e-3 --x-to 1.000000000000001e-3"
  "stability_refuses_an_unknown_load|--loads: nonlinear not in|--loads open,nonlinear"
)

case_tables=(rejected)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
# A table's case: the entry's fields after its name.
table_case() {
  local expected=${1-} arguments=${2-}
  # shellcheck disable=SC2086  # the arguments split into words
  check_rejected "$expected" $arguments
}
dispatch_case table_case
