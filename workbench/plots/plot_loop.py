"""Plots of a `quorvane loop` results folder: the loop gain with its margins
marked, the closed loop (reference to output) and the output impedance, each
measured through the controller (points) over the model's prediction (line).
Writes loop_gain.png, closed_loop.png and output_impedance.png.

usage: /usr/bin/python3 plot_loop.py FOLDER
"""
import signal

# First: Ctrl-C ends the script as it ends the tool, quietly, without a traceback.
signal.signal(signal.SIGINT, signal.SIG_DFL)

import json
import os
import sys

from plot_style import broken_at_wraps, np, read_csv, save, subplots, tuning_name, wrapped


def stage_text(info):
    load = info["load"]
    text = f"L {info['filter']['L_H'] * 1e3:g} mH, C {info['filter']['C_F'] * 1e6:g} uF, {load['kind']} load"
    if "R_ohm" in load:
        text += f" {load['R_ohm']:g} ohm"
    text += f", vdc {info['vdc_V']:g} V"
    tuning = tuning_name(info["controller"])
    if tuning:
        text += f" - tuning {tuning}, NOT THE LIBRARY"
    return text


def measured_or_none(folder):
    path = os.path.join(folder, "loop.csv")
    return read_csv(path) if os.path.exists(path) else None


def bode(title, predicted, gain_key, phase_key, measured, ylabel, in_db=True, centre=0.0):
    """Gain and phase against frequency (the measured and the predicted files
    share their column names); the phase within 180 deg of `centre`."""
    figure, (gain, phase) = subplots(2, 1, figsize=(10, 7.5), sharex=True)
    line = wrapped(predicted[phase_key], centre)
    gain.semilogx(predicted["f_Hz"], predicted[gain_key], color="tab:blue", lw=1.2, label="predicted (discrete model)")
    phase.semilogx(*broken_at_wraps(predicted["f_Hz"], line), color="tab:blue", lw=1.2)
    if measured is not None:
        gain.semilogx(measured["f_Hz"], measured[gain_key], "o", ms=4, mfc="none", color="tab:red",
                      label="measured through the controller, closed loop")
        phase.semilogx(measured["f_Hz"], wrapped(measured[phase_key], centre), "o", ms=4, mfc="none", color="tab:red")
    if not in_db:
        gain.set_yscale("log")
    gain.set_ylabel(ylabel)
    phase.set_ylabel("phase [deg]")
    phase.set_ylim(centre - 185.0, centre + 185.0)
    phase.set_yticks(np.arange(centre - 180.0, centre + 181.0, 90.0))
    phase.set_xlabel("frequency [Hz]")
    gain.set_title(title)
    gain.legend(loc="best")
    return figure, gain, phase, line


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    with open(os.path.join(folder, "loop.json"), encoding="utf-8") as file:
        info = json.load(file)
    predicted = read_csv(os.path.join(folder, "predicted.csv"))
    measured = measured_or_none(folder)
    stage = stage_text(info)
    margins = info["margins"]

    def figure_of(value, unit, digits):
        return "none" if value is None else f"{value:.{digits}f} {unit}"

    title = (f"Loop gain L = C(z) P(z): phase margin {figure_of(margins['phase_margin_deg'], 'deg', 1)}, "
             f"gain margin {figure_of(margins['gain_margin_dB'], 'dB', 1)} up / "
             f"{figure_of(margins['lower_gain_margin_dB'], 'dB', 1)} down\n{stage}")
    # Centred on -180 deg, where the loop gain meets -1: the margins read against one line.
    figure, gain, phase, line = bode(title, predicted, "loop_gain_dB", "loop_phase_deg", measured,
                                     "gain |L| [dB]", centre=-180.0)
    # The resonant peaks are the regulator's point: the top shows them whole.
    finite = predicted["loop_gain_dB"][np.isfinite(predicted["loop_gain_dB"])]
    top = np.max(finite) + 5
    gain.set_ylim(max(np.min(finite) - 5, top - 160), top)
    gain.axhline(0.0, color="k", lw=0.8)
    phase.axhline(-180.0, color="k", lw=0.8)
    if margins["phase_margin_deg"] is not None:
        f = margins["phase_margin_f_Hz"]
        pm = margins["phase_margin_deg"]
        for axis in (gain, phase):
            axis.axvline(f, color="tab:green", ls="--", lw=1.0)
        at = float(np.interp(np.log(f), np.log(predicted["f_Hz"]), line))
        edge = -180.0  # the margin is the angle to -1
        phase.annotate("", xy=(f, at), xytext=(f, edge), arrowprops={"arrowstyle": "<->", "color": "tab:green"})
        phase.annotate(f"PM {pm:.1f} deg at {f:.0f} Hz", (f, (at + edge) / 2), xytext=(-6, 0),
                       textcoords="offset points", color="tab:green", fontsize=9, va="center", ha="right",
                       bbox={"boxstyle": "round", "fc": "white", "ec": "none", "alpha": 0.85})
    for key, label, colour in (("gain_margin", "GM", "tab:purple"), ("lower_gain_margin", "lower GM", "tab:orange")):
        value = margins[key + "_dB"]
        if value is None:
            continue
        f = margins[key + "_f_Hz"]
        level = -value if key == "gain_margin" else value
        for axis in (gain, phase):
            axis.axvline(f, color=colour, ls=":", lw=1.0)
        gain.annotate("", xy=(f, level), xytext=(f, 0.0), arrowprops={"arrowstyle": "<->", "color": colour})
        gain.annotate(f"{label} {value:.1f} dB at {f:.0f} Hz", (f, level / 2), xytext=(0, -28),
                      textcoords="offset points", color=colour, fontsize=9, va="top", ha="center",
                      bbox={"boxstyle": "round", "fc": "white", "ec": "none", "alpha": 0.85})
    save(figure, os.path.join(folder, "loop_gain.png"))

    figure, gain, _, _ = bode(f"Closed loop: output vo over a reference added to vref\n{stage}",
                           predicted, "closed_loop_dB", "closed_loop_deg", measured, "gain |vo / vref| [dB]")
    gain.axhline(0.0, color="k", lw=0.8)
    save(figure, os.path.join(folder, "closed_loop.png"))

    figure, gain, _, _ = bode(f"Output impedance: vo over a current injected into the output node\n{stage}", predicted,
                           "impedance_ohm", "impedance_deg", measured, "|Z_out| [ohm]", in_db=False)
    gain.semilogx(predicted["f_Hz"], predicted["open_loop_impedance_ohm"], color="tab:gray", ls="--", lw=1.0,
                  label="filter and load alone (controller output held)")
    gain.legend(loc="best")
    save(figure, os.path.join(folder, "output_impedance.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
