#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Linux builds (CMakePresets.json workflows: configure, build, test): the
# default build with warnings as errors, lint and the instruction budget; then
# the sanitized build.
for workflow in ci sanitize; do
  cmake --workflow --preset "$workflow"
done
# Windows builds (mingw-w64): DLL tables checked, runs under Wine, their
# output compared with the Linux build's.
bash scripts/test-windows.sh build/ci
# Cortex-M firmware (M7, M4F, M33, M55) under QEMU: the same bits as the Linux library,
# instructions per call within budget (label "firmware").
bash scripts/test-firmware.sh build/ci
# libFuzzer targets (clang, sanitized), about a minute each, in parallel.
bash scripts/test-fuzz.sh
