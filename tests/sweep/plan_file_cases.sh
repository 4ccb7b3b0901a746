#!/usr/bin/env bash
# quorvane sweep and the files around a plan, one case per run:
#   plan_not_a_regular_file: a device, a FIFO, a folder or an oversized file is no plan (exit 2, nothing written);
#   changed_file_refused: the files a plan names are part of it; a resume after one changed is refused naming it;
#   concurrent_sweeps_locked: a second sweep into a folder in use is told so, or waits with --wait;
#   read_only_folder: a read-only sweep folder is reported as read-only;
#   killed_worker_interrupted: a worker killed from outside is "interrupted", retried on a resume, and leaves no
#     library copy in $TMPDIR.
# Usage: plan_file_cases.sh --list
#        plan_file_cases.sh CASE SCRATCH QUORVANE STALLING_LIBRARY
set -euo pipefail
failures=0
fail() { echo "FAIL [$1]: $2"; failures=$((failures + 1)); }
ok() { echo "ok [$1]"; }
here=$(cd "$(dirname "$0")" && pwd)

run() {
  rc=0
  "$quorvane" "$@" >stdout.txt 2>stderr.txt </dev/null || rc=$?
  out=$(<stdout.txt)
  err=$(<stderr.txt)
}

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
      [ "$rc" = 2 ] || fail plan_not_a_regular_file "${plans[i]} $mode: exit $rc, not 2: $err"
      [[ "$err" == *"${plans[i + 1]}"* ]] || fail plan_not_a_regular_file "${plans[i]} $mode: expected '${plans[i + 1]}' in: $err"
      [ ! -e out ] || fail plan_not_a_regular_file "${plans[i]} $mode: wrote $(ls -A out | head -3)"
      rm -rf out
    done
  done
  ok plan_not_a_regular_file
}

cases=(plan_not_a_regular_file)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${cases[@]}"
  exit 0
fi
name=$1 scratch=$2 quorvane=$3 stalling_library=$4
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
"case_$name"
[ "$failures" = 0 ]
