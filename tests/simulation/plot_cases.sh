#!/usr/bin/env bash
# The run plots end to end: the figures from the binary data equal those from
# the CSV files, a tuning run's figures carry the mark, the carrier figure's
# compare levels give the gates, --zoom-at is checked, a failing plot script is
# reported and leaves no debris, a figure that fails fails the script and only
# that figure is missing, a run ended by a signal takes its plot script with
# it, and the figures and `set` are matplotlib's own without its artists'
# docstrings.
# usage: plot_cases.sh --list
#        plot_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"
# The cases: the branches of the `case` below.
plot_cases=(binary_and_csv_draw_the_same tuning_marks_every_figure compare_levels_give_the_gates
  zoom_outside_the_full_rate_rows failing_script_is_reported failing_figure_fails_the_script script_ends_with_the_run
  same_without_artist_docstrings)
case_tables=(plot_cases)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
figures="voltage.png carrier.png spectrum.png envelope.png step.png load_step.png"
plots=$(dirname "$quorvane")/plots
# Prints the colour [0..255] of the middle of each PNG's top row.
top_colours() {
  /usr/bin/python3 -c 'import sys
from matplotlib.image import imread
for path in sys.argv[1:]:
    image = imread(path)
    print(path, *(round(255 * c) for c in image[2, image.shape[1] // 2, :3]))' "$@"
}
# Nothing but the run's files: no plot data, no unfinished figure.
no_debris() {
  local left
  left=$(ls -A "$1" | grep -E '^\.plot-|\.partial$' || true)
  [ -z "$left" ] || fail "left in $1: $left"
}

case $name in
  binary_and_csv_draw_the_same)
    # A load step, so the envelope figure has its marks. Decimation 37 keeps grid point 259 999,
    # adjacent to the full-rate rows from 260 000: the window starts one row early. The 47 028
    # rows are within the overview's cap, so both ways draw every row.
    "$quorvane" simulate -q --duration 0.3 --window-cycles 4 --step-time 0.2 --step-to rl --decimation 37 --zoom-at 0.29 -o run
    no_debris run
    for f in $figures; do [ -s "run/$f" ] || fail "no $f"; done
    (cd run && sha256sum $figures) > from_binary.txt
    (cd run && rm $figures)
    # The script alone on a finished folder reads the CSV files.
    /usr/bin/python3 "$plots/plot_run.py" run || fail "plot_run.py on the folder exited with $?"
    (cd run && sha256sum $figures) | diff from_binary.txt - || fail "the figures from the CSV files differ from the tool's"
    ;;
  tuning_marks_every_figure)
    # The library's own table as a tuning file: the same run, marked as not the library.
    printf '{"proportional_gain": -0.2, "control_period_s": 1e-4, "fundamental_Hz": 50, "sections": [%s]}\n' \
      '{"harmonic": 1, "gain": 400}, {"harmonic": 3, "gain": 20}, {"harmonic": 5, "gain": 20}' > tuning.json
    "$quorvane" simulate -q --duration 0.1 --window-cycles 2 --step-time 0.05 -o library
    "$quorvane" simulate -q --duration 0.1 --window-cycles 2 --step-time 0.05 --tuning tuning.json -o tuned
    for run in library tuned; do
      for f in $figures; do [ -s "$run/$f" ] || fail "$run: no $f"; done
    done
    # tab:red (214 39 40) across the top of a tuned figure, white on the library's.
    top_colours tuned/*.png | awk '!($2 > 200 && $3 < 80 && $4 < 80) { print "FAIL: unmarked " $0; bad = 1 } END { exit bad }' \
      >&2 || failures=$((failures + 1))
    top_colours library/*.png | awk '!($2 > 250 && $3 > 250 && $4 > 250) { print "FAIL: marked " $0; bad = 1 } END { exit bad }' \
      >&2 || failures=$((failures + 1))
    ;;
  compare_levels_give_the_gates)
    # The levels drawn on the counter are the registers the gates were compared with, on every row.
    "$quorvane" simulate -q --duration 0.06 --window-cycles 2 --no-plots -o run
    PYTHONPATH=$plots /usr/bin/python3 -c 'import sys
import numpy as np
from figures_time import compare_levels
from run_data import RunData
data = RunData(sys.argv[1])
wave, _ = data.window
levels = compare_levels(wave, data.run["fsw_Hz"], data.run["dt_s"])
for gate, level in zip(("pwm1", "pwm2"), levels):
    known = np.isfinite(level)
    assert known.sum() > 0.99 * known.size, f"{gate}: levels known on {known.sum()} of {known.size} rows"
    wrong = np.count_nonzero((wave["contador"][known] < level[known]) != (wave[gate][known] == 1.0))
    assert wrong == 0, f"{gate}: {wrong} rows where the gate is not the counter below its level"' run \
      || fail "the compare levels do not give the gates"
    ;;
  zoom_outside_the_full_rate_rows)
    status=0
    "$quorvane" simulate -q --duration 0.1 --zoom-at 0.01 -o run 2> err.txt || status=$?
    [ "$status" -eq 2 ] || fail "exit $status for --zoom-at before the full-rate rows, not 2"
    grep -q -- "--zoom-at 0.01 s lies outside the full-rate rows (0.06 to 0.1 s)" err.txt || fail "message: $(cat err.txt)"
    [ ! -e run ] || fail "a folder was written"
    ;;
  failing_script_is_reported)
    printf '#!/bin/sh\nread line\necho "drawing failed" >&2\nexit 1\n' > failing-python && chmod +x failing-python
    status=0
    "$quorvane" simulate -q --duration 0.05 --window-cycles 2 --python ./failing-python -o run 2> err.txt || status=$?
    [ "$status" -eq 0 ] || fail "exit $status with a failing plot script (the results are complete)"
    grep -q "plotting failed" err.txt || fail "no message: $(cat err.txt)"
    [ -s run/waveforms.csv ] && [ -s run/metrics.json ] || fail "the results are incomplete: $(ls -A run)"
    ls run/*.png > /dev/null 2>&1 && fail "a figure was left: $(ls run)"
    no_debris run
    ;;
  failing_figure_fails_the_script)
    # Without envelope.csv the envelope figure fails in its own process; the others are drawn.
    "$quorvane" simulate -q --duration 0.05 --window-cycles 2 --no-plots -o run
    rm run/envelope.csv
    status=0
    /usr/bin/python3 "$plots/plot_run.py" run 2> err.txt || status=$?
    [ "$status" -eq 1 ] || fail "exit $status with a failing figure, not 1"
    grep -q "envelope.csv" err.txt || fail "the failure is not said: $(cat err.txt)"
    for f in voltage.png carrier.png spectrum.png; do [ -s "run/$f" ] || fail "no $f beside the failed figure"; done
    [ ! -e run/envelope.png ] || fail "the failed figure was written"
    no_debris run
    ;;
  script_ends_with_the_run)
    # A plot script that records its process and would run for a minute.
    printf '#!/bin/sh\necho $$ > "%s/script.pid"\nexec sleep 60\n' "$scratch" > slow-python && chmod +x slow-python
    "$quorvane" simulate -q --duration 60 --python ./slow-python -o stopped 2> err.txt &
    pid=$!
    for _ in $(seq 100); do [ -s script.pid ] && break; sleep 0.05; done
    [ -s script.pid ] || fail "the plot script did not start with the run"
    sleep 0.2
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 143 ] || fail "exit $status after SIGTERM, not 143: $(cat err.txt)"
    if [ -s script.pid ] && kill -0 "$(cat script.pid)" 2> /dev/null; then
      fail "the plot script outlived the run"
      kill "$(cat script.pid)"
    fi
    [ ! -e stopped ] || fail "the folder stopped was left"
    ls -A | grep -q partial && fail "a temporary folder was left: $(ls -A)"
    ;;
  same_without_artist_docstrings)
    # The script skips the property tables matplotlib writes into its artists'
    # docstrings; drawn where matplotlib was imported whole before it, the same PNGs.
    "$quorvane" simulate -q --duration 0.1 --window-cycles 2 --step-time 0.05 -o run
    (cd run && sha256sum $figures) > skipped.txt
    (cd run && rm $figures)
    PYTHONPATH=$plots /usr/bin/python3 -c 'import runpy, sys
import matplotlib.backends.backend_agg, matplotlib.figure, matplotlib.lines
assert "Properties:" in matplotlib.lines.Line2D.set.__doc__, "matplotlib was not imported whole"
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")' "$plots/plot_run.py" run 2> err.txt \
      || fail "drawing with the docstrings failed: $(cat err.txt)"
    (cd run && sha256sum $figures) | diff skipped.txt - || fail "the figures differ with matplotlib's docstrings"
    # Without them, set() still takes every property, through subclasses too, and refuses unknown ones.
    PYTHONPATH=$plots /usr/bin/python3 -c 'import types
import plot_style
from matplotlib.lines import Line2D
from matplotlib.patches import Rectangle
from matplotlib.text import Annotation
assert "Properties:" not in (Line2D.set.__doc__ or ""), "the docstrings were written"
line = Line2D([], [])
line.set(color="tab:red", linewidth=2.5, label="a")
assert (line.get_color(), line.get_linewidth(), line.get_label()) == ("tab:red", 2.5, "a")
box = Rectangle((0, 0), 1, 1)
box.set(alpha=0.5, hatch="/")
assert (box.get_alpha(), box.get_hatch()) == (0.5, "/")
note = Annotation("x", (0, 0))
note.set(fontsize=7)
assert note.get_fontsize() == 7
try:
    line.set(no_such_property=1)
    raise SystemExit("an unknown property was taken")
except AttributeError:
    pass
plot_style.without_artist_docstrings(types.SimpleNamespace())  # other hooks: left as they are' 2> err.txt \
      || fail "set() without the docstrings: $(cat err.txt)"
    ;;
esac
end_case
