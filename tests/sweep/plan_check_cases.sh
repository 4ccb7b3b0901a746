#!/usr/bin/env bash
# The check of a plan sees what its runs would refuse, before anything runs:
#   refuses_what_runs_refuse: a too-short run, a huge analysis, bad tuning
#     files, a library that is no library, a bad grid point past the
#     100,000th, a netlist that is none: each named file:line: key: run N, exit 2, with --dry-run and
#     before a real sweep, which writes nothing;
#   monte_carlo_ranges: a distribution whose draws can leave the option's
#     valid range is refused, saying at how many sigma; inside, it is accepted;
#     the variations are also tried together at the ends of their ranges;
#   run_limit: a plan of more runs than --max-runs (1,000,000 by default) is
#     refused as it is read, at once and in little memory;
#   simulate_sizes: simulate refuses sizes it cannot hold before allocating
#     them (under a 1 GB address-space limit), naming the option.
# Usage: plan_check_cases.sh --list
#        plan_check_cases.sh CASE SCRATCH QUORVANE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
netlist=$here/../../workbench/ngspice/netlists/user_netlist_example.cir
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

short='[base]
duration = 0.1
window-cycles = 3'

case_refuses_what_runs_refuse() {
  local library
  library="$(dirname "$quorvane")/libquorvane_pu.so"
  echo '{"proportional_gain": 1' >malformed.json
  local -a plans=(
    $'[base]\nduration = 0.1'
    "plan.toml:2: duration: run 0 (duration=0.1): --duration 0.1 s: the run must last at least the 10-cycle analysis window"
    $'[base]\nfr = 1e-3'
    "plan.toml:2: fr: run 0 (fr=0.001): --duration 0.5 s: the run must last at least the 1-cycle analysis window at --fr 0.001 Hz"
    $'[base]\nfr = 1e-3\nduration = 1e4\ndt = 1e-3\nwindow-cycles = 1'
    "plan.toml:2: fr: run 0 (fr=0.001, duration=10000, dt=0.001, window-cycles=1): the settling envelope's 1e+07 carrier periods per cycle (--fsw 10000 Hz over --fr 0.001 Hz) would take 1.04 GB"
    "$short"$'\n[axes]\ntuning = ["missing.json"]'
    "plan.toml:5: tuning: run 0 (duration=0.1, window-cycles=3, tuning=missing.json): tuning file missing.json"
    "$short"$'\n[axes]\nvdc = [400, 410]\ntuning = ["malformed.json"]'
    "plan.toml:6: tuning: run 0 (duration=0.1, window-cycles=3, vdc=400, tuning=malformed.json): tuning file malformed.json: is not valid JSON"
    "$short"$'\n[axes]\nlibrary = ["'"$library"$'", "/etc/passwd"]'
    "plan.toml:5: library: run 1 (duration=0.1, window-cycles=3, library=/etc/passwd): cannot load the controller library /etc/passwd"
    "$short"$'\n[axes]\nC = [20e-6, -1e-6]\nL = { linear = [1e-3, 2e-3], count = 100000 }'
    "plan.toml:5: C: run 100000 (duration=0.1, window-cycles=3, C=-1e-06, L=0.001): the filter capacitance C must be a positive number"
  )
  for ((i = 0; i < ${#plans[@]}; i += 2)); do
    printf '%s\n' "${plans[i]}" >plan.toml
    for mode in --dry-run "-o out"; do
      # shellcheck disable=SC2086 # the mode is one or two words
      run sweep plan.toml $mode -q --no-plots
      [ "$rc" = 2 ] || fail "plan #$((i / 2)) $mode: exit $rc, not 2"
      [[ "$err" == *"${plans[i + 1]}"* ]] ||
        fail "plan #$((i / 2)) $mode: expected '${plans[i + 1]}' in: $err"
      [ ! -e out ] || fail "plan #$((i / 2)): a refused plan wrote $(ls -A out)"
    done
  done
  # A netlist that is none, on the second run: its multi-line reason in full, no hang.
  if [[ "$("$quorvane" simulate --help)" == *ngspice* ]]; then
    printf '%s\nengine = "ngspice"\n[axes]\nnetlist = ["%s", "/etc/passwd"]\n' "$short" "$netlist" >plan.toml
    rc=0
    timeout 30 "$quorvane" sweep plan.toml --dry-run >stdout.txt 2>stderr.txt </dev/null || rc=$?
    err=$(<stderr.txt)
    [ "$rc" = 2 ] || fail "a netlist that is none: exit $rc, not 2"
    [[ "$err" == *"plan.toml:6: netlist: run 1 ("*"netlist=/etc/passwd): /etc/passwd does not follow the netlist convention:"*"no node vo"* ]] ||
      fail "a netlist that is none: $err"
  fi
}

case_monte_carlo_ranges() {
  # Each distribution of L (1 mH nominal): refused with the text, or accepted ("").
  local -a cases=(
    "{ normal_percent = 45 }"
    "plan.toml:7: L: run 0 (duration=0.1, window-cycles=3, L=0): normal_percent = 45 draws values the run refuses from 2.22 sigma below the nominal 0.001 (its draws reach 8.65 sigma)"
    "{ normal_percent = 45, truncate_sigmas = 2.5 }"
    "normal_percent = 45 draws values the run refuses from 2.22 sigma below the nominal 0.001 (its draws reach 2.5 sigma, its truncation)"
    "{ normal_percent = 45, truncate_sigmas = 2.2 }" ""
    "{ normal_percent = 5 }" ""
    "{ normal_sigma = 2e-4 }"
    "normal_sigma = 2e-04 draws values the run refuses from 5 sigma below the nominal 0.001"
    "{ uniform_percent = 120 }"
    "uniform_percent = 120 draws values the run refuses from 100 % below the nominal 0.001"
    "{ uniform_percent = 99 }" ""
  )
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    printf '%s\n[monte_carlo]\nsamples = 200\nseed = 1\nL = %s\n' "$short" "${cases[i]}" >plan.toml
    run sweep plan.toml --dry-run
    if [ -z "${cases[i + 1]}" ]; then
      [ "$rc" = 0 ] || fail "L = ${cases[i]}: exit $rc: $err"
    else
      [ "$rc" = 2 ] || fail "L = ${cases[i]}: exit $rc, not 2"
      [[ "$err" == *"${cases[i + 1]}"* ]] || fail "L = ${cases[i]}: expected '${cases[i + 1]}' in: $err"
    fi
  done
  # A variation's range at every grid point: a ripple of 15 V +- 50 % is refused at vdc = 20 V only.
  printf '%s\nvdc-ripple = 15\n[axes]\nvdc = [400, 20]\n[monte_carlo]\nsamples = 4\nvdc-ripple = { uniform_percent = 50 }\n' \
    "$short" >plan.toml
  run sweep plan.toml --dry-run
  [ "$rc" = 2 ] || fail "vdc-ripple at vdc = 20 V: exit $rc"
  [[ "$err" == *"plan.toml:9: vdc-ripple: run 4 ("*"vdc=20"*"): uniform_percent = 50 draws values the run refuses from 33.3 % above the nominal 15: --vdc-ripple must be"* ]] ||
    fail "vdc-ripple at vdc = 20 V: $err"
  # Each within its range alone, together at the ends of theirs: 320 V with a 330 V ripple.
  printf '%s\nvdc-ripple = 300\n[monte_carlo]\nsamples = 10\nvdc = { uniform_percent = 20 }\nvdc-ripple = { uniform_percent = 10 }\n' \
    "$short" >plan.toml
  run sweep plan.toml --dry-run
  [ "$rc" = 2 ] || fail "vdc and vdc-ripple at their ends together: exit $rc"
  [[ "$err" == *"plan.toml:7: vdc: run 0 (duration=0.1, window-cycles=3, vdc=320, vdc-ripple=330): the variations at these ends of their ranges together (vdc at -20 %, vdc-ripple at +10 %) give a run the tool refuses: --vdc-ripple must be"* ]] ||
    fail "vdc and vdc-ripple at their ends together: $err"
  # The [base] value is the nominal the variation draws around, given once to each run.
  printf '%s\nL = 2e-3\n[monte_carlo]\nsamples = 2\nL = { uniform_percent = 5 }\n' "$short" >plan.toml
  run sweep plan.toml --dry-run
  [ "$rc" = 0 ] && [[ "$out" == *"run 0: --duration 0.1 --window-cycles 3 --L 0.00192"* ]] ||
    fail "a [base] value with a variation: exit $rc: $out $err"
}

# A virtual-memory limit [KiB] that holds the run to its size check; none under
# AddressSanitizer, which reserves terabytes of address space for its shadow.
memory_limit_kb() {
  # The listing is read whole: grep -q stopping early would give ldd a SIGPIPE,
  # which pipefail turns into "not sanitized" at random.
  local linked
  linked=$(ldd "$quorvane" 2>/dev/null || true)
  if [[ "$linked" == *libasan* ]]; then echo unlimited; else echo "$1"; fi
}

case_simulate_sizes() {
  local -a cases=(
    "--fr 1e-6" "--duration 0.5 s: the run must last at least the 1-cycle analysis window at --fr 1e-06 Hz"
    "--fr 1e-3" "--duration 0.5 s: the run must last at least the 1-cycle analysis window at --fr 0.001 Hz"
    "--fr 1e-3 --duration 1e4 --dt 1e-3 --window-cycles 1" "the settling envelope's 1e+07 carrier periods per cycle (--fsw 10000 Hz over --fr 0.001 Hz) would take 1.04 GB"
    "--fsw 1e-3" "the ripple's carrier period of 1e+09 grid points (--fsw 0.001 Hz at --dt 1e-06 s) would take 16 GB"
    "--fr 1e-3 --duration 1e5 --dt 1e-5 --window-cycles 1" "the 1-cycle analysis window at --fr 0.001 Hz and --dt 1e-05 s (1e+08 grid points) would take 1.6 GB"
  )
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    rc=0
    # shellcheck disable=SC2086 # the options are several words
    (ulimit -v "$(memory_limit_kb 1000000)" && exec "$quorvane" simulate ${cases[i]} -q --no-plots -o run) >stdout.txt 2>stderr.txt </dev/null ||
      rc=$?
    err=$(<stderr.txt)
    [ "$rc" = 2 ] || fail "${cases[i]}: exit $rc, not 2: $err"
    [[ "$err" == *"${cases[i + 1]}"* ]] || fail "${cases[i]}: expected '${cases[i + 1]}' in: $err"
    [ ! -e run ] || fail "${cases[i]}: a results folder was written"
  done
}

case_run_limit() {
  printf '%s\n[axes]\nL = { linear = [1e-3, 2e-3], count = 10000 }\nC = { linear = [2e-5, 3e-5], count = 10000 }\n' \
    "$short" >plan.toml
  rc=0
  (ulimit -v "$(memory_limit_kb 300000)" && exec "$quorvane" sweep plan.toml --dry-run) >stdout.txt 2>stderr.txt </dev/null || rc=$?
  err=$(<stderr.txt)
  [ "$rc" = 2 ] || fail "a plan of 1e8 runs: exit $rc, not 2"
  [[ "$err" == *"plan.toml:6: C: the plan has more than 1000000 runs: give --max-runs N (up to 100000000) to run more"* ]] ||
    fail "a plan of 1e8 runs: $err"
  # One grid point of 2,000,000 samples: refused, then accepted with --max-runs.
  printf '%s\n[monte_carlo]\nsamples = 2000000\nL = { uniform_percent = 5 }\n' "$short" >plan.toml
  run sweep plan.toml --dry-run
  [ "$rc" = 2 ] && [[ "$err" == *"plan.toml:5: monte_carlo.samples: the plan has more than 1000000 runs"* ]] ||
    fail "2e6 samples: exit $rc: $err"
  run sweep plan.toml --dry-run --max-runs 2000000
  [ "$rc" = 0 ] && [[ "$out" == *"2000000 runs (1 grid points x 2000000 samples)"* ]] ||
    fail "2e6 samples with --max-runs 2000000: exit $rc: $out $err"
  run sweep plan.toml --dry-run --max-runs 100000001
  [ "$rc" = 2 ] || fail "--max-runs above 1e8 accepted"
}

start_case 3 3 "CASE SCRATCH QUORVANE" "$@"
quorvane=$3
"case_$name"
end_case
