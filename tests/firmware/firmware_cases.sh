#!/usr/bin/env bash
# Cases of the firmware tests: call streams replayed by the QEMU runner (or a
# Linux build of the library) and compared with the Release Linux library beside
# the streams tool, every non-NaN output bit for bit, a NaN matching any NaN.
#   firmware_cases.sh --list
#   firmware_cases.sh CASE SCRATCH --streams-tool T --golden DIR
#       --qemu QEMU --board BOARD --runner ELF --readelf READELF --controller-objects OBJ:OBJ:...
#       [--contracted-runner ELF] [--linux-library VARIANT=LIB]...
# Cases: board.STREAM (the firmware on this board), contraction_changes_bits
# (a runner built with -ffp-contract=fast must fail the comparison),
# bad_input_is_refused, fault_ends_the_run, controller_needs_no_heap_or_libm (the controller's
# objects call nothing but each other and libgcc's helpers), linux.VARIANT (a
# Linux build of the library, over the streams simuser alone can run).
set -euo pipefail

streams=(golden long counter_top counter_bottom)
# The streams simuser alone can run (the others start from a preset state).
library_streams=(golden long)
variants=(debug_gcc release_clang debug_clang)
if [ "${1:-}" = --list ]; then
  printf 'board.%s\n' "${streams[@]}"
  printf '%s\n' contraction_changes_bits bad_input_is_refused fault_ends_the_run controller_needs_no_heap_or_libm
  printf 'linux.%s\n' "${variants[@]}"
  exit 0
fi

case_name=$1 scratch=$2
shift 2
declare -A linux_library=()
contracted_runner=
while [ $# -gt 0 ]; do
  case $1 in
    --streams-tool) streams_tool=$2 ;;
    --golden) golden=$2 ;;
    --qemu) qemu=$2 ;;
    --board) board=$2 ;;
    --runner) runner=$2 ;;
    --contracted-runner) contracted_runner=$2 ;;
    --linux-library) linux_library[${2%%=*}]=${2#*=} ;;
    --readelf) readelf=$2 ;;
    --controller-objects) IFS=: read -r -a controller_objects <<<"$2" ;;
    *) echo "firmware_cases.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

rm -rf "$scratch"
mkdir -p "$scratch"

# run_board ELF INPUT OUTPUT: the runner under QEMU, its files through
# semihosting. A hung run is killed: the firmware never waits for anything.
run_board() {
  case "$1$2$3" in *,*) echo "run_board: a path with a comma cannot be a semihosting argument" >&2; return 2 ;; esac
  timeout --kill-after=5 60 "$qemu" -M "$board" -nographic -monitor none \
    -semihosting-config "enable=on,target=native,arg=runner,arg=$2,arg=$3" -kernel "$1" </dev/null
}

# The stream's input, in the scratch folder.
make_input() { "$streams_tool" make-input "$1" "$scratch/$1.in" --golden "$golden"; }
# The input and the reference output (the library beside the streams tool; a
# preset stream: the tool's own controller objects).
prepare() {
  make_input "$1"
  "$streams_tool" replay "$scratch/$1.in" "$scratch/$1.reference"
}

case $case_name in
  board.*)
    stream=${case_name#board.}
    prepare "$stream"
    run_board "$runner" "$scratch/$stream.in" "$scratch/$stream.board"
    "$streams_tool" compare "$scratch/$stream.reference" "$scratch/$stream.board"
    if [ "$stream" = golden ]; then
      # And the checked-in trace itself, which the Linux library reproduces.
      "$streams_tool" golden-output "$scratch/golden.expected" --golden "$golden"
      "$streams_tool" compare "$scratch/golden.expected" "$scratch/golden.board"
    fi
    ;;
  contraction_changes_bits)
    prepare golden
    run_board "$contracted_runner" "$scratch/golden.in" "$scratch/golden.contracted"
    status=0
    "$streams_tool" compare "$scratch/golden.reference" "$scratch/golden.contracted" >"$scratch/report" || status=$?
    cat "$scratch/report"
    [ "$status" -eq 1 ] || { echo "FAIL: the contracted build must differ (compare exit 1), got $status" >&2; exit 1; }
    grep -q '^first difference: call [0-9]' "$scratch/report" || { echo "FAIL: no first difference named" >&2; exit 1; }
    ;;
  bad_input_is_refused)
    make_input golden
    head -c 1000 "$scratch/golden.in" >"$scratch/short.in"
    printf 'not a stream' >"$scratch/garbage.in"
    # An output file that exists already is left as it is.
    printf 'kept' >"$scratch/kept.out"
    status=0
    run_board "$runner" "$scratch/golden.in" "$scratch/kept.out" 2>"$scratch/kept.err" || status=$?
    [ "$status" -eq 2 ] && [ "$(cat "$scratch/kept.out")" = kept ] ||
      { echo "FAIL: an existing output file: exit $status, or it was changed" >&2; exit 1; }
    for input in short garbage; do
      status=0
      run_board "$runner" "$scratch/$input.in" "$scratch/$input.out" 2>"$scratch/$input.err" || status=$?
      cat "$scratch/$input.err"
      [ "$status" -eq 2 ] || { echo "FAIL: $input stream: exit $status, expected 2" >&2; exit 1; }
      grep -q 'firmware runner: the input stream' "$scratch/$input.err" || { echo "FAIL: $input: no reason given" >&2; exit 1; }
    done
    ;;
  fault_ends_the_run)
    # On mps2-an385, a Cortex-M3 without an FPU (the memory of the other mps2
    # boards), the runner's first floating-point instruction faults: the run
    # must end with the fault status, not hang.
    make_input golden
    status=0
    board=mps2-an385 run_board "$runner" "$scratch/golden.in" "$scratch/golden.out" 2>"$scratch/err" || status=$?
    cat "$scratch/err"
    [ "$status" -eq 3 ] || { echo "FAIL: exit $status, expected 3 (processor fault)" >&2; exit 1; }
    grep -q 'processor fault' "$scratch/err" || { echo "FAIL: the fault was not reported" >&2; exit 1; }
    ;;
  controller_needs_no_heap_or_libm)
    # The objects' own symbol tables (not the link-time IR), undefined entries:
    # each must be a function of the controller or an __aeabi_ helper (double
    # arithmetic and conversions in software, where the FPU has none).
    "$readelf" -sW "${controller_objects[@]}" | awk '$7 == "UND" && $8 != "" { print $8 }' | sort -u >"$scratch/undefined"
    "$readelf" -sW "${controller_objects[@]}" | awk '$7 != "UND" && $5 == "GLOBAL" { print $8 }' | sort -u >"$scratch/defined"
    comm -23 "$scratch/undefined" "$scratch/defined" | grep -v '^__aeabi_' >"$scratch/foreign" || true
    echo "the controller's objects call: $(comm -23 "$scratch/undefined" "$scratch/defined" | tr '\n' ' ')"
    if [ -s "$scratch/foreign" ]; then
      echo "FAIL: the controller needs more than libgcc's helpers:" >&2
      cat "$scratch/foreign" >&2
      exit 1
    fi
    [ -s "$scratch/defined" ] || { echo "FAIL: no symbols read from the objects" >&2; exit 1; }
    ;;
  linux.*)
    variant=${case_name#linux.}
    library=${linux_library[$variant]:-}
    [ -f "$library" ] || { echo "no library of Linux build $variant given (--linux-library $variant=LIB)" >&2; exit 2; }
    for stream in "${library_streams[@]}"; do
      prepare "$stream"
      "$streams_tool" replay "$scratch/$stream.in" "$scratch/$stream.$variant" --library "$library"
      echo "$stream:"
      "$streams_tool" compare "$scratch/$stream.reference" "$scratch/$stream.$variant"
    done
    ;;
  *)
    echo "firmware_cases.sh: no case $case_name" >&2
    exit 2
    ;;
esac
