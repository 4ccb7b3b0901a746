#!/usr/bin/env bash
# The firmware stage: the controller's sources built for Cortex-M7, M4F, M33
# and M55, run under QEMU and compared with the Release Linux library bit
# for bit (a NaN matching any NaN), with the instruction budget per board;
# three more Linux builds of the library alone (Debug g++, Release and Debug
# clang++) are held to the same contract. The Linux build named (default
# build/default) must exist: its quorvane_firmware_streams makes the streams and
# its library is the reference.
# Usage: test-firmware.sh [LINUX_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=$(realpath -m "${1:-build/default}")
streams_tool=$linux_build/bin/quorvane_firmware_streams
[ -x "$streams_tool" ] || { echo "test-firmware.sh: no $streams_tool; build the Linux preset first" >&2; exit 2; }

linux_libraries=()
for variant in debug-gcc release-clang debug-clang; do
  cmake --preset "linux-$variant" >/dev/null
  cmake --build --preset "linux-$variant"
  linux_libraries+=("${variant//-/_}=$PWD/build/linux-$variant/bin/libquorvane_pu.so")
done
linux_list=$(IFS=';'; echo "${linux_libraries[*]}")

for board in cortex-m7 cortex-m4f cortex-m33 cortex-m55; do
  extra=()
  # The Linux builds are compared once, in the first board's run.
  [ "$board" = cortex-m7 ] && extra=(-DQUORVANE_FIRMWARE_LINUX_LIBRARIES="$linux_list")
  cmake --preset "$board" -DQUORVANE_FIRMWARE_STREAMS_TOOL="$streams_tool" "${extra[@]}"
  cmake --build --preset "$board"
  ctest --preset "$board"
done
