#!/usr/bin/env bash
# The shared object must define simuser and nothing else, and call nothing
# outside itself (no allocation, I/O or math library).
set -euo pipefail
library=$1
defined=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if [ "$defined" != "simuser" ]; then
  echo "FAIL: $library exports:"; echo "$defined"; exit 1
fi
# Weak references the C runtime start-up code adds are the only imports allowed.
imports=$(nm -D --undefined-only "$library" | awk '$1 != "w" {print $2}' | sort)
if [ -n "$imports" ]; then
  echo "FAIL: $library imports:"; echo "$imports"; exit 1
fi
echo "ok: $library exports simuser only and imports nothing"
