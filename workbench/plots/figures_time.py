"""The run's figures against time: voltage.png (the last cycles at full rate),
carrier.png (two carrier periods), envelope.png (the whole run, half-cycle by
half-cycle) and step.png (vo against vref around a load step)."""
from plot_style import Margins, log_scale, np, save, subplots

VOLTAGE_BASE = 311.0  # [V] of the library's per-unit signals (uk)


def voltage_plot(data, path):
    wave = data.window[0]
    metrics = data.metrics
    t = wave["t"] * 1e3
    figure, (top, middle, bottom) = subplots(
        3, 1, figsize=(10, 8.5), sharex=True, gridspec_kw={"height_ratios": [2, 1.3, 1]}
    )
    top.plot(t, wave["vref"], color="tab:gray", lw=1.6, label="reference vref")
    top.plot(t, wave["vo"], color="tab:blue", lw=0.8, label="output voltage vo")
    top.set_ylabel("voltage [V]")
    f = metrics["fundamental"]
    if (metrics.get("steady_state") or {}).get("judged", True):
        top.set_title(
            f"Output voltage: fundamental {f['amplitude_V']:.2f} V peak, {f['phase_vs_reference_deg']:+.3f} deg "
            f"from the reference, THD {metrics['thd_percent']['up_to_50']:.2f} %"
        )
    else:
        top.set_title("Output voltage: steady-state figures refused (a load step inside the analysis window)")
    top.legend(loc="upper right")
    middle.plot(t, wave["il"], color="tab:green", lw=0.7, label="inductor current iL")
    middle.plot(t, wave["i_load"], color="tab:olive", lw=1.2, label="load current i_load")
    middle.set_ylabel("current [A]")
    inductor = (metrics.get("currents") or {}).get("inductor") or {}
    ripple = (inductor.get("ripple_peak_to_peak_A") or {}).get("max")
    middle.set_title("Currents" + (f": iL ripple up to {ripple:.2f} A peak to peak per carrier period"
                                   if ripple is not None else ""))
    middle.legend(loc="upper right")
    error = wave["vref"] - wave["vo"]
    bottom.plot(t, error, color="tab:red", lw=0.6, label="vref - vo")
    band = metrics["settling"]["band_V"]
    bottom.axhline(band, color="k", ls="--", lw=0.8, label=f"±2 % of the reference peak ({band:.2f} V)")
    bottom.axhline(-band, color="k", ls="--", lw=0.8)
    bottom.set_ylabel("error [V]")
    bottom.set_xlabel("time [ms]")
    bottom.set_title(f"Tracking error (RMS over the analysis window {metrics['rms_tracking_error_V']:.2f} V)")
    bottom.legend(loc="upper right")
    save(figure, path, data.mark(figure), Margins(hspace=0.3))


def forward_filled(values, rows, length):
    """An array of `length` holding values[j] from rows[j] on (NaN before the first)."""
    out = np.full(length, np.nan)
    out[rows] = values
    held = np.maximum.accumulate(np.where(np.isfinite(out), np.arange(length), 0))
    filled = out[held]
    filled[: rows[0] if rows.size else length] = np.nan
    return filled


def compare_levels(wave, fsw, dt):
    """The compare registers of both legs on every row, as the modulator loads
    them: the offset uc = centre uk (base / vdc) computed the call after a
    sampling call, loaded at the counter's top (NaN before the first top)."""
    ncont = int((1.0 / fsw) / dt)
    top, centre = ncont // 2, ncont // 4
    length = len(wave["t"])
    computed = np.nonzero(wave["calculo_u"][:-1] == 1.0)[0] + 1
    uc = forward_filled(centre * wave["uk"][computed] * (VOLTAGE_BASE / wave["vdc"][computed]), computed, length)
    loads = np.nonzero(wave["contador"] == top)[0]
    levels = []
    for sign in (1.0, -1.0):
        registers = np.trunc(centre + sign * uc[loads])
        levels.append(forward_filled(registers, loads, length))
    return levels


def zoom_centre(data, wave):
    """(time [s], why): --zoom-at when given, otherwise the output voltage's peak in the window."""
    chosen = data.run.get("carrier_zoom_at_s")
    if chosen is not None:
        return chosen, "--zoom-at"
    return float(wave["t"][int(np.argmax(wave["vo"]))]), "the peak of vo"


def carrier_plot(data, path):
    wave, step = data.window
    if data.zoom is not None:
        wave = data.zoom
    run = data.run
    cmp1, cmp2 = compare_levels(wave, run["fsw_Hz"], run["dt_s"])
    centre_t, why = zoom_centre(data, wave)
    period = max(1, int(round(1.0 / (run["fsw_Hz"] * step))))  # [rows]
    at = int(np.searchsorted(wave["t"], centre_t))
    first, last = max(0, at - period), min(len(wave["t"]), at + period + 1)
    part = slice(first, last)
    t = (wave["t"][part] - centre_t) * 1e6
    figure, axes = subplots(3, 1, figsize=(11, 8), sharex=True, gridspec_kw={"height_ratios": [2, 1.2, 1.4]})
    counter, gates, bridge = axes
    counter.step(t, wave["contador"][part], where="post", color="tab:blue", label="counter (contador)")
    counter.step(t, cmp1[part], where="post", color="tab:orange", lw=1.4, ls="-.", label="compare level, leg 1")
    counter.step(t, cmp2[part], where="post", color="tab:purple", lw=1.4, ls="-.", label="compare level, leg 2")
    counter.set_ylabel("counter [counts]")
    counter.set_title(
        f"Two carrier periods around t = {centre_t * 1e3:.3f} ms ({why}): a gate is 1 while the counter is below "
        "its compare level"
    )
    muestra = wave["muestra"][part] == 1.0
    for index, instant in enumerate(t[muestra]):
        for axis in axes:
            axis.axvline(instant, color="tab:red", ls=":", lw=1.2,
                         label="sampling (muestra = 1)" if index == 0 and axis is counter else None)
    rd = wave["rd"][part]
    for instant in t[1:][np.diff(rd) != 0]:
        counter.axvline(instant, color="tab:green", ls="--", lw=1.0)
    counter.plot([], [], color="tab:green", ls="--", label="computation (uk, rd new)")
    counter.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0))
    gates.step(t, wave["pwm1"][part] + 1.5, where="post", color="tab:orange", label="PWM1 (leg 1)")
    gates.step(t, wave["pwm2"][part], where="post", color="tab:purple", label="PWM2 (leg 2)")
    gates.set_yticks([0, 1, 1.5, 2.5], ["0", "1", "0", "1"])
    gates.set_ylabel("gate [0/1]")
    gates.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0))
    bridge.step(t, wave["vbridge"][part], where="post", color="tab:gray", label="bridge voltage")
    bridge.set_ylabel("bridge voltage [V]")
    twin = bridge.twinx()
    twin.plot(t, wave["vo"][part], color="tab:blue", lw=1.2, label="output voltage vo")
    twin.set_ylabel("vo [V]", color="tab:blue")
    twin.grid(False)
    bridge.set_xlabel(f"time from t = {centre_t * 1e3:.3f} ms [us] (host step {step * 1e6:g} us)")
    lines = bridge.get_legend_handles_labels()[0] + twin.get_legend_handles_labels()[0]
    bridge.legend(lines, [line.get_label() for line in lines], loc="upper left", bbox_to_anchor=(1.08, 1.0))
    save(figure, path, data.mark(figure), Margins(right=2.45, hspace=0.12))


def envelope_plot(data, path):
    wave, envelope, metrics, run = data.overview, data.envelope, data.metrics, data.run
    figure, (top, middle, bottom) = subplots(
        3, 1, figsize=(10, 8.5), sharex=True, gridspec_kw={"height_ratios": [1.6, 1.2, 1.2]}
    )
    t = wave["t"] * 1e3
    top.plot(t, wave["vo"], color="tab:blue", lw=0.4, alpha=0.45, label="output voltage vo (decimated)")
    # Each half cycle's value at its middle, where the reference peaks: a step
    # at 305 ms shows at 305 ms, not at the half cycle's start.
    te = (envelope["t_start"] + 0.25 / run["fr_Hz"]) * 1e3
    dots = {"marker": ".", "ms": 4}
    top.plot(te, envelope["vref_peak"], color="tab:gray", lw=1.6, label="reference peak")
    top.plot(te, envelope["vo_peak"], color="tab:blue", lw=1.2, label="vo peak per half cycle", **dots)
    if "vo_rms" in envelope:
        top.plot(te, np.sqrt(2.0) * envelope["vo_rms"], color="tab:purple", lw=1.2,
                 label="\u221a2 \u00d7 vo RMS per half cycle", **dots)
    top.set_ylabel("voltage [V]")
    step = run["load_step_time_s"]
    title = "Start-up"
    if step is not None:
        title += f" and load step at {step * 1e3:g} ms"
    settling = metrics["settling"]["time_s"]
    title += ": settled after " + (f"{settling * 1e3:.1f} ms" if settling is not None else "- (never)")
    top.set_title(title + "; one point per half cycle, at its middle")
    floor = 1e-2
    middle.plot(te, np.maximum(envelope["error_peak"], floor), color="tab:red", lw=1.0,
                label="|vref - vo| peak per half cycle", **dots)
    middle.plot(te, envelope["tracking_error"], color="tab:brown", lw=1.6,
                label=metrics["settling"]["measured_on"] + " (settling measure)")
    middle.axhline(metrics["settling"]["band_V"], color="k", ls="--", lw=0.8, label="2 % of the reference peak")
    log_scale(middle)
    middle.set_ylabel("error [V]")
    middle.legend(loc="upper right")
    bottom.plot(te, envelope["il_peak"], color="tab:green", label="|iL| peak per half cycle", **dots)
    bottom.plot(te, envelope["i_load_peak"], color="tab:olive", label="|i_load| peak per half cycle", **dots)
    bottom.set_ylabel("current [A]")
    bottom.set_xlabel("time [ms]")
    bottom.set_xlim(0.0, run["duration_s"] * 1e3)
    bottom.legend(loc="upper right")
    for axis in (top, middle, bottom):
        if step is not None:
            axis.axvline(step * 1e3, color="tab:purple", ls="--", lw=1.0, label="load step" if axis is top else None)
        if settling is not None:
            axis.axvline((metrics["settling"]["from_s"] + settling) * 1e3, color="k", ls=":", lw=1.0,
                         label="settled" if axis is top else None)
    top.legend(loc="lower right", ncol=2)
    save(figure, path, data.mark(figure), Margins(hspace=0.12))


def has_step(data):
    step = data.run["load_step_time_s"]
    return step is not None and step < data.run["duration_s"]


def step_plot(data, path):
    """vo against vref from half a cycle before the step to one and a half after it."""
    wave, run = data.overview, data.run
    step, cycle = run["load_step_time_s"], 1.0 / run["fr_Hz"]
    inside = (wave["t"] >= step - 0.5 * cycle) & (wave["t"] <= step + 1.5 * cycle)
    t = (wave["t"][inside] - step) * 1e3
    vref, vo = wave["vref"][inside], wave["vo"][inside]
    figure, (top, bottom) = subplots(2, 1, figsize=(10, 6.5), sharex=True, gridspec_kw={"height_ratios": [2, 1]})
    top.plot(t, vref, color="tab:gray", lw=1.6, label="reference vref")
    top.plot(t, vo, color="tab:blue", lw=0.9, label="output voltage vo")
    top.set_ylabel("voltage [V]")
    summary = data.metrics.get("load_step")
    title = f"Load step at {step * 1e3:g} ms"
    if summary:
        title += (f": largest deviation {summary['max_deviation_percent']:+.1f} % of the reference peak, "
                  f"{summary['max_deviation_after_step_s'] * 1e3:.2f} ms after the step")
    top.set_title(title)
    bottom.plot(t, vref - vo, color="tab:red", lw=0.7, label="vref - vo")
    bottom.set_ylabel("error [V]")
    bottom.set_xlabel("time from the step [ms]")
    for axis in (top, bottom):
        axis.axvline(0.0, color="tab:purple", ls="--", lw=1.0, label="load step")
        axis.legend(loc="upper right")
    save(figure, path, data.mark(figure), Margins(hspace=0.12))
