#!/usr/bin/env bash
# The Windows builds: cross-compiled with mingw-w64, their DLL tables checked,
# and quorvane.exe run under Wine with each DLL. The Linux build of the default
# preset (or the one named) must exist already: the Wine runs must match its
# output byte for byte.
# Usage: test-windows.sh [LINUX_BUILD_DIR] (default build/default)
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=$(realpath -m "${1:-build/default}")
reference=$linux_build/bin/quorvane
[ -x "$reference" ] || { echo "test-windows.sh: no Linux build at $reference; build it first" >&2; exit 2; }

# Wine headless: no window, no debug chatter, no offer to install Mono or Gecko.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

presets=(windows-x86 windows-x64)
# Both are built before either is tested: each one's tests load the other's DLL.
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -DQUORVANE_REFERENCE_TOOL="$reference" -DQUORVANE_LINUX_FMU_DIR="$linux_build/fmu"
  cmake --build --preset "$preset"
done
# The Linux build zips the full FMUs, with both builds' Windows binaries.
cmake --build "$linux_build" --target quorvane_pu_fmi3_fmu quorvane_pu_fmi2_fmu

# preset -> the Wine loader and prefix architecture it runs under.
declare -A loader=([windows-x86]=/usr/lib/wine/wine [windows-x64]=/usr/lib/wine/wine64)
declare -A winearch=([windows-x86]=win32 [windows-x64]=win64)

stop_wineservers() {
  for preset in "${presets[@]}"; do
    [ -d "build/$preset/wineprefix" ] || continue
    WINEPREFIX="$PWD/build/$preset/wineprefix" wineserver -k >/dev/null 2>&1 || true
  done
}
trap stop_wineservers EXIT

# Each build has a prefix of its own. It is made, and its wineserver started,
# here rather than inside CTest: making a prefix takes seconds, and a wineserver
# started by a test keeps CTest's output pipe open until it exits.
for preset in "${presets[@]}"; do
  export WINEPREFIX="$PWD/build/$preset/wineprefix" WINEARCH=${winearch[$preset]}
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "-- making the Wine prefix $WINEPREFIX ($WINEARCH)"
    "${loader[$preset]}" wineboot --init >/dev/null 2>&1 </dev/null
    wineserver -w >/dev/null 2>&1 </dev/null
  fi
  wineserver -p >/dev/null 2>&1 </dev/null
  # Starts the prefix's own services now, so that no test's output is theirs.
  "${loader[$preset]}" wineboot >/dev/null 2>&1 </dev/null
done
unset WINEPREFIX WINEARCH

for preset in "${presets[@]}"; do
  # A test that fails is run once more: a Wine process that cannot start beside
  # many others fails a run now and then; a fault of the build fails both.
  ctest --preset "$preset" --repeat until-pass:2
done
