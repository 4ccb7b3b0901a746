#!/usr/bin/env bash
# quorvane sweep end to end, one case per run:
#   dry_run, bad_plan_*: the plan checked before anything runs (file:line: key, exit 2);
#   grid_*: runs on several workers, resumes, refuses a changed plan or a foreign folder;
#   killed_sweep_resumes: SIGKILL mid-sweep loses only runs in flight;
#   faulty_run_recorded: a library that crashes in one run is that run's error;
#   shards_collect: shards by hand, merged idempotently, equal to the local sweep;
#   summary_and_plots, monte_carlo_*: summary.csv, the table, the plots, the samples.
# Usage: sweep_cases.sh --list
#        sweep_cases.sh CASE SCRATCH QUORVANE CRASHING_LIBRARY
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
same_results() { /usr/bin/python3 "$here/same_results.py" "$1" "$2"; }

# The tests' grid (plans/grid.toml): three of its six runs fail.
write_grid_plan() { cp "$here/plans/grid.toml" "$1"; }

write_monte_carlo_plan() {
  cat >"$1" <<'PLAN'
[base]
duration = 0.1
window-cycles = 3

[axes]
load = ["resistive", "rl"]

[monte_carlo]
samples = 6
seed = 7
L = { uniform_percent = 10 }
C = { normal_percent = 5, truncate_sigmas = 2 }
PLAN
}

case_dry_run() {
  write_grid_plan plan.toml
  run sweep plan.toml --dry-run -o out
  [ "$rc" = 0 ] || fail "exit $rc: $err"
  grep -q "6 runs (6 grid points x 1 samples)" stdout.txt || fail "no run count: $out"
  grep -q "run 1: .*--L 0.001 --C 3.5" stdout.txt || fail "second run not shown as L=1 mH, C=35 uF: $out"
  [ ! -e out ] || fail "a dry run wrote $(ls out)"
}

# Each bad plan: the line and key it must name.
case_bad_plan_named() {
  local -a plans=(
    $'[base]\nduration = 0.1\nLx = 3'                                    "plan.toml:3: Lx: unknown option"
    $'[axes]\nL = { log = [0, 1e-3], count = 3 }'                         "plan.toml:2: L.log: a log range needs"
    $'[axes]\n\nC = []'                                                  "plan.toml:3: C: an axis needs at least one value"
    $'[axes]\nload = ["resistive", "inductive"]'                          "plan.toml:2: load: run 1"
    $'[axes]\nL = [1e-3, -1e-3]'                                         "plan.toml:2: L: run 1"
    $'[monte_carlo]\nsamples = 4\nC = { normal_percent = 5, uniform_percent = 2 }' "plan.toml:3: C: give exactly one"
    $'[monte_carlo]\nsamples = 4\nload = { uniform_percent = 5 }'         "plan.toml:3: load: only a real-valued option"
    $'[monte_carlo]\nC = { uniform_percent = 5 }'                          "monte_carlo.samples: a Monte Carlo section needs"
    $'[base]\nL = 1e-3\n[axes]\nL = [1e-3]'                               "plan.toml:4: L: is in [base] too"
    $'[base]\nduration = "long"'                                          "plan.toml:2: duration: must be a number"
    $'[base]\nwindow-cycles = 2.5'                                        "plan.toml:2: window-cycles: must be an integer"
    $'[bases]\nL = 1'                                                     "plan.toml:1: bases: unknown section"
    $'[base\nL = 1'                                                       "plan.toml:1: TOML:"
  )
  for ((i = 0; i < ${#plans[@]}; i += 2)); do
    printf '%s\n' "${plans[i]}" >plan.toml
    run sweep plan.toml -o out -q
    [ "$rc" = 2 ] || fail "exit $rc for plan #$((i / 2)), not 2"
    [[ "$err" == *"${plans[i + 1]}"* ]] || fail "plan #$((i / 2)): expected '${plans[i + 1]}' in: $err"
  done
  [ ! -e out ] || fail "a refused plan wrote its folder"
}

case_grid_same_on_any_worker_count() {
  write_grid_plan plan.toml
  run sweep plan.toml -o one -j 1 -q --no-plots
  [ "$rc" = 1 ] || fail "exit $rc (three runs fail: 1 expected): $err"
  run sweep plan.toml -o four -j 4 -q --no-plots
  [ "$rc" = 1 ] || fail "exit $rc with -j 4: $err"
  same_results one/sweep.sqlite four/sweep.sqlite || fail "-j 1 and -j 4 differ"
  local statuses
  statuses=$(/usr/bin/python3 -c "import sqlite3; print(sqlite3.connect('one/sweep.sqlite').execute(\"select group_concat(status) from (select status from runs order by run)\").fetchone()[0])")
  [ "$statuses" = "pass,pass,fail,pass,fail,fail" ] || fail "statuses $statuses"
}

case_grid_resumes_and_refuses_changes() {
  write_grid_plan plan.toml
  run sweep plan.toml -o out -q --no-plots
  run sweep plan.toml -o out --no-plots
  [[ "$out" == *"resuming: 6 of 6 runs"* ]] || fail "no resume: $out"
  sed -i 's/count = 3/count = 4/' plan.toml
  cp out/sweep.sqlite before.sqlite
  cp out/plan.toml plan_before.toml
  run sweep plan.toml -o out -q --no-plots
  [ "$rc" = 2 ] || fail "a changed plan ran (exit $rc)"
  [[ "$err" == *"another plan: the plan has changed"* ]] || fail "message: $err"
  same_results before.sqlite out/sweep.sqlite || fail "the store changed"
  cmp -s plan_before.toml out/plan.toml || fail "the plan's copy was replaced"
  mkdir foreign && echo mine >foreign/notes.txt
  run sweep plan.toml -o foreign -q --no-plots
  [ "$rc" = 2 ] && [[ "$err" == *"not a sweep's folder"* ]] || fail "foreign folder: $rc $err"
  [ "$(ls -A foreign)" = notes.txt ] || fail "the foreign folder was written into"
}

case_killed_sweep_resumes() {
  # 60 runs of 0.3 s: long enough to be killed in the middle.
  cat >plan.toml <<'PLAN'
[base]
duration = 0.3
[axes]
vdc = { linear = [380, 420], count = 60 }
PLAN
  "$quorvane" sweep plan.toml -o killed -j 2 -q --no-plots </dev/null >/dev/null 2>&1 &
  local pid=$! stored=0
  for _ in $(seq 100); do
    sleep 0.1
    stored=$(/usr/bin/python3 -c "import sqlite3; print(sqlite3.connect('file:killed/sweep.sqlite?mode=ro', uri=True).execute('select count(*) from runs').fetchone()[0])" 2>/dev/null || echo 0)
    [ "$stored" -ge 5 ] && break
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  sleep 0.3
  pgrep -f "sweep plan.toml -o killed" >/dev/null && fail "workers outlived the killed sweep"
  [ "$stored" -ge 5 ] && [ "$stored" -lt 60 ] || fail "$stored runs stored when killed"
  run sweep plan.toml -o killed --no-plots -j 4
  [ "$rc" = 0 ] || fail "resume exit $rc: $err"
  [[ "$out" == *"resuming: "*" of 60 runs"* ]] || fail "not resumed: $out"
  run sweep plan.toml -o whole -q --no-plots -j 4
  same_results killed/sweep.sqlite whole/sweep.sqlite || fail "resumed results differ"
}

case_faulty_run_recorded() {
  cat >plan.toml <<PLAN
[base]
duration = 0.1
window-cycles = 3
[axes]
library = ["$(dirname "$quorvane")/libquorvane_pu.so", "$crashing_library"]
PLAN
  run sweep plan.toml -o out -q --no-plots
  [ "$rc" = 1 ] || fail "exit $rc, not 1: $err"
  local rows
  rows=$(/usr/bin/python3 -c "import sqlite3; print(sqlite3.connect('out/sweep.sqlite').execute(\"select group_concat(status || ':' || coalesce(error, ''), '|') from (select * from runs order by run)\").fetchone()[0])")
  [[ "$rows" == "pass:|error:"*"crashed inside simuser (SIGSEGV"* ]] || fail "rows: $rows"
}

case_shards_collect() {
  write_grid_plan plan.toml
  run sweep plan.toml -o local -q --no-plots
  for shard in 0/2 1/2; do
    run sweep plan.toml -o sharded --shard "$shard" -q
    # Each shard holds failing runs (2 and 4; 5): 1, as a sweep.
    [ "$rc" = 1 ] || fail "shard $shard exit $rc: $err"
  done
  [ ! -e sharded/sweep.sqlite ] || fail "a shard wrote the sweep's store"
  run sweep collect sharded --no-plots
  [ "$rc" = 1 ] || fail "collect exit $rc (three runs fail: 1): $err"
  [[ "$out" == *"collected 2 shard stores"*"6 runs added"* ]] || fail "collect said: $out"
  run sweep collect sharded -q --no-plots
  [[ "$out" == "" ]] || fail "quiet collect printed: $out"
  same_results local/sweep.sqlite sharded/sweep.sqlite || fail "sharded and local results differ"
  run sweep plan.toml -o bad --shard 2/2 -q
  [ "$rc" = 2 ] || fail "--shard 2/2 accepted"
}

case_summary_and_plots() {
  write_grid_plan plan.toml
  run sweep plan.toml -o out --keep-worst 1
  [[ "$out" == *"6 of 6 runs: 3 pass, 3 fail, 0 error"* ]] || fail "table: $out"
  [[ "$out" == *"THD 50 [%]: run 5: L=0.004 C=5e-05"* ]] || fail "worst THD run not named: $out"
  grep -q '^count,fail,3,,$' out/summary.csv || fail "summary.csv counts: $(head -4 out/summary.csv)"
  grep -q '^worst,thd50_pct,[0-9.e+]*,5,' out/summary.csv || fail "summary.csv worst THD"
  [ -f out/runs/run-5/metrics.json ] && [ -f out/runs/run-5/waveforms.csv ] || fail "run 5 not kept"
  [ "$(ls out/runs)" = run-5 ] || fail "kept: $(ls out/runs)"
  if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
    [ -s out/heat_map.png ] || fail "no heat map"
  fi
}

case_monte_carlo_samples() {
  write_monte_carlo_plan plan.toml
  run sweep plan.toml -o out
  [ "$rc" = 0 ] || fail "exit $rc: $err"
  [[ "$out" == *"mean"*"sigma"*"1 %"*"99 %"* ]] || fail "no statistics: $out"
  grep -q '^q99,thd50_pct,' out/summary.csv || fail "no quantiles in summary.csv"
  # The same sample draws the same tolerances under both loads; L within its 10 %, C within 2 sigma.
  /usr/bin/python3 - <<'CHECK' || fail "samples"
import sqlite3
rows = sqlite3.connect("out/sweep.sqlite").execute("select load, sample, L, C from runs order by run").fetchall()
by_load = {}
for load, sample, L, C in rows:
    by_load.setdefault(load, []).append((sample, L, C))
assert by_load["resistive"] == by_load["rl"], "the loads saw different samples"
assert all(abs(L / 1e-3 - 1) <= 0.1 and abs(C / 20e-6 - 1) <= 0.1 for _, L, C in by_load["rl"])
assert len({L for _, L, _ in by_load["rl"]}) == 6
CHECK
  if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
    [ -s out/monte_carlo_histograms.png ] && [ -s out/monte_carlo_scatter.png ] && [ -s out/metrics_against_axis.png ] ||
      fail "plots: $(ls out)"
  fi
}

start_case 4 4 "CASE SCRATCH QUORVANE CRASHING_LIBRARY" "$@"
quorvane=$3 crashing_library=$4
"case_$name"
end_case
