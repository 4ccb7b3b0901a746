#!/usr/bin/env bash
# quorvane sweep and the files around a plan, one case per run:
#   plan_not_a_regular_file: a device, a FIFO, a folder or an oversized file is no plan (exit 2, nothing written);
#   changed_file_refused: the files a plan names are part of it; a resume after one changed is refused naming it;
#   file_changed_mid_sweep: a run refuses a file changed since the sweep began; each run records what it read;
#   concurrent_sweeps_locked: a second sweep into a folder in use is told so, or waits with --wait;
#   read_only_folder: a read-only sweep folder is reported as read-only;
#   killed_worker_interrupted: a worker killed from outside is "interrupted", retried on a resume, and leaves no
#     library copy in $TMPDIR.
# Usage: plan_file_cases.sh --list
#        plan_file_cases.sh CASE SCRATCH QUORVANE STALLING_LIBRARY
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

# A column of the store's runs, in run order, joined by commas.
runs_column() {
  /usr/bin/python3 -c "import sqlite3, sys; print(','.join(str(r[0]) for r in sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True).execute('select ' + sys.argv[2] + ' from runs order by run')))" "$1" "$2"
}

case_plan_not_a_regular_file() {
  mkfifo fifo
  mkdir folder
  truncate -s 17M large.toml
  printf '[base]\nduration = 0.1\0\n' >nul.toml
  local -a plans=(/dev/zero "not a regular file" fifo "not a regular file" folder "directory"
    large.toml "larger than 16 MiB" nul.toml "NUL byte")
  local mode
  for ((i = 0; i < ${#plans[@]}; i += 2)); do
    for mode in --dry-run -q; do
      # A file-size limit and a time limit: a tool that reads such a plan must not fill the disk or hang the test.
      rc=0
      (ulimit -f 4096 && timeout 20 "$quorvane" sweep "${plans[i]}" "$mode" --no-plots -o out >stdout.txt 2>stderr.txt </dev/null) || rc=$?
      err=$(<stderr.txt)
      [ "$rc" = 2 ] || fail "${plans[i]} $mode: exit $rc, not 2: $err"
      [[ "$err" == *"${plans[i + 1]}"* ]] || fail "${plans[i]} $mode: expected '${plans[i + 1]}' in: $err"
      [ ! -e out ] || fail "${plans[i]} $mode: wrote $(ls -A out | head -3)"
      rm -rf out
    done
  done
}

# Each way a plan names a file: its lines in the plan, the file swapped for another, its store cut to half its runs.
case_changed_file_refused() {
  cp "$here/../loop/library_tuning.json" t.json
  /usr/bin/python3 -c "import json; j = json.load(open('t.json')); j['proportional_gain'] *= 0.9; json.dump(j, open('t2.json', 'w'))"
  cp t.json a.json
  cp "$(dirname "$quorvane")/libquorvane_pu.so" lib.so
  cp "$stalling_library" lib2.so
  cp "$here/../../workbench/ngspice/netlists/user_netlist_example.cir" n.cir
  { cat n.cir && echo '* another revision'; } >n2.cir
  # [base] lines | [axes] lines | the file swapped | its other contents | how many of the 4 runs read it
  local -a cases=(
    'tuning = "t.json"'                         'vdc = [380, 400, 420, 440]'                  t.json  t2.json  4
    ''                                          $'vdc = [380, 420]\ntuning = ["a.json", "t.json"]' t.json t2.json 2
    'library = "lib.so"'                        'vdc = [380, 400, 420, 440]'                  lib.so  lib2.so  4
    $'engine = "ngspice"\nnetlist = "n.cir"'    'vdc = [380, 400, 420, 440]'                  n.cir   n2.cir   4
  )
  local base axes swapped other readers digest recorded
  for ((i = 0; i < ${#cases[@]}; i += 5)); do
    base=${cases[i]} axes=${cases[i + 1]} swapped=${cases[i + 2]} other=${cases[i + 3]} readers=${cases[i + 4]}
    if [[ "$base" == *ngspice* ]] && [[ "$("$quorvane" simulate --help)" != *"{builtin,ngspice}"* ]]; then
      echo "skipped [changed_file_refused]: $swapped: this build has no ngspice engine"
      continue
    fi
    rm -rf out && cp "$swapped" original
    printf '[base]\nduration = 0.1\nwindow-cycles = 3\n%s\n[axes]\n%s\n' "$base" "$axes" >plan.toml
    run sweep plan.toml -o out -q --no-plots
    [ "$rc" = 0 ] || { fail "$swapped: the first sweep exit $rc: $err"; continue; }
    # A sweep stopped half way: its last two runs not stored.
    /usr/bin/python3 -c "import sqlite3; c = sqlite3.connect('out/sweep.sqlite'); c.execute('delete from runs where run >= 2'); c.commit()"
    cp out/sweep.sqlite before.sqlite
    cp "$other" "$swapped"
    run sweep plan.toml -o out -q --no-plots
    [ "$rc" = 2 ] || fail "$swapped: a resume with it changed: exit $rc, not 2"
    [[ "$err" == *"the file $swapped has changed since the runs in the sweep store out/sweep.sqlite"* ]] ||
      fail "$swapped: the refusal does not name it: $err"
    /usr/bin/python3 "$here/same_results.py" before.sqlite out/sweep.sqlite >/dev/null ||
      fail "$swapped: the refused resume changed the store"
    # Put back as it was: the sweep resumes, and every run records the digest it read.
    cp original "$swapped"
    run sweep plan.toml -o out --no-plots
    [ "$rc" = 0 ] || fail "$swapped: the resume with the file restored: exit $rc: $err"
    [[ "$out" == *"resuming: 2 of 4 runs"* ]] || fail "$swapped: not resumed: $out"
    digest=$(sha256sum "$swapped" | cut -d' ' -f1)
    recorded=$(runs_column out/sweep.sqlite "json_extract(input_files, '\$.\"$swapped\"')" | tr ',' '\n' | grep -v None | sort | uniq -c)
    [ "$(echo $recorded)" = "$readers $digest" ] ||
      fail "$swapped: input_files: $(runs_column out/sweep.sqlite input_files)"
  done
}

# Waits (up to 20 s) for the stalling library to write its pid file; prints the pid.
stalled_pid() {
  for _ in $(seq 200); do
    [ -s "$1.pid" ] && { cat "$1.pid"; return 0; }
    sleep 0.1
  done
  return 1
}

# The stalling library's plan: two runs on one worker, the first of them held while stall.flag exists.
write_stalling_plan() {
  printf '[base]\nduration = 0.1\nwindow-cycles = 3\nlibrary = "%s"\n[axes]\nvdc = [380, 420]\n' "$stalling_library" >"$1"
}

case_concurrent_sweeps_locked() {
  # Started together, again and again: one runs, the other is told the folder is in use (or resumes it after).
  cp "$here/plans/grid.toml" grid.toml
  local pair a b
  for pair in 1 2 3 4 5 6; do
    (code=0 && "$quorvane" sweep grid.toml -o "pair$pair" -q --no-plots >a.txt 2>&1 </dev/null || code=$? && echo $code >a.rc) &
    (code=0 && "$quorvane" sweep grid.toml -o "pair$pair" -q --no-plots >b.txt 2>&1 </dev/null || code=$? && echo $code >b.rc) &
    wait
    for b in a b; do
      a=$(<$b.rc)
      if [ "$a" = 2 ]; then
        grep -q "another sweep is using this folder" $b.txt || fail "pair $pair: $(<$b.txt)"
      elif [ "$a" != 1 ]; then
        fail "pair $pair: exit $a (1: three runs fail): $(<$b.txt)"
      fi
    done
    [ "$(runs_column "pair$pair/sweep.sqlite" status)" = "pass,pass,fail,pass,fail,fail" ] ||
      fail "pair $pair: the store holds $(runs_column "pair$pair/sweep.sqlite" status)"
  done

  # Held for certain: a sweep whose first run stalls until its flag is removed.
  write_stalling_plan plan.toml
  touch stall.flag
  QUORVANE_TEST_STALL=$PWD/stall.flag "$quorvane" sweep plan.toml -o out -j 1 -q --no-plots --call-timeout 100 \
    >first.txt 2>&1 </dev/null &
  local first=$!
  if ! stalled_pid stall.flag >/dev/null; then
    fail "the first sweep never reached its stalling run: $(<first.txt)"
    rm -f stall.flag && wait $first || true
    return
  fi
  run sweep plan.toml -o out -q --no-plots
  [ "$rc" = 2 ] || fail "a second sweep into the busy folder: exit $rc, not 2: $err"
  [[ "$err" == *"another sweep is using this folder (process $first): out"* ]] ||
    fail "the second sweep said: $err"
  # With --wait: it waits, then resumes what the first one stored.
  "$quorvane" sweep plan.toml -o out --no-plots --wait >waited.txt 2>&1 </dev/null &
  local waiting=$!
  sleep 1
  kill -0 $waiting 2>/dev/null || fail "--wait did not wait: $(<waited.txt)"
  rm stall.flag
  rc=0 && wait $first || rc=$?
  [ "$rc" = 1 ] || fail "the first sweep: exit $rc (its runs fail: 1): $(<first.txt)"
  rc=0 && wait $waiting || rc=$?
  [ "$rc" = 1 ] || fail "the waiting sweep: exit $rc (1): $(<waited.txt)"
  grep -q "waiting for another sweep using out" waited.txt && grep -q "resuming: 2 of 2 runs" waited.txt ||
    fail "the waiting sweep said: $(<waited.txt)"
}

# A finished sweep's folder made read-only: a read-only bind mount as root (where permissions do not stop
# writes), its permissions otherwise. Then a resume and a collect say "read-only" and write nothing.
case_read_only_folder() {
  cp "$here/plans/grid.toml" plan.toml
  run sweep plan.toml -o out -q --no-plots
  [ "$rc" = 1 ] || fail "the sweep: exit $rc (1): $err"
  rm -f out/sweep.sqlite.lock
  local listing command
  listing=$(ls -lA --time-style=full-iso out)
  command="\"$quorvane\" sweep plan.toml -o out -q --no-plots >resume.txt 2>&1 </dev/null; echo \$? >resume.rc;
    \"$quorvane\" sweep collect out -q --no-plots >collect.txt 2>&1 </dev/null; echo \$? >collect.rc"
  if [ "$(id -u)" = 0 ]; then
    if ! unshare -m sh -c "mount --bind out out && mount -o remount,ro,bind out out && $command" 2>mount.txt; then
      echo "SKIP [read_only_folder]: no read-only bind mount here: $(<mount.txt)"
      exit 77
    fi
  else
    chmod a-w out out/*
    sh -c "$command"
    chmod u+w out out/*
  fi
  for command in resume collect; do
    [ "$(<$command.rc)" = 2 ] || fail "$command: exit $(<$command.rc), not 2: $(<$command.txt)"
    grep -q "read-only" $command.txt || fail "$command does not say read-only: $(<$command.txt)"
    grep -q "not a sweep" $command.txt && fail "$command: $(<$command.txt)"
  done
  [ "$(ls -lA --time-style=full-iso out)" = "$listing" ] || fail "the folder changed"
}

# A worker killed from outside in the middle of a run (the stalling library holds the first one).
case_killed_worker_interrupted() {
  write_stalling_plan plan.toml
  mkdir tmp
  touch stall.flag
  TMPDIR=$PWD/tmp QUORVANE_TEST_STALL=$PWD/stall.flag "$quorvane" sweep plan.toml -o out -j 1 --no-plots \
    --call-timeout 100 >first.txt 2>&1 </dev/null &
  local sweep=$! worker
  if ! worker=$(stalled_pid stall.flag); then
    fail "no run stalled: $(<first.txt)"
    rm -f stall.flag && wait $sweep || true
    return
  fi
  [ "$(ps -o ppid= -p "$worker" | tr -d ' ')" = "$sweep" ] || fail "$worker is no worker of $sweep"
  [ -n "$(ls -A tmp)" ] || fail "the stalled run's library copy is not in its TMPDIR"
  kill -KILL "$worker"
  rm stall.flag
  rc=0 && wait $sweep || rc=$?
  [ "$rc" = 1 ] || fail "the sweep: exit $rc (1: a run missing, the other fails): $(<first.txt)"
  [ "$(runs_column out/sweep.sqlite status)" = "interrupted,fail" ] ||
    fail "statuses: $(runs_column out/sweep.sqlite status)"
  [[ "$(runs_column out/sweep.sqlite error)" == *"ended by signal 9"* ]] ||
    fail "run 0's error: $(runs_column out/sweep.sqlite error)"
  grep -q "1 interrupted (a rerun retries them)" first.txt && grep -q "1 of 2 runs missing (a rerun" first.txt ||
    fail "the sweep said: $(<first.txt)"
  [ -z "$(ls -A tmp)" ] || fail "left in TMPDIR: $(ls -A tmp)"
  # The resume runs the interrupted run again, and only it.
  TMPDIR=$PWD/tmp QUORVANE_TEST_STALL=$PWD/stall.flag "$quorvane" sweep plan.toml -o out -j 1 --no-plots \
    >resume.txt 2>&1 </dev/null && rc=0 || rc=$?
  [ "$rc" = 1 ] || fail "the resume: exit $rc (1: both runs fail): $(<resume.txt)"
  grep -q "resuming: 1 of 2 runs" resume.txt || fail "the resume said: $(<resume.txt)"
  [ "$(runs_column out/sweep.sqlite status)" = "fail,fail" ] ||
    fail "statuses after the resume: $(runs_column out/sweep.sqlite status)"
  [ -z "$(ls -A tmp)" ] || fail "left in TMPDIR after the resume: $(ls -A tmp)"
}

# A file changed while the sweep runs: the runs after it refuse it, the resume is refused.
case_file_changed_mid_sweep() {
  cp "$stalling_library" s.so
  printf '[base]\nduration = 0.1\nwindow-cycles = 3\nlibrary = "s.so"\n[axes]\nvdc = [380, 420]\n' >plan.toml
  local before
  before=$(sha256sum s.so | cut -d' ' -f1)
  touch stall.flag
  QUORVANE_TEST_STALL=$PWD/stall.flag "$quorvane" sweep plan.toml -o out -j 1 -q --no-plots --call-timeout 100 \
    >first.txt 2>&1 </dev/null &
  local sweep=$!
  if ! stalled_pid stall.flag >/dev/null; then
    fail "no run stalled: $(<first.txt)"
    rm -f stall.flag && wait $sweep || true
    return
  fi
  # One byte more: the library still loads, but it is not the file the sweep began with.
  printf '\0' >>s.so
  rm stall.flag
  rc=0 && wait $sweep || rc=$?
  [ "$rc" = 1 ] || fail "the sweep: exit $rc (1): $(<first.txt)"
  [ "$(runs_column out/sweep.sqlite status)" = "fail,error" ] ||
    fail "statuses: $(runs_column out/sweep.sqlite status)"
  [[ "$(runs_column out/sweep.sqlite error)" == *"the file s.so changed during the sweep (SHA-256 $before when it began"* ]] ||
    fail "run 1's error: $(runs_column out/sweep.sqlite error)"
  [[ "$(runs_column out/sweep.sqlite input_files)" == "{\"s.so\":\"$before\"}"* ]] ||
    fail "run 0 does not record the library it read: $(runs_column out/sweep.sqlite input_files)"
  run sweep plan.toml -o out -q --no-plots
  [ "$rc" = 2 ] && [[ "$err" == *"the file s.so has changed since the runs"* ]] ||
    fail "the resume: exit $rc: $err"
}

start_case 4 4 "CASE SCRATCH QUORVANE STALLING_LIBRARY" "$@"
quorvane=$3 stalling_library=$4
"case_$name"
end_case
