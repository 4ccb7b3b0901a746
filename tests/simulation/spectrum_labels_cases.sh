#!/usr/bin/env bash
# The spectrum figure's two panels as drawn: their log axes labelled with the
# decades in plain text (0.001 .. 100, no math text), and each title at a fixed
# height over its axes (as every figure's, plot_style's axes.titley) rather
# than placed anew over the tick labels. Read back from the figure
# spectrum_plot draws, after it is written. One case a panel.
# usage: spectrum_labels_cases.sh --list
#        spectrum_labels_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | the panel (the figure's axes, from the top)
# shellcheck disable=SC2034  # read by name through case_tables
cases=(
  "harmonics_panel_plain_decades|0"
  "sidebands_panel_plain_decades|1"
)
case_tables=(cases)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
plots=$(dirname "$quorvane")/plots
IFS='|' read -r _ panel <<<"$(table_entry)"

"$quorvane" simulate -q --no-plots -o run > out.txt 2>&1 || fail "simulate failed: $(cat out.txt)"
/usr/bin/python3 - "$plots" run "$panel" <<'PY' || fail "panel $panel is not labelled in plain decades at a fixed title height"
import sys
sys.path.insert(0, sys.argv[1])
import figures_spectrum
import plot_style
from run_data import RunData

drawn = {}
# The figure as spectrum_plot lays it out and writes it, kept for reading back.
plot_style_save = figures_spectrum.save
figures_spectrum.save = lambda figure, *rest: (drawn.setdefault("figure", figure), plot_style_save(figure, *rest))
figures_spectrum.spectrum_plot(RunData(sys.argv[2]), sys.argv[2] + "/spectrum.png")
axis = drawn["figure"].axes[int(sys.argv[3])]
labels = [tick.get_text() for tick in axis.get_yticklabels() if tick.get_visible() and tick.get_text()]
assert "$" not in "".join(labels), labels
assert set(labels) >= {"0.001", "0.01", "0.1", "1", "10", "100"}, labels
assert axis.title.get_position()[1] == 1.0 and not axis._autotitlepos, (axis.title.get_position(), axis._autotitlepos)
print(f"panel {sys.argv[3]}: {', '.join(labels)}")
PY
end_case
