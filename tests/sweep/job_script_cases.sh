#!/usr/bin/env bash
# quorvane sweep --slurm and sweep status without a cluster: fake sbatch and
# squeue on PATH record what they were given, and the job script is run by hand
# as an array task would run it. One case per run:
#   hostile_folder_name: a folder name holding a newline, $(), backquotes,
#     quotes, ";" and "%" is data in the job script (no injected command runs),
#     which still runs its shard; sbatch gets the name with "%" escaped;
#   job_script_shellcheck: the generated job scripts pass shellcheck;
#   backslash_folder_refused: a name Slurm cannot keep is refused before anything is written;
#   status_queue_fails: squeue failing, missing or unreadable is an error, and nothing is resubmitted;
#   status_reads_queue: queued tasks (one per line or combined) are queued, not missing;
#   queue_timeout: an squeue or sbatch that hangs is killed, with what it started, after
#     --queue-timeout: exit 2 and a message, nothing resubmitted or left written; the
#     timeout's value is checked;
#   failed_submission_rolled_back: an sbatch that fails, is killed, hangs or is not there leaves
#     no part of the submission: a new folder is gone, an existing one (this plan's, or empty) is
#     as it was; the message says what sbatch printed.
# Usage: job_script_cases.sh --list
#        job_script_cases.sh CASE SCRATCH QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

run() {
  rc=0
  PATH="$fake:$PATH" "$quorvane" "$@" >stdout.txt 2>stderr.txt </dev/null || rc=$?
  out=$(<stdout.txt)
  err=$(<stderr.txt)
}

# Two short runs that pass (the sweep tests' grid at L = 1 mH, C = 20 and 35 uF).
write_passing_plan() {
  printf '[base]\nduration = 0.1\nwindow-cycles = 3\n[axes]\nL = [1e-3]\nC = [20e-6, 35e-6]\n' >"$1"
}

# fake/sbatch prints job id 4242 and appends its arguments (NUL-separated, one
# call per file) to sbatch-calls/; fake/squeue prints squeue.out and exits with
# squeue.rc. Only shell builtins: PATH may hold nothing else.
make_fakes() {
  mkdir -p fake sbatch-calls
  local calls=$PWD/sbatch-calls
  cat >fake/sbatch <<FAKE
#!/bin/sh
n=0
while [ -e "$calls/\$n" ]; do n=\$((n + 1)); done
printf '%s\0' "\$@" >"$calls/\$n"
echo 4242
FAKE
  cat >fake/squeue <<FAKE
#!/bin/sh
[ -f "$PWD/squeue.out" ] && while IFS= read -r line; do printf '%s\n' "\$line"; done <"$PWD/squeue.out"
exit \$(if [ -f "$PWD/squeue.rc" ]; then read -r rc <"$PWD/squeue.rc"; echo "\$rc"; else echo 0; fi)
FAKE
  chmod +x fake/sbatch fake/squeue
  fake=$PWD/fake
}
sbatch_calls() { find sbatch-calls -type f | wc -l; }
# The argument of sbatch call N that starts with PREFIX.
sbatch_argument() {
  local -a arguments
  local a
  mapfile -d '' arguments <"sbatch-calls/$1"
  for a in "${arguments[@]}"; do [[ "$a" != "$2"* ]] || printf '%s' "$a"; done
}

case_hostile_folder_name() {
  make_fakes
  write_passing_plan plan.toml
  local folder
  folder=$'swept\ntouch PWNED;echo INJECTED #\n$(touch PWNED_subst) `touch PWNED_back` \'single\' "double";x 100%A'
  run sweep plan.toml --slurm --array-size 2 -o "$folder" -q
  [ "$rc" = 0 ] || fail "submission exit $rc: $err"
  [ "$out" = 4242 ] || fail "job id printed: $out"
  [ -f "$folder/slurm/job.sh" ] || fail "no job script in the folder"
  local expected="--output=$(pwd -P)/${folder//%/%%}/slurm/task-%A_%a.out"
  [ "$(sbatch_argument 0 --output=)" = "$expected" ] ||
    fail "sbatch $(sbatch_argument 0 --output=), not $expected"
  # The array tasks, run as Slurm would run them.
  local task
  for task in 0 1; do
    rc=0
    SLURM_ARRAY_TASK_ID=$task SLURM_CPUS_PER_TASK=1 PATH="$fake:$PATH" sh "$folder/slurm/job.sh" \
      >"task-$task.out" 2>&1 </dev/null || rc=$?
    [ "$rc" = 0 ] || fail "task $task exit $rc: $(cat "task-$task.out")"
  done
  if grep -q INJECTED task-*.out; then fail "an injected echo ran"; fi
  local pwned
  pwned=$(find . -name 'PWNED*' | head -3)
  [ -z "$pwned" ] || fail "injected commands ran: $pwned"
  [ -f "$folder/shards/shard-0-of-2.sqlite" ] && [ -f "$folder/shards/shard-1-of-2.sqlite" ] ||
    fail "the tasks wrote no shard stores: $(ls "$folder" "$folder/shards" 2>&1)"
  run sweep status "$folder"
  [ "$rc" = 0 ] && [[ "$out" == *"2 of 2 shards done, 0 missing"* ]] || fail "status $rc: $out $err"
  run sweep collect "$folder" --no-plots
  [ "$rc" = 0 ] && [[ "$out" == *"2 runs added"* ]] || fail "collect $rc: $out $err"
  # Outside an array task the script stops at once, running nothing.
  rc=0
  env -u SLURM_ARRAY_TASK_ID sh "$folder/slurm/job.sh" >untasked.out 2>&1 </dev/null || rc=$?
  [ "$rc" != 0 ] && grep -q "SLURM_ARRAY_TASK_ID" untasked.out || fail "untasked: $rc $(cat untasked.out)"
}

case_job_script_shellcheck() {
  command -v shellcheck >/dev/null || { fail "shellcheck is not installed (scripts/install-deps.sh)"; exit 1; }
  make_fakes
  write_passing_plan plan.toml
  local -a folders=(plain $'new\nline $(x) `y` \'q\' "d";%' "with space")
  local folder
  for folder in "${folders[@]}"; do
    run sweep plan.toml --call-timeout 200 --slurm --array-size 2 --partition test -o "$folder" -q
    [ "$rc" = 0 ] || fail "submission to '$folder' exit $rc: $err"
    grep -q -- "'--call-timeout' '200'" "$folder/slurm/job.sh" || fail "--call-timeout not forwarded"
    shellcheck --severity=style "$folder/slurm/job.sh" >shellcheck.txt 2>&1 ||
      fail "shellcheck on '$folder': $(cat shellcheck.txt)"
  done
  # No path in a comment: a newline in it would end the comment.
  if grep -n '^#' "${folders[1]}/slurm/job.sh" | grep -v '^1:#!' | grep -q "new\|line"; then
    fail "a comment holds the folder: $(grep '^#' "${folders[1]}/slurm/job.sh")"
  fi
}

case_backslash_folder_refused() {
  make_fakes
  write_passing_plan plan.toml
  local dry
  for dry in --dry-run ""; do
    run sweep plan.toml --slurm -o 'back\slash' -q ${dry:+"$dry"}
    [ "$rc" = 2 ] && [[ "$err" == *"backslash"* ]] || fail "exit $rc $dry: $err"
  done
  [ ! -e 'back\slash' ] || fail "the folder was written: $(ls -A 'back\slash')"
  [ "$(sbatch_calls)" = 0 ] || fail "sbatch was called"
}

# A submitted sweep of two shards, neither run.
submitted_sweep() {
  make_fakes
  write_passing_plan plan.toml
  run sweep plan.toml --slurm --array-size 2 -o out -q
  [ "$rc" = 0 ] || fail "submission exit $rc: $err"
}

case_status_queue_fails() {
  submitted_sweep status_queue_fails
  cp out/slurm/job.json job-before.json
  # Each: what squeue prints, its exit code ("" for no squeue at all), the message expected.
  local -a queues=(
    "slurm_load_jobs error: Unable to contact slurm controller (connect failure)" 1 "squeue failed (exit code 1): slurm_load_jobs error"
    "" 143 "squeue failed (exit code 143)"
    "4242_x" 0 "squeue printed '4242_x'"
    "4242_[0-" 0 "squeue printed '4242_[0-'"
    "" "" "squeue is not in PATH"
  )
  local i
  for ((i = 0; i < ${#queues[@]}; i += 3)); do
    printf '%s\n' "${queues[i]}" >squeue.out
    if [ -n "${queues[i + 1]}" ]; then
      echo "${queues[i + 1]}" >squeue.rc
      run sweep status out --resubmit
    else
      # Without squeue, and without the machine's own on PATH.
      rm fake/squeue
      rc=0
      PATH="$fake" "$quorvane" sweep status out --resubmit >stdout.txt 2>stderr.txt </dev/null || rc=$?
      out=$(<stdout.txt) err=$(<stderr.txt)
    fi
    [ "$rc" = 2 ] || fail "queue #$((i / 3)): exit $rc, not 2: $out"
    [[ "$err" == *"${queues[i + 2]}"* ]] || fail "queue #$((i / 3)): expected '${queues[i + 2]}' in: $err"
    [[ "$out" != *missing* ]] || fail "queue #$((i / 3)): shards called missing: $out"
  done
  [ "$(sbatch_calls)" = 1 ] || fail "resubmitted: $(sbatch_calls) sbatch calls"
  cmp -s job-before.json out/slurm/job.json || fail "the job record changed"
}

case_status_reads_queue() {
  submitted_sweep status_reads_queue
  # Each: what squeue prints (other jobs' tasks among them), the status line expected.
  local -a queues=(
    $'4242_0\n4242_1\n99_0'   "0 of 2 shards done, 0 missing, 2 queued"
    $'  4242_[0-1%1]\n77'     "0 of 2 shards done, 0 missing, 2 queued"
    $'4242_1\n99_0'           "0 of 2 shards done, 1 missing, 1 queued"
  )
  local i
  for ((i = 0; i < ${#queues[@]}; i += 2)); do
    printf '%s\n' "${queues[i]}" >squeue.out
    run sweep status out
    [ "$rc" = 1 ] || fail "queue #$((i / 2)): exit $rc, not 1: $err"
    [[ "$out" == *"${queues[i + 1]}"* ]] || fail "queue #$((i / 2)): expected '${queues[i + 1]}' in: $out"
  done
  # The last queue lacks shard 0: --resubmit submits it alone.
  run sweep status out --resubmit
  [[ "$out" == *"resubmitted 1 shards: job 4242"* ]] || fail "resubmit: $out $err"
  [ "$(sbatch_argument 1 --array=)" = "--array=0" ] || fail "resubmitted $(sbatch_argument 1 --array=)"
}

# A fake Slurm command NAME that prints a line, then waits for ever (a sleep it started, as a
# real one may start helpers); it writes its own pid and the sleep's into NAME.pids.
make_hanging() {
  cat >"fake/$1" <<FAKE
#!/bin/sh
echo "$1: waiting for the controller"
sleep 300 &
echo "\$\$ \$!" >"$PWD/$1.pids"
wait
FAKE
  chmod +x "fake/$1"
}
# True when every pid in FILE (none: the fake never ran) has ended (gone, or a zombie no one has reaped yet).
all_ended() {
  local pid state
  [ -f "$1" ] || return 0
  for pid in $(<"$1"); do
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = Z ] || return 1
  done
}
# Every file of a folder with its checksum and mode; SQLite's -wal and -shm are not content.
folder_state() {
  (cd "$1" && find . ! -name '*-wal' ! -name '*-shm' -printf '%y %m %p\n' | sort &&
    find . -type f ! -name '*-wal' ! -name '*-shm' -print0 | sort -z | xargs -0 -r md5sum)
}

case_queue_timeout() {
  submitted_sweep queue_timeout
  cp out/slurm/job.json job-before.json
  make_hanging squeue
  local started=$SECONDS
  run sweep status out --resubmit --queue-timeout 0.5
  [ "$rc" = 2 ] || fail "hanging squeue: exit $rc, not 2: $out"
  [[ "$err" == *"cannot tell which shards are queued: squeue did not end within 0.5 s (--queue-timeout) and was killed: squeue: waiting for the controller"* ]] ||
    fail "hanging squeue: $err"
  [[ "$out" != *missing* ]] || fail "hanging squeue: shards called missing: $out"
  ((SECONDS - started < 30)) || fail "status took $((SECONDS - started)) s with a 0.5 s timeout"
  all_ended squeue.pids || fail "squeue or what it started still runs: $(cat squeue.pids)"
  [ "$(sbatch_calls)" = 1 ] || fail "resubmitted: $(sbatch_calls) sbatch calls"
  # An answering queue without the shards, and an sbatch that hangs on the resubmission.
  printf '#!/bin/sh\nexit 0\n' >fake/squeue
  make_hanging sbatch
  run sweep status out --resubmit --queue-timeout 0.5
  [ "$rc" = 2 ] && [[ "$err" == *"sbatch did not end within 0.5 s (--queue-timeout) and was killed"* ]] ||
    fail "hanging sbatch on --resubmit: exit $rc: $err"
  all_ended sbatch.pids || fail "sbatch or what it started still runs: $(cat sbatch.pids)"
  cmp -s job-before.json out/slurm/job.json || fail "the job record changed"
  # A hanging sbatch on a submission.
  rm -f sbatch.pids
  run sweep plan.toml --slurm -o fresh -q --queue-timeout 0.5
  [ "$rc" = 2 ] && [[ "$err" == *"sbatch did not end within 0.5 s (--queue-timeout) and was killed"* ]] ||
    fail "hanging sbatch on a submission: exit $rc: $err"
  all_ended sbatch.pids || fail "sbatch or what it started still runs: $(cat sbatch.pids)"
  [ ! -e fresh ] || fail "the submission's folder was left: $(find fresh)"
  # Values that are no timeout, on both commands; squeue and sbatch are not asked.
  rm -f squeue.pids sbatch.pids
  make_hanging squeue
  local -a bad=(nan inf 0 -1 86401 1e400 10s)
  local value
  for value in "${bad[@]}"; do
    run sweep status out --queue-timeout "$value"
    [ "$rc" = 2 ] && [[ "$err" == *"--queue-timeout"* ]] || fail "status --queue-timeout $value: exit $rc: $err"
    run sweep plan.toml --slurm -o fresh -q --queue-timeout "$value"
    [ "$rc" = 2 ] && [[ "$err" == *"--queue-timeout"* ]] || fail "--slurm --queue-timeout $value: exit $rc: $err"
  done
  [ ! -e squeue.pids ] && [ ! -e sbatch.pids ] || fail "a Slurm command was run with a bad timeout"
  [ ! -e fresh ] || fail "a bad timeout wrote the folder"
}

case_failed_submission_rolled_back() {
  make_fakes
  write_passing_plan plan.toml
  # This plan's folder, submitted once as two shards; the same plan reworded, for one shard.
  run sweep plan.toml --slurm --array-size 2 -o earlier -q
  [ "$rc" = 0 ] || fail "first submission: exit $rc: $err"
  { echo "# the same grid"; cat plan.toml; } >reworded.toml
  mkdir empty
  folder_state earlier >earlier-before.txt
  # Each: the fake sbatch's body, further options, the message expected.
  local -a sbatches=(
    'echo "sbatch: error: Batch job submission failed: Invalid partition name specified" >&2; exit 1' ""
    "sbatch failed (exit code 1): sbatch: error: Batch job submission failed: Invalid partition name specified"
    'echo "sbatch: error: out of memory"; kill -9 $$' ""
    "sbatch was killed by signal 9 (Killed): sbatch: error: out of memory"
    'echo "sbatch: waiting"; sleep 300' "--queue-timeout 0.5"
    "sbatch did not end within 0.5 s (--queue-timeout) and was killed: sbatch: waiting"
  )
  local i folder
  for ((i = 0; i < ${#sbatches[@]}; i += 3)); do
    printf '#!/bin/sh\n%s\n' "${sbatches[i]}" >fake/sbatch
    local -a options
    read -ra options <<<"${sbatches[i + 1]}"
    for folder in new/deeper earlier empty; do
      run sweep reworded.toml --slurm --array-size 1 -o "$folder" -q "${options[@]}"
      [ "$rc" = 2 ] || fail "sbatch #$((i / 3)) into $folder: exit $rc, not 2: $out"
      [[ "$err" == *"${sbatches[i + 2]}"* ]] ||
        fail "sbatch #$((i / 3)) into $folder: expected '${sbatches[i + 2]}' in: $err"
    done
    [ ! -e new ] || fail "sbatch #$((i / 3)): the new folder was left: $(find new)"
    [ -d empty ] && [ -z "$(ls -A empty)" ] ||
      fail "sbatch #$((i / 3)): the empty folder: $(ls -A empty 2>&1)"
    folder_state earlier >earlier-after.txt
    cmp -s earlier-before.txt earlier-after.txt ||
      fail "sbatch #$((i / 3)): the earlier folder changed: $(diff earlier-before.txt earlier-after.txt)"
  done
  # No sbatch at all (nor the machine's own on PATH).
  rm fake/sbatch
  rc=0
  PATH="$fake" "$quorvane" sweep plan.toml --slurm -o new/deeper -q >stdout.txt 2>stderr.txt </dev/null || rc=$?
  [ "$rc" = 2 ] && grep -q "sbatch is not in PATH" stderr.txt ||
    fail "no sbatch: exit $rc: $(cat stderr.txt)"
  [ ! -e new ] || fail "no sbatch: the new folder was left: $(find new)"
}

start_case 3 3 "CASE SCRATCH QUORVANE" "$@"
quorvane=$3
"case_$name"
end_case
