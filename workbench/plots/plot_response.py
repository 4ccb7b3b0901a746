"""Bode diagram of a `quorvane response` results folder: the response measured
through the library (points) over the one the coefficient table predicts
(line), with the six resonant peaks marked. Writes bode.png.

usage: /usr/bin/python3 plot_response.py FOLDER
"""
import signal

# First: Ctrl-C ends the script as it ends the tool, quietly, without a traceback.
signal.signal(signal.SIGINT, signal.SIG_DFL)

import json
import os
import sys

from plot_style import broken_at_wraps, np, read_csv, save, subplots, tuning_name


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    with open(os.path.join(folder, "response.json"), encoding="utf-8") as file:
        info = json.load(file)
    measured = read_csv(os.path.join(folder, "response.csv"))
    predicted = read_csv(os.path.join(folder, "predicted.csv"))
    figure, (gain, phase) = subplots(2, 1, figsize=(10, 7.5), sharex=True)
    gain.semilogx(predicted["f_Hz"], predicted["gain_dB"], color="tab:blue", lw=1.2,
                  label="predicted from the coefficient table")
    gain.semilogx(measured["f_Hz"], measured["measured_gain_dB"], "o", ms=4, mfc="none", color="tab:red",
                  label="measured through the controller (rd to uk)")
    phase.semilogx(*broken_at_wraps(predicted["f_Hz"], predicted["phase_deg"]), color="tab:blue", lw=1.2)
    phase.semilogx(measured["f_Hz"], measured["measured_phase_deg"], "o", ms=4, mfc="none", color="tab:red")
    top = max(np.nanmax(predicted["gain_dB"]), np.nanmax(measured["measured_gain_dB"]))  # the peaks whole
    for f in info["resonant_peaks_Hz"]:
        for axis in (gain, phase):
            axis.axvline(f, color="tab:gray", ls=":", lw=1.0)
        gain.annotate(f"{f:.0f} Hz", (f, 0.98), xycoords=gain.get_xaxis_transform(), xytext=(3, 0),
                      textcoords="offset points", ha="left", va="top", rotation=90, fontsize=8)
    # Room below the curve for the legend.
    gain.set_ylim(min(np.nanmin(predicted["gain_dB"]), np.nanmin(measured["measured_gain_dB"])) - 22, top + 12)
    gain.set_ylabel("gain |uk / rd| [dB]")
    difference = info["largest_difference"]
    peaks = info["resonant_peaks_Hz"]
    tuning = tuning_name(info["controller"])
    who = f"NOT THE LIBRARY: tuning {tuning}\n" if tuning else ""
    gain.set_title(
        f"{who}Regulator frequency response: P + resonant sections at {min(peaks):.0f}..{max(peaks):.0f} Hz "
        f"(largest difference {difference['gain_dB']:.1e} dB, {difference['phase_deg']:.1e} deg)",
        color="tab:red" if who else "black",
    )
    gain.legend(loc="lower right")
    phase.set_ylabel("phase [deg]")
    phase.set_yticks(range(-180, 181, 90))
    phase.set_xlabel("frequency [Hz]")
    save(figure, os.path.join(folder, "bode.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
