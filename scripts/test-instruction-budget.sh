#!/usr/bin/env bash
# Instruction budget of one simuser call: 100,000 calls of the 10 kHz / 1 us
# sequence under callgrind, counting every instruction executed inside simuser
# (the entry included). Instructions, not time: the figure does not depend on
# the machine's load. Usage: test-instruction-budget.sh [build dir] (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/default}
budget=43      # [instructions per call], Release build on x86-64
calls=100000

driver="$build_dir/bin/quorvane_step_sequence"
if [ ! -x "$driver" ]; then
  echo "instruction budget: $driver is missing; build the default preset first" >&2
  exit 1
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ "$build_type" != "Release" ]; then
  echo "instruction budget: $build_dir is a '$build_type' build; the budget is for Release" >&2
  exit 1
fi
if [ "$(uname -m)" != "x86_64" ]; then
  echo "instruction budget: the budget is set for x86-64, this is $(uname -m); not checked"
  exit 0
fi

profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$profile" --collect-atstart=no --toggle-collect=simuser \
  "$driver" --calls "$calls" >/dev/null 2>&1
instructions=$(sed -n 's/^summary: *//p' "$profile")
if [ -z "$instructions" ] || [ "$instructions" -eq 0 ]; then
  echo "instruction budget: callgrind counted nothing inside simuser" >&2
  exit 1
fi
per_call=$(awk -v i="$instructions" -v n="$calls" 'BEGIN { printf "%.2f", i / n }')
echo "instruction budget: $per_call instructions per simuser call ($instructions over $calls calls; budget $budget)"
if awk -v p="$per_call" -v b="$budget" 'BEGIN { exit !(p > b) }'; then
  echo "instruction budget: FAILED, above $budget per call" >&2
  exit 1
fi
