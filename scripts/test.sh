#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Linux builds: Release and sanitized.
for preset in default sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
# Windows builds (mingw-w64): DLL tables checked, runs under Wine.
bash scripts/test-windows.sh
# Instructions per simuser call under callgrind, on the Release build.
bash scripts/test-instruction-budget.sh build/default
# libFuzzer targets (clang, sanitized), about a minute each, in parallel.
bash scripts/test-fuzz.sh
