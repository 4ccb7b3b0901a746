#!/usr/bin/env bash
# Both FMUs install to share/quorvane/fmu, the same bytes as the build's.
# Usage: check_installed_fmus.sh BUILD_DIR SCRATCH_DIR FMU...
set -euo pipefail
build=$1 scratch=$2
shift 2
rm -rf "$scratch"; mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for fmu in "$@"; do
  installed=$scratch/prefix/share/quorvane/fmu/$(basename "$fmu")
  [ -f "$installed" ] || { echo "FAIL: $(basename "$fmu") is not installed in share/quorvane/fmu"; exit 1; }
  cmp "$fmu" "$installed"
done
listed=$(cd "$scratch/prefix/share/quorvane/fmu" && ls | tr '\n' ' ')
[ "$listed" = "quorvane_pu.fmu quorvane_pu_fmi2.fmu " ] || { echo "FAIL: share/quorvane/fmu holds: $listed"; exit 1; }
echo "ok: share/quorvane/fmu holds $listed"
