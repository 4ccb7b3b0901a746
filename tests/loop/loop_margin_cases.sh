#!/usr/bin/env bash
# `quorvane loop` judging a conditionally stable loop: an unstable stage said
# so first (summary, loop.json and every figure's title) with no margin given
# as holding; the default stage's crossovers, sections' and delay margins and
# its peaks drawn at their height; a measurement that disagrees with the model
# fails (exit 1). One case per run.
# usage: loop_margin_cases.sh --list
#        loop_margin_cases.sh CASE SCRATCH_DIR QUORVANE PLOTS_DIR
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
json() { /usr/bin/python3 -c "import json, sys; print(eval(sys.argv[2], {'j': json.load(open(sys.argv[1]))}))" "$@"; }

# Every figure's title as plot_loop.py draws it, one a line (the figures are written as well).
titles() {
  /usr/bin/python3 - "$plots" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import plot_loop
drawn = []
original = plot_loop.save
def save(figure, path, *args, **kwargs):
    title = " ".join(axis.get_title() for axis in figure.axes if axis.get_title())
    drawn.append(path.rsplit("/", 1)[-1] + ": " + title.replace("\n", " | "))
    original(figure, path, *args, **kwargs)
plot_loop.save = save
sys.argv = ["plot_loop.py", sys.argv[2]]
assert plot_loop.main() == 0
print("\n".join(drawn))
PY
}

case_unstable_stage_says_so_first() {
  local status=0
  "$quorvane" loop --L 3e-3 --C 40e-6 --no-plots -o loop > out.txt 2> err.txt || status=$?
  [ "$status" -eq 1 ] || fail "an unstable stage exited with $status, not 1"
  head -1 out.txt | grep -q "^quorvane loop: UNSTABLE" || fail "the headline does not say UNSTABLE: $(head -1 out.txt)"
  grep -qi "phase margin\|gain margin\|modulus margin\|delay margin" out.txt && fail "a margin is printed: $(cat out.txt)"
  grep -A1 "450.4 Hz, |z| 1.004120, damping -0.01453" out.txt | grep -q "caused by the 9th harmonic's section" \
    || fail "the 450 Hz pole is not named with its section: $(cat out.txt)"
  grep -A1 "549.4 Hz, |z| 1.001332, damping -0.00386" out.txt | grep -q "caused by the 11th harmonic's section" \
    || fail "the 549 Hz pole is not named with its section: $(cat out.txt)"
  [ "$(json loop/loop.json "j['stable'], j['verdict']['headline'], j['margins']['hold']")" = "(False, 'UNSTABLE', False)" ] \
    || fail "loop.json does not call it unstable"
  [ "$(json loop/loop.json "[j['margins'][k] for k in ('phase_margin_deg', 'gain_margin_dB', 'lower_gain_margin_dB', 'modulus_margin', 'delay_margin_us')]")" \
    = "[None, None, None, None, None]" ] || fail "loop.json gives a margin for an unstable loop"
  [ "$(json loop/loop.json "[(round(p['f_Hz']), p['caused_by_sections']) for p in j['model']['unstable_poles']]")" \
    = "[(450, [9]), (549, [11])]" ] || fail "loop.json's unstable poles: $(json loop/loop.json "j['model']")"
  # An independent model of the loop: -87 and -72 deg.
  [ "$(json loop/loop.json "[abs(s['margin_deg'] - m) <= 1 for s, m in zip(j['margins']['sections'][4:], (-87, -72))]")" \
    = "[True, True]" ] || fail "the 9th and 11th sections' margins: $(json loop/loop.json "j['margins']['sections']")"
  titles loop > titles.txt || fail "plot_loop.py failed"
  [ "$(wc -l < titles.txt)" -eq 5 ] || fail "not five figures: $(cat titles.txt)"
  grep -v ": UNSTABLE - closed-loop poles outside the unit circle at | 450.4 Hz (damping -0.0145, 9th section), 549.4 Hz (damping -0.0039, 11th section) | " titles.txt \
    && fail "a figure's title does not start with UNSTABLE and its poles"
  grep -qi "phase margin [0-9]\|PM [0-9]\|gain margin [0-9]" titles.txt && fail "a title gives a margin: $(cat titles.txt)"
  for file in loop_gain.png nyquist.png sensitivity.png closed_loop.png output_impedance.png; do
    [ -s "loop/$file" ] || fail "no $file"
  done
  return 0
}

# The default stage: 14 crossovers, the sections' and the delay margins, the peaks at their height.
case_default_stage_margins_hold() {
  "$quorvane" loop --points 2 --no-plots -o loop > out.txt 2> err.txt || fail "loop exited with $?: $(cat err.txt)"
  head -1 out.txt | grep -q "^quorvane loop: stable, measurement confirms the model" || fail "headline: $(head -1 out.txt)"
  [ "$(json loop/loop.json "j['stable'], j['margins']['hold'], len(j['margins']['gain_crossovers'])")" = "(True, True, 14)" ] \
    || fail "not stable with 14 crossovers"
  [ "$(json loop/loop.json "all(abs(s['margin_deg'] - m) <= 1 for s, m in zip(j['margins']['sections'], (85, 68, 88, 79, 69, 60)))")" = True ] \
    || fail "the sections' margins: $(json loop/loop.json "j['margins']['sections']")"
  [ "$(json loop/loop.json "195 < j['margins']['delay_margin_us'] < 200")" = True ] || fail "the delay margin"
  grep -q "delay margin 198.5 us" out.txt || fail "no delay margin printed: $(cat out.txt)"
  grep -q "1212.3 Hz 162.1 deg" out.txt || fail "the last crossover is not printed"
  # Dense around each resonance: the 550 Hz peak far above the 11 dB a plain grid showed.
  /usr/bin/python3 -c "
import numpy as np
d = np.genfromtxt('loop/predicted.csv', delimiter=',', names=True)
near = np.abs(d['f_Hz'] - 550.0) < 1.0
assert d['loop_gain_dB'][near].max() > 60.0, d['loop_gain_dB'][near].max()
assert np.all(np.diff(d['f_Hz']) > 0)
s = -20 * np.log10(np.abs(1 + 10 ** (d['loop_gain_dB'] / 20) * np.exp(1j * np.radians(d['loop_phase_deg']))))
assert np.allclose(s, d['sensitivity_dB'], atol=1e-6)
" || fail "predicted.csv's peaks or sensitivity"
}

# Where measured and predicted differ beyond the tolerance, the margins are not the result.
check_disagrees() {
  local status=0
  "$quorvane" loop --no-plots -o loop "$@" > out.txt 2> err.txt || status=$?
  [ "$status" -eq 1 ] || fail "loop $* exited with $status, not 1"
  grep -q "disagrees with the model beyond 2 dB or 10 deg: the model's margins are not the result" err.txt \
    || fail "no reason given: $(cat err.txt)"
  head -1 out.txt | grep -q "^quorvane loop: MODEL NOT CONFIRMED" || fail "headline: $(head -1 out.txt)"
  grep -q "BEYOND the tolerance" out.txt || fail "the differences are not marked"
  [ "$(json loop/loop.json "j['stable'], j['margins']['hold'], j['measurement']['agrees_with_model']")" = "(True, False, False)" ] \
    || fail "loop.json lets the margins hold"
}
case_measurement_disagrees_at_a_coarse_step() { check_disagrees --dt 2.5e-5; }
case_measurement_disagrees_on_a_small_open_stage() { check_disagrees --L 0.1157e-3 --C 1e-6 --load open; }

start_case 4 4 "CASE SCRATCH_DIR QUORVANE PLOTS_DIR" "$@"
quorvane=$3 plots=$4
"case_$name"
end_case
