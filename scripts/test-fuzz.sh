#!/usr/bin/env bash
# Fuzzing stage: builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target, in parallel, for a bounded
# time from its checked-in seeds. A failing input is kept in build/fuzz/findings;
# add it under fuzz/regressions/<target>/ so the test suite replays it.
# Usage: test-fuzz.sh [seconds per target] (default 60, or QUORVANE_FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${QUORVANE_FUZZ_SECONDS:-60}}
targets=(call_sequence csv_reader netlist_checker)

cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]/#/quorvane_fuzz_}"

build=build/fuzz
findings="$build/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
for target in "${targets[@]}"; do
  # Fresh copies of the seeds: the corpus grown by a run is not kept.
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  "$build/bin/quorvane_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work/$target" \
    >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 executions in \2 s/p' "$work/$target.log")
    echo "fuzz $target: clean, $runs"
  else
    failed=1
    echo "fuzz $target: FAILED; the input is in $findings/" >&2
    grep -v '^#\|^INFO\|^ *"' "$work/$target.log" | head -40 >&2
  fi
done
exit "$failed"
