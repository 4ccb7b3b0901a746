#!/usr/bin/env bash
# Checks a Windows build the way a host's loader sees it:
#   - the DLL exports exactly "simuser", undecorated;
#   - the DLL and the tool import nothing but KERNEL32.dll and msvcrt.dll
#     (a mingw runtime DLL would be missing on a host machine: error 126);
#   - DllMain is there, with the decoration the loader expects, and returns TRUE;
#   - 32-bit: simuser is cdecl (the caller pops the arguments) and the code uses
#     SSE2, no x87 arithmetic (x87 rounds to extended precision).
# Usage: check_pe_image.sh OBJDUMP DLL EXE x86|x64
set -euo pipefail
objdump=$1 dll=$2 exe=$3 arch=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$("$objdump" -p "$dll")
exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0} on {print $NF}' <<<"$headers" | sort -u)
echo "exports of $dll:"; sed 's/^/  /' <<<"$exports"
[ "$exports" = "simuser" ] || fail "the export table must hold exactly simuser"

check_imports() {
  local image=$1 imports
  imports=$("$objdump" -p "$image" | awk '/DLL Name:/ {print $3}' | sort -u)
  echo "imports of $image:"; sed 's/^/  /' <<<"$imports"
  while read -r name; do
    case "$name" in
      KERNEL32.dll|msvcrt.dll) ;;
      *) fail "$image imports $name" ;;
    esac
  done <<<"$imports"
  grep -qx KERNEL32.dll <<<"$imports" || fail "$image does not import KERNEL32.dll: the import table was not read"
}
check_imports "$dll"
check_imports "$exe"

# Disassembly of one function, one instruction a line ("mov $0x1,%eax").
function_body() {
  "$objdump" -d --no-show-raw-insn --disassemble="$1" "$dll" |
    awk -v start="<$1>:" '$2 == start {on = 1; next} on && NF == 0 {exit} on {$1 = ""; sub(/^ +/, ""); gsub(/ +/, " "); print}'
}
if [ "$arch" = x86 ]; then dllmain=_DllMain@12 dllmain_ret='ret $0xc'; else dllmain=DllMain dllmain_ret=ret; fi
body=$(function_body "$dllmain")
if [ -z "$body" ]; then
  fail "no $dllmain in $dll"
else
  echo "$dllmain:"; sed 's/^/  /' <<<"$body" | grep -v '^  nop$'
  # A load hook that does nothing: TRUE in eax, then return (stdcall pops 12 bytes on x86).
  [ "$(grep -v '^nop$' <<<"$body")" = "$(printf 'mov $0x1,%%eax\n%s' "$dllmain_ret")" ] ||
    fail "$dllmain must only return TRUE"
fi

if [ "$arch" = x86 ]; then
  body=$(function_body _simuser)
  [ -n "$body" ] || fail "no _simuser in the symbol table of $dll"
  # cdecl returns with a plain ret (or tail-calls); stdcall would end in "ret $0x18".
  ! grep -q '^ret \$' <<<"$body" || fail "_simuser pops its own arguments: not cdecl"
  x87=$("$objdump" -d --no-show-raw-insn "$dll" | grep -cE '\s(fld|fst|fstp|fild|fist|fistp|fisttp|fadd|faddp|fsub|fsubp|fsubr|fmul|fmulp|fdiv|fdivp|fdivr)[slt]?\s' || true)
  echo "x87 arithmetic instructions: $x87"
  [ "$x87" -eq 0 ] || fail "$dll uses x87 arithmetic: -msse2 -mfpmath=sse did not apply"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "ok: $dll exports simuser only, imports only KERNEL32.dll and msvcrt.dll, DllMain returns TRUE"
