#!/usr/bin/env bash
# The files of `quorvane simulate` stay byte for byte those of the recorded
# reference runs (reference/digests.txt: sha256 of waveforms.csv, envelope.csv
# and metrics.json, the latter with the tool's version, source revision and
# library path masked, since those name the build and not the run).
# usage: output_identity_cases.sh --list
#        output_identity_cases.sh CASE SCRATCH_DIR QUORVANE DIGESTS
set -euo pipefail

# case | arguments (split into words)
cases=(
  "default|"
  "nonlinear|--load nonlinear"
  "ripple_step_decimation|--vdc-ripple 20 --step-time 0.25 --step-to nonlinear --decimation 7 --full-rate-cycles 1.5"
)

if [ "${1:-}" = "--list" ]; then
  for entry in "${cases[@]}"; do echo "${entry%%|*}"; done
  exit 0
fi
name=$1 scratch=$2 quorvane=$3 digests=$4
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"

arguments=""
for entry in "${cases[@]}"; do [ "${entry%%|*}" = "$name" ] && arguments=${entry#*|}; done
# shellcheck disable=SC2086  # the arguments are words
"$quorvane" simulate --quiet --no-plots -o run $arguments

mask() { sed -E 's/^( *"(library|source_revision|version)": )"[^"]*"/\1"-"/' "$1"; }
failures=0
for file in waveforms.csv envelope.csv metrics.json; do
  if [ "$file" = metrics.json ]; then
    actual=$(mask run/$file | sha256sum | cut -d' ' -f1)
  else
    actual=$(sha256sum < run/$file | cut -d' ' -f1)
  fi
  expected=$(awk -v c="$name" -v f="$file" '$1 == c && $2 == f { print $3 }' "$digests")
  [ -n "$expected" ] || { echo "FAIL: no reference digest for $name $file" >&2; failures=$((failures + 1)); continue; }
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $name: $file differs from the reference run (sha256 $actual, reference $expected)" >&2
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
