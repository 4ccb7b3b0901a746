"""A `quorvane simulate` results folder as the figures read it: the data, each
part read when a figure first asks for it, and the run's facts every figure
carries (its parameters, and the "not the library" mark of a tuning run)."""
import functools
import json
import os

from plot_style import mark_figure, np, read_csv, tuning_name


def full_rate(wave):
    """The rows of the full-rate window at the end of the run."""
    dt = np.diff(wave["t"])
    step = np.min(dt)
    # The full-rate part is the trailing run of rows one step apart.
    coarse = np.nonzero(dt > 1.5 * step)[0]
    first = coarse[-1] + 1 if coarse.size else 0
    return {name: values[first:] for name, values in wave.items()}, step


def load_text(load):
    """'resistive 48.4 ohm', 'rl 48.4 ohm + 100 mH', 'nonlinear 1000 VA', 'open'."""
    if load is None:
        return "its netlist's load"
    text = load["kind"]
    if "R_ohm" in load:
        text += f" {load['R_ohm']:g} ohm"
    if "L_H" in load:
        text += f" + {load['L_H'] * 1e3:g} mH"
    if "S_VA" in load:
        text += f" {load['S_VA']:g} VA at {load['U_V']:g} V"
    return text


def parameters_text(run):
    """One line of the run's key parameters."""
    engine = run["engine"] + " engine"
    if run.get("netlist"):
        engine += ", netlist " + os.path.basename(run["netlist"]["path"])
    load = "load " + load_text(run["load"])
    if run["load_step_time_s"] is not None:
        stepped = load_text(run["stepped_load"]) if run["stepped_load"] is not None else "the netlist's"
        load += f", to {stepped} at {run['load_step_time_s'] * 1e3:g} ms"
    f = run["filter"]
    vdc = f"Vdc {run['vdc_V']:g} V" + (f" ± {run['vdc_ripple_V']:g} V" if run["vdc_ripple_V"] else "")
    return "   |   ".join([
        engine, load, f"L {f['L_H'] * 1e3:g} mH (R_L {f['R_L_ohm']:g} ohm), C {f['C_F'] * 1e6:g} uF", vdc,
        f"fsw {run['fsw_Hz'] / 1e3:g} kHz, fr {run['fr_Hz']:g} Hz, dt {run['dt_s'] * 1e6:g} us",
    ])


def not_the_library_text(run):
    """The band of a tuning run's figures, or None for the library itself."""
    tuning = tuning_name(run.get("controller"))
    return None if tuning is None else "NOT THE LIBRARY: tuning " + tuning


class RunData:
    """A results folder's data. The tool leaves the plotted data in binary
    beside the CSV files (.plot-*.npy, mapped, not parsed); without them, as
    for a folder plotted again later, the CSV files are read instead."""

    def __init__(self, folder):
        self.folder = folder

    def path(self, name):
        return os.path.join(self.folder, name)

    def _binary(self, name):
        """Columns of a .plot-*.npy table, as a dict of arrays; None if it is absent."""
        path = self.path(name)
        if not os.path.exists(path):
            return None
        try:
            table = np.load(path, mmap_mode="r")
        except ValueError:  # no rows: nothing to map
            table = np.load(path)
        return {field: table[field] for field in table.dtype.names}

    @functools.cached_property
    def metrics(self):
        with open(self.path("metrics.json"), encoding="utf-8") as file:
            return json.load(file)

    @property
    def run(self):
        return self.metrics["run"]

    def mark(self, figure):
        """The run's parameters and its tuning mark on `figure`; the rectangle left for the axes."""
        return mark_figure(figure, parameters_text(self.run), not_the_library_text(self.run))

    @functools.cached_property
    def _waveforms_csv(self):
        """The rows of waveforms.csv, or of waveforms.npy where the run wrote them in NumPy's format."""
        if not os.path.exists(self.path("waveforms.csv")):
            columns = self._binary("waveforms.npy")
            if columns is not None:
                return columns
        return read_csv(self.path("waveforms.csv"))

    @functools.cached_property
    def window(self):
        """(columns of the full-rate window at the end of the run, host step [s])."""
        columns = self._binary(".plot-window.npy")
        if columns is None:
            return full_rate(self._waveforms_csv)
        return columns, np.min(np.diff(columns["t"])) if len(columns["t"]) > 1 else self.run["dt_s"]

    @functools.cached_property
    def zoom(self):
        """The full-rate rows around --zoom-at, which may lie before the window the
        plots are given (its last rows only); None without --zoom-at."""
        columns = self._binary(".plot-zoom.npy")
        return columns if columns is not None and len(columns["t"]) > 1 else None

    @functools.cached_property
    def overview(self):
        """t, vref and vo over the whole run, at the decimated rate (thinned further for long runs)."""
        columns = self._binary(".plot-overview.npy")
        return columns if columns is not None else self._waveforms_csv

    @functools.cached_property
    def envelope(self):
        columns = self._binary(".plot-envelope.npy")
        return columns if columns is not None else read_csv(self.path("envelope.csv"))

    @functools.cached_property
    def load_step(self):
        return read_csv(self.path("load_step.csv"))
