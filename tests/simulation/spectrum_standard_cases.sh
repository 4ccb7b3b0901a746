#!/usr/bin/env bash
# The spectrum figure draws the limits of the standard the run was judged by:
# under ieee519 the IEEE 519 individual-harmonic line with the IEC 61000-2-2
# levels beside it, under iec62040-3 the IEC 61000-2-2 levels as the limits
# and no IEEE 519 line. The lines and the bars' colours are read back from the
# axes as plotted, against metrics.json's harmonic limits rows. One case per run.
# usage: spectrum_standard_cases.sh --list
#        spectrum_standard_cases.sh CASE SCRATCH_DIR QUORVANE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../case_lib.sh
. "$(dirname "$0")/../case_lib.sh"

# case | --standard | the IEEE 519 line drawn (1) or not (0) | the colour of a bar above its IEC 61000-2-2 level
# shellcheck disable=SC2034  # read by name through case_tables
cases=(
  "ieee519_draws_its_5_percent_line|ieee519|1|tab:orange"
  "iec62040_3_draws_the_iec_levels_as_limits|iec62040-3|0|tab:red"
)
case_tables=(cases)
start_case 3 3 "CASE SCRATCH_DIR QUORVANE" "$@"
quorvane=$3
plots=$(dirname "$quorvane")/plots
IFS='|' read -r _ standard ieee_line over_colour <<<"$(table_entry)"

# The default stage fails iec62040-3 on two harmonics (exit 1): the figure is drawn either way.
status=0
"$quorvane" simulate -q --standard "$standard" -o run > out.txt 2>&1 || status=$?
[ "$status" -le 1 ] || fail "simulate exited with $status: $(cat out.txt)"
[ -s run/spectrum.png ] || fail "no spectrum.png"
[ "$(json_get run/metrics.json standard name)" = "$standard" ] || fail "metrics.json does not name $standard"
/usr/bin/python3 - "$plots" run/metrics.json "$ieee_line" "$over_colour" <<'PY' || fail "the figure's limits are not those of $standard"
import json, sys
sys.path.insert(0, sys.argv[1])
import numpy as np
from matplotlib.colors import to_rgba
import figures_spectrum
from plot_style import subplots
metrics = json.load(open(sys.argv[2]))
ieee_line, over_colour = sys.argv[3] == "1", sys.argv[4]
figure, axis = subplots(1, 1, figsize=(10, 4))
figures_spectrum.harmonics_panel(axis, metrics)
rows = metrics["harmonic_limits"]["harmonics"]
ieee = metrics["harmonic_limits"]["ieee519"]["limit_percent"]
# Horizontal lines across the axes (axhline): the IEEE 519 one at its limit, or none.
across = [line for line in axis.get_lines() if len(set(line.get_ydata())) == 1]
drawn_at = sorted(float(line.get_ydata()[0]) for line in across)
assert drawn_at == ([ieee] if ieee_line else []), f"horizontal lines at {drawn_at}"
# The per-harmonic ticks: one at each row's IEC 61000-2-2 level; the bars: one per harmonic and the fundamental.
ticks = [c for c in axis.collections if all(np.ptp(s[:, 1]) == 0 for s in c.get_segments())]
bars = [c for c in axis.collections if all(np.ptp(s[:, 0]) == 0 for s in c.get_segments())]
assert len(ticks) == 1 and len(bars) == 1, (len(ticks), len(bars))
levels = [s[0, 1] for s in ticks[0].get_segments()]
assert np.allclose(levels, [row["iec61000_2_2_level_percent"] for row in rows]), levels
colours = bars[0].get_colors()[1:]
over = [not row["within_iec61000_2_2"] for row in rows]
assert any(over) and not all(over), "the run has no harmonic above its level to tell the colours by"
for row, colour, above in zip(rows, colours, over):
    if above and row["within_ieee519"]:
        assert np.allclose(colour, to_rgba(over_colour)), (row["h"], colour)
    if not above and row["within_ieee519"]:
        assert np.allclose(colour, to_rgba("tab:blue")), (row["h"], colour)
print(f"{metrics['standard']['name']}: horizontal lines at {drawn_at}, {sum(over)} bars above their level")
PY
end_case
