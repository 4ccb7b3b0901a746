"""Plots of a `quorvane loop` results folder: the loop gain with every
crossover and its margins marked, its Nyquist plot with the critical point and
the modulus-margin circle, the sensitivity |S|, the closed loop (reference to
output) and the output impedance, each measured through the controller
(points) over the model's prediction (line). Every title starts with the
verdict (UNSTABLE, or the model not confirmed by the measurement), and an
unstable loop's crossovers are labelled as angles, not margins.
Writes loop_gain.png, nyquist.png, sensitivity.png, closed_loop.png and
output_impedance.png.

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


def ordinal(h):
    return f"{h}{'th' if 10 <= h % 100 <= 13 else {1: 'st', 2: 'nd', 3: 'rd'}.get(h % 10, 'th')}"


def verdict_text(info):
    """The first line of every title: what the loop is, before any figure of it."""
    verdict = info["verdict"]
    if info["stable"]:
        return verdict["headline"]
    poles = ", ".join(
        f"{p['f_Hz']:.1f} Hz (damping {p['damping']:.4f}"
        + (f", {' and '.join(ordinal(h) for h in p['caused_by_sections'])} section" if p["caused_by_sections"] else "")
        + ")" for p in info["model"]["unstable_poles"])
    return f"UNSTABLE - closed-loop poles outside the unit circle at\n{poles}"


def mark_crossovers(gain, phase, margins, line, predicted, holds):
    """Every gain crossover on the 0 dB line, with its phase margin (an angle to -1 where no margin holds)."""
    crossovers = margins["gain_crossovers"]
    if not crossovers:
        return
    f = np.array([c["f_Hz"] for c in crossovers])
    at = np.interp(np.log(f), np.log(predicted["f_Hz"]), line)
    label = "gain crossovers" + ("" if holds else " (no margin: angles to -1)")
    gain.semilogx(f, np.zeros_like(f), "D", ms=4, color="tab:green", label=label, zorder=5)
    phase.semilogx(f, at, "D", ms=4, color="tab:green", zorder=5)
    for i, (fc, level, c) in enumerate(zip(f, at, crossovers)):
        phase.annotate(f"{c['margin']:.0f}", (fc, level), xytext=(0, 7 if i % 2 == 0 else -12),
                       textcoords="offset points", color="tab:green", fontsize=7, ha="center")


def loop_gain_figure(folder, info, predicted, measured, stage, headline):
    margins = info["margins"]
    holds = info["stable"]

    def figure_of(value, unit, digits):
        return "none" if value is None else f"{value:.{digits}f} {unit}"

    if holds:
        summary = (f"phase margin {figure_of(margins['phase_margin_deg'], 'deg', 1)}, "
                   f"gain margin {figure_of(margins['gain_margin_dB'], 'dB', 1)} up / "
                   f"{figure_of(margins['lower_gain_margin_dB'], 'dB', 1)} down, "
                   f"delay margin {figure_of(margins['delay_margin_us'], 'us', 0)}")
        if not margins["hold"]:
            summary = "the model's, NOT CONFIRMED: " + summary
    else:
        summary = "no margin holds for an unstable loop"
    title = f"{headline}\nLoop gain L = C(z) P(z): {summary}\n{stage}"
    # Centred on -180 deg, where the loop gain meets -1: the margins read against one line.
    figure, gain, phase, line = bode(title, predicted, "loop_gain_dB", "loop_phase_deg", measured,
                                     "gain |L| [dB]", centre=-180.0)
    # The resonant peaks are the regulator's point: the model is evaluated up to a millionth of each
    # resonance, so the top shows them at their height (unbounded at the resonance itself).
    finite = predicted["loop_gain_dB"][np.isfinite(predicted["loop_gain_dB"])]
    top = np.max(finite) + 5
    gain.set_ylim(max(np.min(finite) - 5, top - 220), top)
    gain.axhline(0.0, color="k", lw=0.8)
    phase.axhline(-180.0, color="k", lw=0.8)
    mark_crossovers(gain, phase, margins, line, predicted, holds)
    if holds and margins["phase_margin_deg"] is not None:
        f = margins["phase_margin_f_Hz"]
        pm = margins["phase_margin_deg"]
        at = float(np.interp(np.log(f), np.log(predicted["f_Hz"]), line))
        edge = -180.0  # the margin is the angle to -1
        phase.annotate("", xy=(f, at), xytext=(f, edge), arrowprops={"arrowstyle": "<->", "color": "tab:green"})
        phase.annotate(f"least PM {pm:.1f} deg at {f:.0f} Hz", (f, (at + edge) / 2), xytext=(-6, 0),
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
    if margins["modulus_margin"] is not None:
        f = margins["modulus_margin_f_Hz"]
        for axis in (gain, phase):
            axis.axvline(f, color="tab:brown", ls="-.", lw=0.9)
        gain.annotate(f"modulus margin {margins['modulus_margin']:.3f} at {f:.0f} Hz", (f, 0.0), xytext=(4, 10),
                      textcoords="offset points", color="tab:brown", fontsize=8, rotation=90, va="bottom")
    gain.legend(loc="best")
    save(figure, os.path.join(folder, "loop_gain.png"))


def nyquist_figure(folder, info, predicted, measured, stage, headline):
    """L in the complex plane near -1: the unit circle (where the crossovers lie), the critical
    point and the circle of the modulus margin around it, which no part of L enters."""
    margins = info["margins"]
    figure, axis = subplots(1, 1, figsize=(8.5, 8))
    magnitude = 10.0 ** (predicted["loop_gain_dB"] / 20.0)
    angle = np.radians(predicted["loop_phase_deg"])
    real, imag = magnitude * np.cos(angle), magnitude * np.sin(angle)
    axis.plot(real, imag, color="tab:blue", lw=1.2, label="L(f), f > 0 (model)")
    # Arrows along rising frequency where the curve is in view.
    view = 2.5
    inside = np.nonzero((np.abs(real + 0.5) < view) & (np.abs(imag) < view))[0]
    for i in inside[:: max(1, len(inside) // 12)][1:]:
        if i + 1 < len(real):
            axis.annotate("", xy=(real[i + 1], imag[i + 1]), xytext=(real[i], imag[i]),
                          arrowprops={"arrowstyle": "->", "color": "tab:blue", "lw": 1.0})
    if measured is not None:
        m = 10.0 ** (measured["loop_gain_dB"] / 20.0)
        a = np.radians(measured["loop_phase_deg"])
        axis.plot(m * np.cos(a), m * np.sin(a), "o", ms=4, mfc="none", color="tab:red",
                  label="measured through the controller")
    t = np.linspace(0.0, 2.0 * np.pi, 361)
    axis.plot(np.cos(t), np.sin(t), color="0.5", lw=0.8, ls=":", label="|L| = 1")
    distance = margins["least_distance_from_minus_one"]
    circle_label = (f"modulus margin {distance:.3f} at {margins['modulus_margin_f_Hz']:.0f} Hz" if info["stable"]
                    else f"least |1 + L| {distance:.3f} (unstable loop: not a margin)")
    axis.plot(-1.0 + distance * np.cos(t), distance * np.sin(t), color="tab:brown", lw=1.2, label=circle_label)
    axis.plot([-1.0], [0.0], "x", color="k", ms=10, mew=2, label="critical point -1")
    for c in margins["gain_crossovers"]:
        i = np.argmin(np.abs(np.log(predicted["f_Hz"] / c["f_Hz"])))
        axis.plot(real[i], imag[i], "D", ms=4, color="tab:green")
    axis.plot([], [], "D", ms=4, color="tab:green", label="gain crossovers")
    axis.axhline(0.0, color="k", lw=0.5)
    axis.axvline(0.0, color="k", lw=0.5)
    axis.set_xlim(-0.5 - view, -0.5 + view)
    axis.set_ylim(-view, view)
    axis.set_aspect("equal")
    axis.set_xlabel("Re L")
    axis.set_ylabel("Im L")
    axis.set_title(f"{headline}\nNyquist plot of the loop gain near -1\n{stage}", fontsize=10)
    axis.legend(loc="lower left", fontsize=8)
    save(figure, os.path.join(folder, "nyquist.png"))


def sensitivity_figure(folder, info, predicted, measured, stage, headline):
    margins = info["margins"]
    figure, axis = subplots(1, 1, figsize=(10, 5))
    axis.semilogx(predicted["f_Hz"], predicted["sensitivity_dB"], color="tab:blue", lw=1.2,
                  label="|S| = 1 / |1 + L| (model)")
    if measured is not None:
        m = 10.0 ** (measured["loop_gain_dB"] / 20.0)
        a = np.radians(measured["loop_phase_deg"])
        axis.semilogx(measured["f_Hz"], -20.0 * np.log10(np.abs(1.0 + m * np.exp(1j * a))), "o", ms=4, mfc="none",
                      color="tab:red", label="from the measured loop gain")
    axis.axhline(0.0, color="k", lw=0.8)
    peak = -20.0 * np.log10(margins["least_distance_from_minus_one"])
    f = margins["modulus_margin_f_Hz"]
    what = "modulus margin" if info["stable"] else "least |1 + L| (unstable loop: not a margin)"
    axis.plot([f], [peak], "v", color="tab:brown", ms=8,
              label=f"peak {peak:.1f} dB at {f:.0f} Hz: {what} {margins['least_distance_from_minus_one']:.3f}")
    for c in margins["gain_crossovers"]:
        axis.axvline(c["f_Hz"], color="tab:green", lw=0.6, ls=":")
    axis.plot([], [], color="tab:green", lw=0.6, ls=":", label="gain crossovers")
    axis.set_xlabel("frequency [Hz]")
    axis.set_ylabel("|S| [dB]")
    axis.set_ylim(max(np.min(predicted["sensitivity_dB"]) - 5, -160), max(peak, 0.0) + 6)
    axis.set_title(f"{headline}\nSensitivity: the error over a disturbance at the output\n{stage}", fontsize=10)
    axis.legend(loc="lower right", fontsize=8)
    save(figure, os.path.join(folder, "sensitivity.png"))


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
    headline = verdict_text(info)
    loop_gain_figure(folder, info, predicted, measured, stage, headline)
    nyquist_figure(folder, info, predicted, measured, stage, headline)
    sensitivity_figure(folder, info, predicted, measured, stage, headline)

    figure, gain, _, _ = bode(f"{headline}\nClosed loop: output vo over a reference added to vref\n{stage}",
                              predicted, "closed_loop_dB", "closed_loop_deg", measured, "gain |vo / vref| [dB]")
    gain.axhline(0.0, color="k", lw=0.8)
    save(figure, os.path.join(folder, "closed_loop.png"))

    figure, gain, _, _ = bode(f"{headline}\nOutput impedance: vo over a current injected into the output node\n{stage}",
                              predicted, "impedance_ohm", "impedance_deg", measured, "|Z_out| [ohm]", in_db=False)
    gain.semilogx(predicted["f_Hz"], predicted["open_loop_impedance_ohm"], color="tab:gray", ls="--", lw=1.0,
                  label="filter and load alone (controller output held)")
    gain.legend(loc="best")
    save(figure, os.path.join(folder, "output_impedance.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
