#!/usr/bin/env bash
# Whole `quorvane simulate` runs, the default 0.5 s, against today's way in
# the same call, runs paired A B A B ... (farm-bench when present; otherwise
# timed here), with the ratio printed:
#   1. with plots: against BASELINE's run with plots, or, without BASELINE,
#      against this tool's run without plots followed by the plot script as it
#      was before (sequential, re-parsing the CSV files; taken from git at
#      d4eae40);
#   2. without plots: against BASELINE's run without plots (needs BASELINE).
# usage: run_benchmark.sh QUORVANE [BASELINE_QUORVANE] [RUNS]
set -euo pipefail
quorvane=$(realpath "$1")
baseline=${2:+$(realpath "$2")}
runs=${3:-9}
source_dir=$(dirname "$(realpath "$0")")/..
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

if [ -z "$baseline" ]; then
  mkdir old_plots
  for script in plot_run.py plot_style.py; do
    git -C "$source_dir" show "d4eae40:workbench/plots/$script" > "old_plots/$script" \
      || { echo "run_benchmark.sh: cannot take the old plot scripts from git; give BASELINE_QUORVANE" >&2; exit 2; }
  done
fi

# Median of the pairwise ratios A/B over $runs pairs, wall time, after one warm-up pair.
pairs() {
  local a=$1 b=$2
  if command -v farm-bench > /dev/null; then
    farm-bench -n "$runs" --vs "sh -c '$b'" -- sh -c "$a"
    return
  fi
  local ratios=() i start mid end
  for i in $(seq 0 "$runs"); do
    start=$(date +%s%N); sh -c "$a" > /dev/null; mid=$(date +%s%N); sh -c "$b" > /dev/null; end=$(date +%s%N)
    [ "$i" -eq 0 ] || ratios+=("$(( (mid - start) * 1000 / (end - mid) ))")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { printf "median ratio A/B %.3f\n", r[int((NR + 1) / 2)] / 1000 }'
}

echo "== 1. the default run with plots (A: this tool; B: ${baseline:-this tool --no-plots, then the old plot script})"
if [ -n "$baseline" ]; then
  pairs "$quorvane simulate -q -o a" "$baseline simulate -q -o b"
else
  pairs "$quorvane simulate -q -o a" \
    "$quorvane simulate -q --no-plots -o b && /usr/bin/python3 $scratch/old_plots/plot_run.py b"
fi
echo "   target: at most 0.35"

if [ -n "$baseline" ]; then
  echo "== 2. the default run without plots (A: this tool; B: $baseline)"
  pairs "$quorvane simulate -q --no-plots -o a" "$baseline simulate -q --no-plots -o b"
  echo "   target: at most 0.5"
else
  echo "== 2. without plots: give BASELINE_QUORVANE (today's tool built beside); quorvane_recording_benchmark compares the writer and the DFT"
fi
