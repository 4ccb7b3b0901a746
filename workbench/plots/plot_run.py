"""Plots of a `quorvane simulate` results folder: voltage.png, carrier.png,
spectrum.png and envelope.png, drawn from waveforms.csv, envelope.csv and
metrics.json in that folder.

usage: /usr/bin/python3 plot_run.py [--wait] FOLDER

--wait: read a line from standard input first and draw only if it is "go"
(the tool starts the script before the run ends, so the imports overlap it).
The four figures are drawn in parallel, one process each.
"""
import functools
import json
import os
import signal
import sys
import traceback

from plot_style import np, plt, read_csv, save


def full_rate(wave):
    """The rows of the full-rate window at the end of the run."""
    dt = np.diff(wave["t"])
    step = np.min(dt)
    # The full-rate part is the trailing run of rows one step apart.
    coarse = np.nonzero(dt > 1.5 * step)[0]
    first = coarse[-1] + 1 if coarse.size else 0
    return {name: values[first:] for name, values in wave.items()}, step


def voltage_plot(wave, metrics, path):
    t = wave["t"] * 1e3
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 6.5), sharex=True, gridspec_kw={"height_ratios": [2, 1]})
    top.plot(t, wave["vref"], color="tab:gray", lw=1.6, label="reference")
    top.plot(t, wave["vo"], color="tab:blue", lw=0.8, label="output voltage vo")
    top.set_ylabel("voltage [V]")
    f = metrics["fundamental"]
    top.set_title(
        f"Output voltage against the reference: fundamental {f['amplitude_V']:.2f} V peak, "
        f"{f['phase_vs_reference_deg']:+.3f} deg, THD {metrics['thd_percent']['up_to_50']:.2f} %"
    )
    top.legend(loc="upper right")
    error = wave["vref"] - wave["vo"]
    bottom.plot(t, error, color="tab:red", lw=0.6)
    band = metrics["settling"]["band_V"]
    for sign in (-1, 1):
        bottom.axhline(sign * band, color="k", ls="--", lw=0.8)
    bottom.text(t[0], band, " 2 % of the reference peak", va="bottom", fontsize=8)
    bottom.set_ylabel("error vref - vo [V]")
    bottom.set_xlabel("time [ms]")
    bottom.set_title(f"Tracking error (RMS over the analysis window {metrics['rms_tracking_error_V']:.2f} V)")
    save(figure, path)


def carrier_plot(wave, step, path):
    # Two carrier periods ending at the last sampling instant of the run.
    samples = np.nonzero(wave["muestra"] == 1.0)[0]
    if samples.size >= 3:
        first, last = samples[-3], samples[-1] + 1
    else:
        first, last = max(0, len(wave["t"]) - 200), len(wave["t"])
    part = {name: values[first:last + 1] for name, values in wave.items()}
    t0 = part["t"][0]
    t = (part["t"] - t0) * 1e6
    figure, axes = plt.subplots(3, 1, figsize=(11, 7.5), sharex=True, gridspec_kw={"height_ratios": [2, 1.4, 1.4]})
    counter, gates, bridge = axes
    counter.step(t, part["contador"], where="post", color="tab:blue", label="contador (carrier)")
    counter.set_ylabel("counter [counts]")
    counter.set_title("Two carrier periods: counter, gates and sampling instants")
    for index, at in enumerate(t[part["muestra"] == 1.0]):
        for axis in axes:
            axis.axvline(at, color="tab:red", ls=":", lw=1.2, label="sampling (muestra = 1)" if index == 0 and axis is counter else None)
    for at in t[np.diff(np.r_[part["rd"][0], part["rd"]]) != 0]:
        counter.axvline(at, color="tab:green", ls="--", lw=1.0)
    counter.plot([], [], color="tab:green", ls="--", label="computation (rd, uk updated)")
    counter.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0))
    gates.step(t, part["pwm1"] + 1.5, where="post", color="tab:orange", label="PWM1 (leg 1)")
    gates.step(t, part["pwm2"], where="post", color="tab:purple", label="PWM2 (leg 2)")
    gates.set_yticks([0, 1, 1.5, 2.5], ["0", "1", "0", "1"])
    gates.set_ylabel("gate [0/1]")
    gates.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0))
    bridge.step(t, part["vbridge"], where="post", color="tab:gray", label="bridge voltage")
    bridge.set_ylabel("bridge voltage [V]")
    twin = bridge.twinx()
    twin.plot(t, part["vo"], color="tab:blue", lw=1.2, label="output voltage vo")
    twin.set_ylabel("vo [V]", color="tab:blue")
    twin.grid(False)
    bridge.set_xlabel(f"time from t = {t0 * 1e3:.3f} ms [us] (host step {step * 1e6:g} us)")
    lines = bridge.get_legend_handles_labels()[0] + twin.get_legend_handles_labels()[0]
    bridge.legend(lines, [line.get_label() for line in lines], loc="upper left", bbox_to_anchor=(1.08, 1.0))
    save(figure, path)


def spectrum_plot(metrics, path):
    harmonics = metrics["harmonics"]
    h = np.array([row["h"] for row in harmonics])
    percent = np.array([row["percent_of_fundamental"] for row in harmonics])
    limit = metrics["thd_percent"]["ieee519_limit"]
    figure, axis = plt.subplots(figsize=(10, 5))
    colours = np.where(h % 2 == 1, "tab:blue", "tab:cyan")
    axis.bar(h, np.maximum(percent, 1e-4), color=colours, width=0.7)
    axis.set_yscale("log")
    axis.set_ylim(1e-3, max(20.0, percent.max() * 2))
    axis.axhline(limit, color="tab:red", ls="--", lw=1.2, label=f"IEEE 519 voltage THD limit ({limit:g} %), for reference")
    thd = metrics["thd_percent"]
    axis.axhline(thd["up_to_50"], color="k", ls=":", lw=1.2, label=f"THD up to the 50th: {thd['up_to_50']:.2f} %")
    axis.set_xlabel(f"harmonic order (of {metrics['run']['fr_Hz']:g} Hz)")
    axis.set_ylabel("amplitude [% of the fundamental]")
    axis.set_xticks(range(2, 51, 2))
    window = metrics["analysis_window"]
    axis.set_title(
        f"Output-voltage harmonics, {window['cycles']} cycles from {window['start_s']:.3f} s "
        f"({window['bin_width_Hz']:g} Hz bins); odd orders dark"
    )
    axis.legend(loc="upper right")
    save(figure, path)


def envelope_plot(wave, envelope, metrics, path):
    figure, (top, middle, bottom) = plt.subplots(
        3, 1, figsize=(10, 8.5), sharex=True, gridspec_kw={"height_ratios": [1.6, 1.2, 1.2]}
    )
    t = wave["t"] * 1e3
    top.plot(t, wave["vo"], color="tab:blue", lw=0.4, alpha=0.45, label="output voltage vo (decimated)")
    te = envelope["t_start"] * 1e3
    top.step(te, envelope["vref_peak"], where="post", color="tab:gray", lw=1.6, label="reference peak")
    top.step(te, envelope["vo_peak"], where="post", color="tab:blue", lw=1.4, label="vo peak per half cycle")
    top.set_ylabel("voltage [V]")
    top.legend(loc="lower right")
    run = metrics["run"]
    step = run["load_step_time_s"]
    title = "Start-up"
    if step is not None:
        title += f" and load step ({run['load']['kind']} to {run['stepped_load']['kind']} at {step * 1e3:g} ms)"
    settling = metrics["settling"]["time_s"]
    title += ": settled after " + (f"{settling * 1e3:.1f} ms" if settling is not None else "- (never)")
    top.set_title(title)
    floor = 1e-2
    middle.step(te, np.maximum(envelope["error_peak"], floor), where="post", color="tab:red",
                label="|vref - vo| peak per half cycle")
    middle.step(te, envelope["tracking_error"], where="post", color="tab:brown", lw=1.6,
                label="error at harmonics 1..11 over the last cycle (settling measure)")
    middle.axhline(metrics["settling"]["band_V"], color="k", ls="--", lw=0.8, label="2 % of the reference peak")
    middle.set_yscale("log")
    middle.set_ylabel("error [V]")
    middle.legend(loc="upper right")
    bottom.step(te, envelope["il_peak"], where="post", color="tab:green", label="|iL| peak per half cycle")
    bottom.step(te, envelope["i_load_peak"], where="post", color="tab:olive", label="|i_load| peak per half cycle")
    bottom.set_ylabel("current [A]")
    bottom.set_xlabel("time [ms]")
    bottom.legend(loc="upper right")
    for axis in (top, middle, bottom):
        if step is not None:
            axis.axvline(step * 1e3, color="tab:purple", ls="--", lw=1.0)
        if settling is not None:
            axis.axvline((metrics["settling"]["from_s"] + settling) * 1e3, color="k", ls=":", lw=1.0)
    save(figure, path)


class RunData:
    """A results folder's data, each part read when a figure first asks for it
    (so each drawing process reads only what it draws). The tool leaves the
    plotted data in binary beside the CSV files (.plot-*.npy, mapped, not
    parsed); without them, as for a folder plotted again later, the CSV files
    are read instead."""

    def __init__(self, folder):
        self.folder = folder

    def _path(self, name):
        return os.path.join(self.folder, name)

    def _binary(self, name):
        """Columns of a .plot-*.npy table, as a dict of arrays; None if it is absent."""
        path = self._path(name)
        if not os.path.exists(path):
            return None
        try:
            table = np.load(path, mmap_mode="r")
        except ValueError:  # no rows: nothing to map
            table = np.load(path)
        return {field: table[field] for field in table.dtype.names}

    @functools.cached_property
    def metrics(self):
        with open(self._path("metrics.json"), encoding="utf-8") as file:
            return json.load(file)

    @functools.cached_property
    def _waveforms_csv(self):
        return read_csv(self._path("waveforms.csv"))

    @functools.cached_property
    def window(self):
        """(columns of the full-rate window at the end of the run, host step [s])."""
        columns = self._binary(".plot-window.npy")
        if columns is None:
            return full_rate(self._waveforms_csv)
        return columns, np.min(np.diff(columns["t"])) if len(columns["t"]) > 1 else self.metrics["run"]["dt_s"]

    @functools.cached_property
    def overview(self):
        """t and vo over the whole run, at the decimated rate (thinned further for long runs)."""
        columns = self._binary(".plot-overview.npy")
        return columns if columns is not None else self._waveforms_csv

    @functools.cached_property
    def envelope(self):
        columns = self._binary(".plot-envelope.npy")
        return columns if columns is not None else read_csv(self._path("envelope.csv"))


# Each figure: its file and how it is drawn from the run's data. A new figure is one line here.
FIGURES = [
    ("voltage.png", lambda data, path: voltage_plot(data.window[0], data.metrics, path)),
    ("carrier.png", lambda data, path: carrier_plot(*data.window, path)),
    ("spectrum.png", lambda data, path: spectrum_plot(data.metrics, path)),
    ("envelope.png", lambda data, path: envelope_plot(data.overview, data.envelope, data.metrics, path)),
]


def draw(data, name, function):
    function(data, os.path.join(data.folder, name))


def draw_in_parallel(data):
    """One forked process per figure (after the imports, which they share);
    the status is 1 if any figure failed."""
    if not hasattr(os, "fork"):
        for name, function in FIGURES:
            draw(data, name, function)
        return 0
    children = []
    for name, function in FIGURES:
        pid = os.fork()
        if pid == 0:
            status = 1
            try:
                draw(data, name, function)
                status = 0
            except BaseException:  # the child reports and ends here, whatever happened
                traceback.print_exc()
            finally:
                sys.stderr.flush()
                os._exit(status)
        children.append(pid)
    failed = 0
    for pid in children:
        _, status = os.waitpid(pid, 0)
        failed |= status != 0
    return 1 if failed else 0


def main():
    arguments = sys.argv[1:]
    wait = arguments[:1] == ["--wait"]
    if wait:
        arguments = arguments[1:]
    if len(arguments) != 1:
        sys.stderr.write(__doc__)
        return 2
    if wait:
        # Started before the run ends: draw only when the tool says the data is complete.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        if sys.stdin.readline().strip() != "go":
            return 0
    return draw_in_parallel(RunData(arguments[0]))


if __name__ == "__main__":
    sys.exit(main())
