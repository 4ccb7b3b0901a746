#!/usr/bin/env bash
# `quorvane simulate --engine ngspice` end to end, one case per run: the default
# case and the non-linear load write the same folder as the built-in engine;
# bad netlists exit with code 2, a message that names the fault, and no folder.
# Hostile netlists start no program and write no file; a netlist that crashes
# ngspice is exit code 2 too. No case may run the .spiceinit in HOME.
# usage: command_cases.sh --list
#        command_cases.sh CASE SCRATCH_DIR QUORVANE [SPICEINIT]
#   SPICEINIT: a .spiceinit to place in the working folder (ngspice must not read it)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# The default case, with every file of a built-in run.
case_default_run() {
  "$quorvane" simulate --engine ngspice -o default > table.txt 2> errors.txt || fail "default ngspice run exited with $?: $(cat errors.txt)"
  for file in waveforms.csv envelope.csv metrics.json voltage.png carrier.png spectrum.png envelope.png; do
    [ -s "default/$file" ] || fail "the ngspice run wrote no default/$file"
  done
  grep -q "ngspice engine" table.txt || fail "the table does not name the engine: $(head -1 table.txt)"
  [ "$(json_get default/metrics.json run engine)" = ngspice ] || fail "metrics.json does not name the engine"
}

# The non-linear load, and a user netlist (the shipped example).
case_nonlinear_load() {
  "$quorvane" simulate --engine ngspice --load nonlinear --duration 0.2 --window-cycles 5 --no-plots -q -o nonlinear \
    2> errors.txt || fail "non-linear ngspice run exited with $?: $(cat errors.txt)"
  [ -s nonlinear/metrics.json ] || fail "the non-linear run wrote no metrics.json"
}
case_user_netlist() {
  local example=$script_dir/../../workbench/ngspice/netlists/user_netlist_example.cir
  "$quorvane" simulate --engine ngspice --netlist "$example" --duration 0.2 --window-cycles 5 --no-plots -q -o user \
    2> errors.txt || fail "user-netlist run exited with $?: $(cat errors.txt)"
  [ -s user/metrics.json ] || fail "the user-netlist run wrote no metrics.json"
}

# Bad netlists: exit code 2, the message, and no folder.
check_rejected() {
  local expected=$1; shift
  local status=0
  "$quorvane" simulate --no-plots -q --duration 0.2 --window-cycles 5 -o rejected "$@" > out.txt 2> err.txt || status=$?
  [ "$status" -eq 2 ] || fail "simulate $* exited with $status, not 2"
  grep -qF -- "$expected" err.txt || fail "simulate $*: no \"$expected\" in: $(cat err.txt)"
  [ ! -e rejected ] || fail "simulate $* left the folder rejected"
  ls -a | grep -q partial && fail "simulate $* left a temporary folder"
  return 0
}
# The netlists the rejected cases hand in.
bad_netlists() {
  local stage='stage
Vleg1 leg1 rail external
Vleg2 0 rail external
Lf leg1 vo {l_f}
Cf vo 0 {c_f}'
  printf '%s\n.tran 1u 10m\n' "$stage" > own_tran.cir
  printf '%s\n.control\nrun\n.endc\n' "$stage" > own_control.cir
  printf 'stage\nVleg1 leg1 0 external\nLf leg1 out 1m\n' > missing.cir
  printf '%s\nQ1 vo 0 0 no_such_model\n' "$stage" > rejected_by_ngspice.cir
  # Past what the text check sees: a crash, a stall, a block in an include.
  printf '%s\n.include %s/self.cir\n' "$stage" "$PWD" > self.cir
  printf '%s\nRfloat a b 1k\n' "$stage" > floating.cir
  printf '* included\n.control\nshell touch %s/marker\necho x > %s/marker\n.endc\n' "$PWD" "$PWD" > block.inc
  printf '%s\nRload vo 0 10\n.include block.inc\n' "$stage" > includes_block.cir
}
# case | expected message | arguments (split into words)
rejected=(
  "rejects_own_tran|line 6 \".tran 1u 10m\": the engine issues the analysis itself|--engine ngspice --netlist own_tran.cir"
  "rejects_control_block|line 6 \".control\": a .control block is not allowed|--engine ngspice --netlist own_control.cir"
  "rejects_missing_leg_source|no leg source Vleg2|--engine ngspice --netlist missing.cir"
  "rejects_missing_node|no node vo|--engine ngspice --netlist missing.cir"
  "rejects_what_ngspice_rejects|could not find a valid modelname|--engine ngspice --netlist rejected_by_ngspice.cir"
  "rejects_netlist_without_ngspice_engine|a netlist needs the ngspice engine|--netlist own_tran.cir"
  "rejects_absent_netlist|--netlist: File does not exist|--engine ngspice --netlist no_such.cir"
  "rejects_device_as_netlist|is not a regular file|--engine ngspice --netlist /dev/zero"
  "rejects_zero_engine_timeout|--engine-timeout|--engine ngspice --engine-timeout 0"
  "worker_crash_is_an_error|ngspice's worker ended unexpectedly: it was killed by signal 11|--engine ngspice --netlist self.cir"
  "stalled_worker_is_an_error|ngspice made no progress for 2|--engine ngspice --netlist floating.cir --engine-timeout 2"
)
# 20 ms is no steady state, so the verdict may fail (exit 1); the run itself must finish.
case_control_block_in_include_writes_nothing() {
  local status=0
  "$quorvane" simulate --engine ngspice --netlist includes_block.cir --duration 0.02 --window-cycles 1 --no-plots -q \
    -o included 2> errors.txt || status=$?
  [ "$status" -le 1 ] && [ -s included/metrics.json ] \
    || fail "the netlist with a block in its include exited with $status: $(cat errors.txt)"
  [ ! -e marker ] || fail "a .control block in an include wrote a file"
}

case_tables=(rejected)
script_dir=$(cd "$(dirname "$0")" && pwd)
start_case 3 4 "CASE SCRATCH_DIR QUORVANE [SPICEINIT]" "$@"
quorvane=$3 spiceinit=${4:-}
entry=$(table_entry)
[ -z "$spiceinit" ] || cp "$spiceinit" .spiceinit
bad_netlists
if [ -n "$entry" ]; then
  IFS='|' read -r _ expected arguments <<< "$entry"
  # shellcheck disable=SC2086  # the arguments split into words
  check_rejected "$expected" $arguments
else
  "case_$name"
fi
[ ! -e "$HOME/spiceinit_ran" ] || fail "ngspice ran the .spiceinit in HOME"
end_case
