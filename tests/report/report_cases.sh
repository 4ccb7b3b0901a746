#!/usr/bin/env bash
# report.html from the command line: every command writes it into its folder unless --no-report
# (--no-plots keeps it); `quorvane report FOLDER` writes it again, refuses what is no results folder,
# a bad file and a report.html that is not a regular file, and never leaves a half-written page.
# usage: report_cases.sh --list
#        report_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
# no_partial FOLDER: no temporary page is left in FOLDER.
no_partial() {
  local left
  left=$(find "$1" -maxdepth 1 -name '.report.html.partial*' | wc -l)
  [ "$left" -eq 0 ] || fail "a temporary page is left in $1"
}

# Each command writes report.html beside its results; --no-report leaves it out.
case_every_command_writes_its_page() {
  local command
  for command in "simulate --duration 0.05 --window-cycles 2" "loop --points 4" "stability --x-points 5 --y-points 5 --checks 0"; do
    # shellcheck disable=SC2086  # the command and its options, split on purpose
    run $command -q --no-plots -o with
    [ "$rc" -le 1 ] || fail "$command: exit $rc: $err"
    [ -s with/report.html ] || fail "$command wrote no report.html"
    grep -q "Content-Security-Policy" with/report.html || fail "$command: the page sets no content policy"
    # shellcheck disable=SC2086
    run $command -q --no-plots --no-report -o without
    [ ! -e without/report.html ] || fail "$command --no-report wrote report.html"
    rm -rf with without
  done
}

case_no_plots_keeps_the_report() {
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots -o run
  [ -s run/report.html ] || fail "--no-plots left out report.html"
  [ -z "$(find run -name '*.png')" ] || fail "--no-plots drew figures"
}

# A run whose rows are in waveforms.npy: its page reads them from there, the same rows as from the CSV.
case_npy_run_has_the_same_page() {
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots -o csv
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots --waveforms npy -o npy
  [ -s npy/report.html ] && [ ! -e npy/waveforms.csv ] || fail "the npy run wrote no page, or a CSV"
  # The pages differ only in the file named and the folder's name.
  diff <(sed 's/waveforms\.npy/waveforms.csv/g; s/: npy (/: csv (/' npy/report.html) csv/report.html >/dev/null ||
    fail "the npy run's page differs from the CSV run's"
}

# A folder of a run written again: report.html is one of a run's files, so the run replaces it.
case_rerun_replaces_its_page() {
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots -o run
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots -o run
  [ "$rc" -le 1 ] || fail "a second run into the same folder: exit $rc: $err"
  [ -s run/report.html ] || fail "the second run wrote no report.html"
}

# The page made again from the folder equals the one the run wrote.
case_report_writes_the_same_page_again() {
  # The run's page is made from the rows it holds, the report's from the file:
  # the same page, for a short run and for one whose rows the page thins.
  local -a runs=("--duration 0.05 --window-cycles 2"
    "--duration 0.3 --full-rate-cycles 8 --step-time 0.12 --step-to open --waveforms npy")
  for options in "${runs[@]}"; do
    rm -rf run
    # shellcheck disable=SC2086 # the options are several words
    run simulate $options -q --no-plots -o run
    [ "$rc" -le 1 ] || fail "simulate $options: exit $rc: $err"
    cp run/report.html first.html
    run report run
    [ "$rc" -eq 0 ] || fail "report: exit $rc: $err"
    [[ $out == "report in run/report.html ("*" MB)" ]] || fail "report printed: $out"
    cmp -s first.html run/report.html || fail "$options: the page written again differs from the run's"
    no_partial run
  done
  grep -q "min/max pairs" run/report.html || fail "the second run's page was not thinned"
  rm run/report.html
  run report run/
  [ -s run/report.html ] || fail "report wrote no page into a folder without one"
}

case_report_refuses_what_is_no_results_folder() {
  mkdir plain
  echo "{}" >plain/metrics.json
  run report plain
  [ "$rc" -eq 2 ] || fail "a folder without the run marker: exit $rc"
  [[ $err == *"is not a results folder of quorvane"* ]] || fail "no clear message: $err"
  [ ! -e plain/report.html ] || fail "a page was written into a foreign folder"
  run report missing
  [ "$rc" -eq 2 ] || fail "a missing folder: exit $rc"
  run report
  [ "$rc" -eq 2 ] || fail "no folder given: exit $rc"
  run report --help
  [ "$rc" -eq 0 ] && [[ $out == *"--rows"* ]] || fail "report --help: exit $rc"
}

# A bad metrics.json is an error naming it, and the page there before is kept whole.
case_report_refuses_a_bad_file() {
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots -o run
  cp run/report.html before.html
  printf '{"verdict": ' >run/metrics.json
  run report run
  [ "$rc" -eq 2 ] || fail "a truncated metrics.json: exit $rc"
  [[ $err == *"metrics.json is not valid JSON"* ]] || fail "no clear message: $err"
  cmp -s before.html run/report.html || fail "the page before was changed"
  no_partial run
  printf '{"verdict": 3, "run": []}' >run/metrics.json
  run report run
  [ "$rc" -eq 2 ] || fail "a metrics.json of the wrong shape: exit $rc ($err)"
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots -o run2
  printf 't,vo\n0,1\n1,zz\n' >run2/waveforms.csv
  run report run2
  [ "$rc" -eq 2 ] && [[ $err == *"waveforms.csv:3: a field that is not a number"* ]] || fail "a bad waveforms.csv: exit $rc: $err"
}

# A report.html that is a link is not followed or replaced.
case_report_leaves_a_link_alone() {
  run simulate --duration 0.05 --window-cycles 2 -q --no-plots -o run
  echo "mine" >target.txt
  rm run/report.html
  ln -s ../target.txt run/report.html
  run report run
  [ "$rc" -eq 2 ] || fail "report.html a link: exit $rc"
  [ -L run/report.html ] && [ "$(cat target.txt)" = mine ] || fail "the link or its target was changed"
}

# The pages of a default run's kinds stay small: 8 MB at most for the default run.
case_default_run_page_size() {
  run simulate -q --no-plots -o run
  local size
  size=$(stat -c %s run/report.html)
  echo "default run's page: $size bytes"
  [ "$size" -le 8000000 ] || fail "the default run's page is $size bytes"
  [ "$size" -ge 1000000 ] || fail "the default run's page ($size bytes) cannot hold its waveforms"
}

# A long run's page is made a block of its files at a time: the peak memory of simulate and of report stays
# below what the files alone would take, so it does not grow with the run's length. The peak [KiB] is the
# child's, as getrusage gives it; under AddressSanitizer (its shadow memory) only the run is checked.
case_long_run_page_in_bounded_memory() {
  local limit_kb=110000 peak linked
  peak_of() {
    /usr/bin/python3 -c 'import resource, subprocess, sys
done = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if done.returncode == 0 else "exit %d" % done.returncode)' "$@"
  }
  peak=$(peak_of "$quorvane" simulate -q --no-plots --duration 30 -o run)
  [[ "$peak" =~ ^[0-9]+$ ]] || fail "the 30 s run failed: $peak"
  [ -s run/report.html ] || fail "the 30 s run wrote no page"
  local files_kb=$(($(stat -c %s run/waveforms.csv) / 1024 + $(stat -c %s run/waveform_extremes.npy) / 1024))
  [ "$files_kb" -gt $((limit_kb * 3 / 2)) ] || fail "the run's files ($files_kb KiB) are too small to show the bound"
  linked=$(ldd "$quorvane" 2>/dev/null || true)
  [[ "$linked" == *libasan* ]] && return 0
  echo "simulate: peak $peak KiB for $files_kb KiB of rows"
  [ "$peak" -le "$limit_kb" ] || fail "simulate --duration 30 peaked at $peak KiB"
  cp run/report.html before.html
  peak=$(peak_of "$quorvane" report run)
  echo "report: peak $peak KiB"
  [[ "$peak" =~ ^[0-9]+$ ]] && [ "$peak" -le "$limit_kb" ] || fail "report of the 30 s run: $peak KiB"
  cmp -s before.html run/report.html || fail "report wrote another page than simulate"
}

start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
"case_$name"
end_case
