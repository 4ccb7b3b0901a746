#!/usr/bin/env bash
# quorvane sweep --shard, one case per run:
#   shard_strict_parsing: only canonical i/N (decimal, no sign, space or leading
#     zero, within range) is taken, with or without --dry-run; nothing is written;
#   shard_into_other_plan: a shard into another plan's folder is refused before
#     anything is written; the same plan (reworded) is taken;
#   shard_exit_code: a shard exits as a sweep does, 1 when one of its runs fails;
#   dry_run_sees_folder: --dry-run (plain, a shard, --slurm) refuses a folder that holds
#     another plan's sweep, or is no sweep's, as the sweep itself would, writing nothing.
# Usage: shard_cases.sh --list
#        shard_cases.sh CASE SCRATCH QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

# The tests' grid (plans/grid.toml): runs 2, 4 and 5 of its six fail.
write_grid_plan() { cp "$here/plans/grid.toml" "$1"; }
# Two short runs that both pass (the grid at L = 1 mH, C = 20 and 35 uF).
write_passing_plan() {
  printf '[base]\nduration = 0.1\nwindow-cycles = 3\n[axes]\nL = [1e-3]\nC = [20e-6, 35e-6]\n' >"$1"
}
# Every file of a folder with its checksum; SQLite's -wal and -shm beside a store opened to read are not content.
folder_state() { (cd "$1" && find . -type f ! -name '*-wal' ! -name '*-shm' -print0 | sort -z | xargs -0 md5sum); }

case_shard_strict_parsing() {
  write_grid_plan plan.toml
  local -a bad=("0/99999999999" " 1/2" "+0/1" "1/2 " "-1/2" "00/2" "1/02" "0x1/2" "1/+2" "1/2/3" "1" "/2" "1/"
    "2/2" "0/0" "0/2147483648" "4294967296/1" $'0/1\n' "0 / 1")
  local shard dry
  for shard in "${bad[@]}"; do
    for dry in --dry-run ""; do
      run sweep plan.toml -o out -q --no-plots --shard "$shard" ${dry:+"$dry"}
      [ "$rc" = 2 ] || fail "--shard '$shard' $dry: exit $rc, not 2"
      [[ "$err" == *"--shard must be i/N"* ]] || fail "--shard '$shard' $dry: $err"
    done
  done
  [ ! -e out ] || fail "a refused shard wrote its folder"
  local -a good=("0/1" "1/2" "5/6" "2147483646/2147483647")
  for shard in "${good[@]}"; do
    run sweep plan.toml -o out --shard "$shard" --dry-run
    [ "$rc" = 0 ] || fail "--shard '$shard' --dry-run: exit $rc: $err"
  done
}

case_shard_into_other_plan() {
  write_grid_plan plan.toml
  sed 's/count = 3/count = 2/' plan.toml >other.toml
  # Each: how plan.toml's folder was made, the message expected for other.toml's shard.
  local -a folders=(
    "sweep plan.toml -o out -q --no-plots"                   "out/sweep.sqlite holds the results of another plan"
    "sweep plan.toml -o out -q --shard 0/2"                  "is another plan's (out/plan.toml)"
    "sweep plan.toml -o out -q --shard 1/2"                  "out/shards/shard-1-of-2.sqlite holds the results of another plan"
  )
  local i
  for ((i = 0; i < ${#folders[@]}; i += 2)); do
    rm -rf out
    local -a made
    read -ra made <<<"${folders[i]}"
    run "${made[@]}"
    [ -f out/plan.toml ] || fail "folder #$((i / 2)) not made: $err"
    folder_state out >before.txt
    run sweep other.toml -o out -q --no-plots --shard 1/2
    [ "$rc" = 2 ] || fail "folder #$((i / 2)): exit $rc, not 2: $out"
    [[ "$err" == *"${folders[i + 1]}"* ]] || fail "folder #$((i / 2)): expected '${folders[i + 1]}' in: $err"
    folder_state out >after.txt
    cmp -s before.txt after.txt || fail "folder #$((i / 2)) written: $(diff before.txt after.txt)"
  done
  # The same plan, reworded, is the same plan: its shard joins, and collect takes both.
  { echo "# the same grid"; cat plan.toml; } >reworded.toml
  run sweep reworded.toml -o out -q --shard 0/2
  [ "$rc" = 1 ] || fail "the reworded plan's shard: exit $rc: $err"
  run sweep collect out -q --no-plots
  [ "$rc" = 1 ] && [ -f out/sweep.sqlite ] || fail "collect after both shards: exit $rc: $err"
}

case_shard_exit_code() {
  write_grid_plan grid.toml
  write_passing_plan passing.toml
  # Each: plan, shard, exit code (the whole grid sweep exits 1: three runs fail).
  local -a shards=(
    grid.toml 0/1 1
    grid.toml 0/2 1
    grid.toml 1/2 1
    grid.toml 0/3 0
    passing.toml 0/1 0
    passing.toml 1/2 0
    passing.toml 4/5 0
  )
  local i
  for ((i = 0; i < ${#shards[@]}; i += 3)); do
    local plan=${shards[i]} shard=${shards[i + 1]} expected=${shards[i + 2]}
    local folder=out-${plan%.toml}-${shard/\//-of-}
    run sweep "$plan" -o "$folder" --shard "$shard" -j 2
    [ "$rc" = "$expected" ] || fail "$plan --shard $shard: exit $rc, not $expected: $out $err"
    if [ "$expected" = 1 ]; then
      [[ "$err" == *"shard $shard of sweep $folder: "*" runs failed their checks"* ]] ||
        fail "$plan --shard $shard: no reason given: $err"
    fi
    # Resumed with nothing left to run, the verdict stands.
    run sweep "$plan" -o "$folder" --shard "$shard" -q
    [ "$rc" = "$expected" ] || fail "$plan --shard $shard resumed: exit $rc, not $expected"
  done
  run sweep grid.toml -o whole -q --no-plots
  [ "$rc" = 1 ] || fail "the whole grid sweep: exit $rc, not 1"
}

case_dry_run_sees_folder() {
  write_grid_plan plan.toml
  sed 's/count = 3/count = 2/' plan.toml >other.toml
  mkdir not-a-sweep && echo "mine" >not-a-sweep/notes.txt
  echo "mine" >a-file
  # Each: how plan.toml's folder was made ("" for none), the folder.
  local -a folders=(
    "sweep plan.toml -o out -q --no-plots" out
    "sweep plan.toml -o out -q --shard 0/2" out
    "sweep plan.toml -o out -q --shard 1/2" out
    "" not-a-sweep
    "" a-file
  )
  local i mode
  for ((i = 0; i < ${#folders[@]}; i += 2)); do
    local folder=${folders[i + 1]}
    rm -rf out
    if [ -n "${folders[i]}" ]; then
      local -a made
      read -ra made <<<"${folders[i]}"
      run "${made[@]}"
    fi
    local before
    before=$(folder_state . | grep -v ' \./std')
    for mode in "" "--shard 1/2" "--slurm"; do
      local -a options
      read -ra options <<<"$mode"
      # What the sweep itself says; --slurm is left out, for no sbatch to be asked if it took the folder.
      local -a real=("${options[@]}")
      [ "$mode" != --slurm ] || real=()
      run sweep other.toml -o "$folder" -q --no-plots "${real[@]}"
      local refusal=$err
      [ "$rc" = 2 ] || fail "folder #$((i / 2)) $mode: the sweep itself exit $rc, not 2: $err"
      run sweep other.toml -o "$folder" --dry-run "${options[@]}"
      [ "$rc" = 2 ] || fail "folder #$((i / 2)) $mode: --dry-run exit $rc, not 2: $out"
      [ "$err" = "$refusal" ] || fail "folder #$((i / 2)) $mode: --dry-run said '$err', the sweep '$refusal'"
      [ -z "$out" ] || fail "folder #$((i / 2)) $mode: --dry-run printed its runs: $out"
    done
    [ "$(folder_state . | grep -v ' \./std')" = "$before" ] || fail "folder #$((i / 2)) was written"
    # This plan's own folder is taken, reworded or not.
    if [ -n "${folders[i]}" ]; then
      { echo "# the same grid"; cat plan.toml; } >reworded.toml
      run sweep reworded.toml -o "$folder" --dry-run --shard 1/2
      [ "$rc" = 0 ] && [[ "$out" == *"6 runs"* ]] || fail "folder #$((i / 2)): this plan's --dry-run: exit $rc: $err"
    fi
  done
}

start_case 3 3 "CASE SCRATCH QUORVANE" "$@"
quorvane=$3
"case_$name"
end_case
