#!/usr/bin/env bash
# The Windows binary of an FMU, taken from the zip as a master gets it, run
# under Wine by fmu_golden_host over the golden trace; and its export table
# holds the FMI functions only.
# Usage: run_fmu_golden.sh FMU PLATFORM_FOLDER SCRATCH HOST_EXE GOLDEN_DIR OBJDUMP EMULATOR...
set -euo pipefail
fmu=$1 platform=$2 scratch=$3 host=$4 golden=$5 objdump=$6
shift 6
[ -f "$fmu" ] || { echo "FAIL: no FMU at $fmu: build the Linux build first (scripts/test-windows.sh)"; exit 1; }
rm -rf "$scratch"; mkdir -p "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$fmu")
# The identity and the value references, from the model description.
/usr/bin/python3 - "$scratch/unpacked/modelDescription.xml" "$scratch/references.txt" >"$scratch/identity.txt" <<'PY'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
version = root.get("fmiVersion")[0]
token = root.get("guid") if version == "2" else root.get("instantiationToken")
identifier = root.find("CoSimulation").get("modelIdentifier")
with open(sys.argv[2], "w") as out:
    for variable in root.find("ModelVariables"):
        out.write(f"{variable.get('name')} {variable.get('valueReference')}\n")
print(version, token, identifier)
PY
read -r version token identifier <"$scratch/identity.txt"
binary="$scratch/unpacked/binaries/$platform/$identifier.dll"
[ -f "$binary" ] || {
  echo "FAIL: $(basename "$fmu") has no binaries/$platform/$identifier.dll: zip it after the cross builds (scripts/test-windows.sh)"
  exit 1
}
exports=$("$objdump" -p "$binary" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\]/ {print $NF}' | grep -v Table || true)
others=$(grep -v -E "^fmi${version}[A-Za-z0-9]+\$" <<<"$exports" || true)
[ -z "$others" ] || { echo "FAIL: $binary exports more than the FMI functions:"; echo "$others"; exit 1; }
echo "ok: $binary exports $(grep -c . <<<"$exports") fmi$version functions only"
"$@" "$host" "$binary" "$version" "$token" "$scratch/references.txt" "$golden"
