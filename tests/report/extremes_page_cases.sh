#!/usr/bin/env bash
# A run's page and waveform_extremes.npy: the page says its decimated rows are each step's extremes and is
# the same when written again; a folder without the file (an older run's) keeps the interval means; a file
# that does not match the rows is an error naming it, and the page there before is kept whole.
# usage: extremes_page_cases.sh --list
#        extremes_page_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

case_page_says_what_it_draws() {
  run simulate --duration 0.1 --window-cycles 2 -q --no-plots -o run
  [ "$rc" -le 1 ] && [ -f run/waveform_extremes.npy ] || fail "the run: exit $rc: $err"
  grep -q "each step&#39;s least and largest value over the interval" run/report.html ||
    fail "the page does not say its rows are each step's extremes"
  grep -q '"decimated_as":"extremes"' run/report.html || fail "the page's data do not say so"
  cp run/report.html with.html
  rm run/waveform_extremes.npy
  run report run
  [ "$rc" -eq 0 ] || fail "report without the extremes: exit $rc: $err"
  grep -q "its measured signals the interval&#39;s means" run/report.html ||
    fail "a folder without the extremes does not say its rows are means"
  grep -q '"decimated_as":"means"' run/report.html || fail "the page's data do not say means"
  [ "$(stat -c %s run/report.html)" -lt "$(stat -c %s with.html)" ] || fail "the page without pairs is not smaller"
}

case_mismatched_extremes_refused() {
  run simulate --duration 0.1 --window-cycles 2 -q --no-plots -o run
  run simulate --duration 0.1 --window-cycles 2 -q --no-plots --decimation 20 -o other
  cp run/report.html before.html
  cp other/waveform_extremes.npy run/waveform_extremes.npy
  run report run
  [ "$rc" -eq 2 ] || fail "extremes of another decimation: exit $rc"
  [[ $err == *"waveform_extremes.npy does not match the rows of waveforms.csv"* ]] || fail "no clear message: $err"
  cmp -s before.html run/report.html || fail "the page before was changed"
  printf 'not numpy' >run/waveform_extremes.npy
  run report run
  [ "$rc" -eq 2 ] && [[ $err == *"waveform_extremes.npy is not a .npy file"* ]] || fail "a broken file: exit $rc: $err"
  [ -z "$(find run -maxdepth 1 -name '.report.html.partial*')" ] || fail "a temporary page was left"
}

start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
"case_$name"
end_case
