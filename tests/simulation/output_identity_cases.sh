#!/usr/bin/env bash
# The files of `quorvane simulate` stay byte for byte those of the recorded
# reference runs (reference/digests.txt: sha256 of waveforms.csv, envelope.csv
# and metrics.json, the latter with the tool's version, source revision and
# library path masked, since those name the build and not the run).
# usage: output_identity_cases.sh --list
#        output_identity_cases.sh CASE SCRATCH_DIR QUORVANE DIGESTS
#        output_identity_cases.sh --digests QUORVANE > reference/digests.txt
#          (after a change of the outputs on purpose: the table anew)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | arguments (split into words)
cases=(
  "default|"
  "nonlinear|--load nonlinear"
  "ripple_step_decimation|--vdc-ripple 20 --step-time 0.25 --step-to nonlinear --decimation 7 --full-rate-cycles 1.5"
)

mask() { sed -E 's/^( *"(library|source_revision|version)": )"[^"]*"/\1"-"/' "$1"; }
# sha256 of one file of the folder run, metrics.json masked.
digest() {
  if [ "$1" = metrics.json ]; then mask run/$1 | sha256sum | cut -d' ' -f1; else sha256sum < run/$1 | cut -d' ' -f1; fi
}
files="waveforms.csv envelope.csv metrics.json"
# shellcheck disable=SC2086  # the arguments are words
run_case() { rm -rf run && "$quorvane" simulate --quiet --no-plots -o run $1; }

if [ "${1:-}" = "--digests" ]; then
  quorvane=$(realpath "$2")
  cd "$(mktemp -d)"
  echo "# case file sha256 (metrics.json masked), by output_identity_cases.sh --digests"
  for entry in "${cases[@]}"; do
    run_case "${entry#*|}"
    for file in $files; do echo "${entry%%|*} $file $(digest $file)"; done
  done
  rm -rf run
  exit 0
fi
case_tables=(cases)
start_case 4 4 "CASE SCRATCH_DIR QUORVANE DIGESTS" "$@"
quorvane=$3 digests=$4
entry=$(table_entry)
run_case "${entry#*|}"

for file in $files; do
  actual=$(digest $file)
  expected=$(awk -v c="$name" -v f="$file" '$1 == c && $2 == f { print $3 }' "$digests")
  [ -n "$expected" ] || { fail "no reference digest for $file"; continue; }
  [ "$actual" = "$expected" ] || fail "$file differs from the reference run (sha256 $actual, reference $expected)"
done
end_case
