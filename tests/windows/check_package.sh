#!/usr/bin/env bash
# The Windows archive as a user gets it: it holds the DLL, the header, the tool
# and the README, and once unpacked the tool runs (here under Wine) with the
# DLL beside it and reproduces the golden trace.
# Usage: check_package.sh BUILD_DIR SCRATCH_DIR GOLDEN_DIR WINE
set -euo pipefail
build=$1 scratch=$2 golden=$3 wine=$4
rm -rf "$scratch"; mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -B "$scratch" >/dev/null
archive=$(find "$scratch" -maxdepth 1 -name 'quorvane-*-windows-*.zip')
[ -n "$archive" ] || { echo "FAIL: no Windows archive made"; exit 1; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$archive")
top=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d)
for entry in bin/quorvane.exe bin/quorvane_pu.dll include/quorvane_pu.h README.txt; do
  [ -f "$top/$entry" ] || { echo "FAIL: $(basename "$archive") lacks $entry"; exit 1; }
done
echo "ok: $(basename "$archive") holds $(cd "$top" && find . -type f | sort | tr '\n' ' ')"
cd "$scratch"
cp "$golden/sine_tracking_input.csv" input.csv
"$wine" "$top/bin/quorvane.exe" replay -q input.csv -o output.csv >/dev/null 2>messages.txt </dev/null ||
  { echo "FAIL: the unpacked tool: $(cat messages.txt)"; exit 1; }
cmp output.csv "$golden/sine_tracking_output.csv"
echo "ok: the unpacked tool with its DLL reproduces the golden output byte for byte"
