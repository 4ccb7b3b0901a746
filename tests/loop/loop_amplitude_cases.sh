#!/usr/bin/env bash
# `quorvane loop --amplitude` below the smallest amplitude the regulator can
# be measured at (the tone would fall into subnormal numbers) is refused
# (exit 2, nothing written), naming the same floor `response` names for the
# same controller; a tuning with a smaller coefficient raises it. At the floor
# the amplitude is taken, and the measurement's verdict is its own. One case per run.
# usage: loop_amplitude_cases.sh --list
#        loop_amplitude_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | proportional gain of a tuning file (- for the library) | --amplitude [V] refused
# shellcheck disable=SC2034  # read by name through case_tables
refused=(
  "library_subnormal_refused|-|1e-320"
  "library_just_below_the_floor_refused|-|1.5e-287"
  "tiny_gain_raises_the_floor|-1e-60|1e-250"
)
case_tables=(refused)

# controller KP: the options naming the controller (a tuning file written for KP, or none for the library).
controller() {
  [ "$1" != - ] || return 0
  printf '{"proportional_gain": %s, "control_period_s": 1e-4, "fundamental_Hz": 50, "sections": [%s]}\n' \
    "$1" '{"harmonic": 1, "gain": 400}, {"harmonic": 3, "gain": 20}' > tuning.json
  echo --tuning tuning.json
}
# The floor `response` names for these options [V], from its refusal of a subnormal tone.
response_floor() {
  run response "$@" --amplitude 1e-320 --points 2 --to 500 --no-plots -o response
  [ "$rc" -eq 2 ] || fail "response --amplitude 1e-320 exited with $rc"
  sed -n 's/.*cannot be measured: below \([0-9.e+-]*\) V the tone.*/\1/p' stderr.txt
}

# At the library's floor the amplitude is taken: no refusal; the tone, far below the PWM's resolution,
# measures noise, which the loop reports as a disagreement with the model (exit 1), never as a margin.
# shellcheck disable=SC2317  # run by name
case_library_at_the_floor_taken() {
  local floor
  floor=$(response_floor)
  [ -n "$floor" ] || { fail "response names no floor"; return; }
  run loop --amplitude "$(/usr/bin/python3 -c "print(2 * $floor)")" --points 2 --no-plots -o loop
  [ "$rc" -eq 1 ] || fail "loop at twice the floor exited with $rc: $err"
  grep -q "cannot be measured" stderr.txt && fail "refused at twice the floor: $err"
  head -1 stdout.txt | grep -q "^quorvane loop: MODEL NOT CONFIRMED" || fail "headline: $(head -1 stdout.txt)"
  [ -s loop/loop.json ] || fail "no loop.json"
}

start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
if entry=$(table_entry) && [ -n "$entry" ]; then
  IFS='|' read -r _ kp amplitude <<<"$entry"
  # shellcheck disable=SC2046  # the options are words
  set -- $(controller "$kp")
  floor=$(response_floor "$@")
  [ -n "$floor" ] || fail "response names no floor: $err"
  run loop "$@" --amplitude "$amplitude" --no-plots -o loop
  [ "$rc" -eq 2 ] || fail "loop --amplitude $amplitude exited with $rc, not 2"
  grep -q -- "--amplitude $amplitude cannot be measured: below $floor V (or A) the tone" stderr.txt ||
    fail "the message does not name the floor $floor V: $err"
  [ ! -e loop ] || fail "a refused loop wrote loop/"
  /usr/bin/python3 -c "import sys; sys.exit(0 if $amplitude < $floor else 1)" || fail "$amplitude is not below $floor"
  [ "$kp" = - ] || /usr/bin/python3 -c "import sys; sys.exit(0 if $floor > 1e-287 else 1)" ||
    fail "the tuning's small gain does not raise the floor: $floor V"
else
  "case_$name"
fi
end_case
