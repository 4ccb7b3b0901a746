#!/usr/bin/env bash
# The firmware stage: the controller's sources built for Cortex-M7, M4F, M33
# and M55, run under QEMU and compared with the Release Linux library bit
# for bit (a NaN matching any NaN), with the instruction budget per board;
# three more host builds of the library alone (Debug g++, Release and Debug
# clang++) are held to the same contract. The Linux build named (default
# build/default) must exist: its quorvane_firmware_host makes the streams and
# its library is the reference.
# Usage: test-firmware.sh [LINUX_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=$(realpath -m "${1:-build/default}")
host_tool=$linux_build/bin/quorvane_firmware_host
[ -x "$host_tool" ] || { echo "test-firmware.sh: no $host_tool; build the Linux preset first" >&2; exit 2; }

host_libraries=()
for variant in debug-gcc release-clang debug-clang; do
  cmake --preset "host-$variant" >/dev/null
  cmake --build --preset "host-$variant"
  host_libraries+=("${variant//-/_}=$PWD/build/host-$variant/bin/libquorvane_pu.so")
done
host_list=$(IFS=';'; echo "${host_libraries[*]}")

for board in cortex-m7 cortex-m4f cortex-m33 cortex-m55; do
  extra=()
  # The host builds are compared once, in the first board's run.
  [ "$board" = cortex-m7 ] && extra=(-DQUORVANE_FIRMWARE_HOST_LIBRARIES="$host_list")
  cmake --preset "$board" -DQUORVANE_FIRMWARE_HOST_TOOL="$host_tool" "${extra[@]}"
  cmake --build --preset "$board"
  ctest --preset "$board"
done
