#!/usr/bin/env bash
# Whole `quorvane simulate` runs, the default 0.5 s, against today's way in
# the same call, runs paired A B A B ... and timed here, with the median
# ratio printed:
#   1. with plots: against BASELINE's run with plots, or, without BASELINE,
#      against this tool's run without plots followed by the plot script as it
#      was at the baseline commit (sequential, re-parsing the CSV files);
#   2. without plots: against BASELINE's run without plots (needs BASELINE).
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: run_benchmark.sh [--baseline-commit COMMIT] QUORVANE [BASELINE_QUORVANE] [RUNS]
  QUORVANE             the tool to time
  BASELINE_QUORVANE    today's tool, built beside, to time against (optional)
  RUNS                 pairs of runs after one warm-up pair (default 9)
  --baseline-commit COMMIT
                       without BASELINE_QUORVANE, the commit whose plot scripts
                       (workbench/plots/plot_run.py, plot_style.py) stand for
                       today's way (default d4eae40)
  -h, --help           this text
USAGE
}

baseline_commit=d4eae40
positional=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --baseline-commit)
      [ $# -ge 2 ] || { echo "run_benchmark.sh: --baseline-commit needs a commit" >&2; exit 2; }
      baseline_commit=$2; shift 2 ;;
    --baseline-commit=*) baseline_commit=${1#*=}; shift ;;
    --) shift; positional+=("$@"); break ;;
    -*) echo "run_benchmark.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
if [ ${#positional[@]} -lt 1 ] || [ ${#positional[@]} -gt 3 ]; then
  usage >&2
  exit 2
fi
[ -x "${positional[0]}" ] || { echo "run_benchmark.sh: ${positional[0]} is not an executable" >&2; exit 2; }
quorvane=$(realpath "${positional[0]}")
baseline=""
if [ ${#positional[@]} -ge 2 ] && [ -n "${positional[1]}" ]; then
  [ -x "${positional[1]}" ] || { echo "run_benchmark.sh: ${positional[1]} is not an executable" >&2; exit 2; }
  baseline=$(realpath "${positional[1]}")
fi
runs=${positional[2]:-9}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "run_benchmark.sh: RUNS must be a positive whole number, not '$runs'" >&2; exit 2; }
source_dir=$(dirname "$(realpath "$0")")/..

if [ -z "$baseline" ]; then
  # A commit, not an option or a path: git reads it as a revision only.
  if [[ $baseline_commit == -* ]] ||
     ! commit=$(git -C "$source_dir" rev-parse --verify --quiet --end-of-options "$baseline_commit^{commit}"); then
    echo "run_benchmark.sh: $baseline_commit is not a commit of $source_dir" >&2
    exit 2
  fi
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

if [ -z "$baseline" ]; then
  mkdir old_plots
  for script in plot_run.py plot_style.py; do
    git -C "$source_dir" show "$commit:workbench/plots/$script" > "old_plots/$script" \
      || { echo "run_benchmark.sh: $baseline_commit has no workbench/plots/$script; give BASELINE_QUORVANE" >&2; exit 2; }
  done
fi

# Median of the pairwise ratios A/B over $runs pairs, wall time, after one warm-up pair.
pairs() {
  local a=$1 b=$2
  local ratios=() i start mid end
  for i in $(seq 0 "$runs"); do
    start=$(date +%s%N); sh -c "$a" > /dev/null; mid=$(date +%s%N); sh -c "$b" > /dev/null; end=$(date +%s%N)
    [ "$i" -eq 0 ] || ratios+=("$(( (mid - start) * 1000 / (end - mid) ))")
  done
  printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { printf "median ratio A/B %.3f\n", r[int((NR + 1) / 2)] / 1000 }'
}

echo "== 1. the default run with plots (A: this tool; B: ${baseline:-this tool --no-plots, then the plot script of $baseline_commit})"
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
