"""spectrum.png: the output voltage's harmonics against each one's limit, and
the spectrum of the full-rate window up to three times the switching
frequency, where the PWM sidebands are."""
from matplotlib.patches import Patch

from plot_style import Margins, log_scale, np, save, subplots

FLOOR = 1e-4  # [% of the fundamental] lowest level drawn on the log axes


def full_rate_spectrum(wave, fr, dt):
    """(frequencies [Hz], amplitudes [V peak]) of vo over the last whole
    fundamental cycles of the full-rate window; None if it holds less than one.
    Whole cycles with no taper: every harmonic of fr, and every sideband
    fsw ± k fr when fsw is one, falls on a bin."""
    per_cycle = 1.0 / (fr * dt)
    cycles = int(np.floor(len(wave["vo"]) / per_cycle + 1e-9))
    n = int(round(cycles * per_cycle))
    if cycles < 1 or n > len(wave["vo"]):
        return None
    vo = np.asarray(wave["vo"][-n:], dtype=float)
    amplitude = np.abs(np.fft.rfft(vo)) * (2.0 / n)
    amplitude[0] /= 2.0
    return np.fft.rfftfreq(n, dt), amplitude, cycles


def harmonics_panel(axis, metrics):
    limits = metrics["harmonic_limits"]
    rows = limits["harmonics"]
    h = np.array([1] + [row["h"] for row in rows])
    percent = np.array([100.0] + [row["percent_of_fundamental"] for row in rows])
    over_iec = np.array([False] + [not row["within_iec61000_2_2"] for row in rows])
    over_ieee = np.array([False] + [not row["within_ieee519"] for row in rows])
    # Judged by the IEC 61000-2-2 levels (IEC 62040-3): they are the limits, and IEEE 519's are not drawn.
    levels_are_limits = (metrics.get("standard") or {}).get("iec61000_2_2_levels") == "limits"
    if levels_are_limits:
        colours = np.where(over_iec, "tab:red", "tab:blue")
    else:
        colours = np.where(over_ieee, "tab:red", np.where(over_iec, "tab:orange", "tab:blue"))
    colours[0] = "0.35"
    # Bars as one collection of thick lines (fifty patches draw slower), 0.7 of a harmonic wide.
    width = 0.7 * 72.0 * axis.get_position().width * axis.figure.get_figwidth() / (h[-1] + 0.4)  # [pt]
    axis.vlines(h, FLOOR, np.maximum(percent, FLOOR), colors=colours, lw=width, capstyle="butt")
    iec = np.array([row["iec61000_2_2_level_percent"] for row in rows])
    if levels_are_limits:
        axis.hlines(iec, h[1:] - 0.45, h[1:] + 0.45, color="tab:red", lw=1.6,
                    label="limit of each harmonic: its IEC 61000-2-2 level")
        handles = axis.get_legend_handles_labels()[0] + [Patch(color="tab:red", label="above its limit")]
    else:
        ieee = limits["ieee519"]["limit_percent"]
        axis.axhline(ieee, color="tab:red", ls="--", lw=1.2, label=f"IEEE 519, each harmonic: {ieee:g} %")
        axis.hlines(iec, h[1:] - 0.45, h[1:] + 0.45, color="k", lw=1.6, label="IEC 61000-2-2 level of each harmonic")
        handles = axis.get_legend_handles_labels()[0] + [
            Patch(color="tab:orange", label="above its IEC 61000-2-2 level"),
            Patch(color="tab:red", label="above the IEEE 519 limit"),
        ]
    log_scale(axis, plain_labels=True)
    axis.set_ylim(1e-3, 300.0)
    axis.set_xlim(0.3, h[-1] + 0.7)
    axis.set_xticks([1] + list(range(5, int(h[-1]) + 1, 5)))
    axis.set_xlabel(f"harmonic order (of {metrics['run']['fr_Hz']:g} Hz); 1: the fundamental, 100 %")
    axis.set_ylabel("amplitude [% of the fundamental]")
    window, thd = metrics["analysis_window"], metrics["thd_percent"]
    title = (f"Harmonics over {window['cycles']} cycles from {window['start_s']:.3f} s: THD {thd['up_to_50']:.2f} % "
             f"(IEEE 519 THD limit {thd['ieee519_limit']:g} %)")
    # A folder written before the run named its standard has neither key.
    if "standard" in metrics and "distortion" in metrics:
        title = (f"Harmonics, {window['cycles']} cycles from {window['start_s']:.3f} s: THD {thd['up_to_50']:.2f} % "
                 f"(single bins), total distortion {metrics['distortion']['total_percent']:.2f} %, "
                 f"judged by {metrics['standard']['name']}")
    if not (metrics.get("steady_state") or {}).get("judged", True):
        title += "\nnot a steady state: a load step inside the window, refused"
    axis.set_title(title)
    axis.legend(handles=handles, loc="upper right", ncol=2)


def sidebands_panel(axis, data):
    run = data.run
    fr, fsw = run["fr_Hz"], run["fsw_Hz"]
    wave, step = data.window
    spectrum = full_rate_spectrum(wave, fr, step)
    if spectrum is None:
        axis.text(0.5, 0.5, "under one cycle at full rate: give --full-rate-cycles 1 or more", ha="center",
                  transform=axis.transAxes)
        return
    f, amplitude, cycles = spectrum
    fundamental = data.metrics["fundamental"]["amplitude_V"]
    shown = f <= 3.0 * fsw
    percent = np.maximum(amplitude[shown] * (100.0 / fundamental), FLOOR)
    axis.vlines(f[shown] / 1e3, FLOOR, percent, color="tab:blue", lw=0.8)
    log_scale(axis, plain_labels=True)
    axis.set_ylim(1e-3, 300.0)
    axis.set_xlim(0.0, 3.05 * fsw / 1e3)
    for k in (1, 2, 3):
        axis.axvline(k * fsw / 1e3, color="tab:purple", ls=":", lw=1.0, label="fsw, 2 fsw, 3 fsw" if k == 1 else None)
    axis.annotate(f"fundamental {fundamental:.1f} V", (fr / 1e3, 100.0), xytext=(8, -4), textcoords="offset points",
                  fontsize=9, va="top")
    axis.set_xlabel("frequency [kHz]")
    axis.set_ylabel("amplitude [% of the fundamental]")
    axis.set_title(f"Spectrum of vo at full rate, last {cycles} cycles ({f[1]:g} Hz bins): the PWM sidebands")
    axis.legend(loc="upper right")


def spectrum_plot(data, path):
    figure, (top, bottom) = subplots(2, 1, figsize=(10, 8))
    harmonics_panel(top, data.metrics)
    sidebands_panel(bottom, data)
    save(figure, path, data.mark(figure), Margins(hspace=0.32))
