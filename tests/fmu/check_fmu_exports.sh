#!/usr/bin/env bash
# An FMU binary must define the functions of its FMI version and nothing else,
# and need no C++ runtime of the build machine.
# Usage: check_fmu_exports.sh BINARY PREFIX COUNT (fmi2 34, fmi3 75)
set -euo pipefail
binary=$1 prefix=$2 count=$3
defined=$(nm -D --defined-only "$binary" | awk '{print $3}' | sort)
others=$(grep -v -E "^${prefix}[A-Za-z0-9]+\$" <<<"$defined" || true)
if [ -n "$others" ]; then
  echo "FAIL: $binary exports more than the $prefix functions:"; echo "$others"; exit 1
fi
found=$(grep -c . <<<"$defined")
if [ "$found" -ne "$count" ]; then
  echo "FAIL: $binary exports $found $prefix functions, not $count:"; echo "$defined"; exit 1
fi
needed=$(readelf -d "$binary" | awk '/NEEDED/ {print $NF}' | tr -d '[]' | sort | tr '\n' ' ')
case "$needed" in
  *stdc++* | *gcc_s*) echo "FAIL: $binary needs $needed"; exit 1 ;;
esac
echo "ok: $binary exports its $count $prefix functions only (needs: $needed)"
