"""Plots of a sweep, from its store (sweep.sqlite) in the folder given:
- two or more grid axes: heat maps of THD and of the verdict over the first two
  (the worst THD and the share of passing runs over the other axes and samples);
- one grid axis: the metrics against it;
- Monte Carlo: histograms of THD and of the fundamental's error, and THD
  against each varied option.
Usage: plot_sweep.py SWEEP_FOLDER"""
import signal

# First: Ctrl-C ends the script as it ends the tool, quietly, without a traceback.
signal.signal(signal.SIGINT, signal.SIG_DFL)

import json
import os
import sqlite3
import sys

from plot_style import np, save, subplots
from matplotlib.colors import LogNorm

THD_LIMIT = 8.0  # IEEE 519, voltages below 1 kV [%]
METRICS = [
    ("thd50_pct", "THD up to the 50th [%]"),
    ("fundamental_error_V", "fundamental error [V]"),
    ("rms_error_V", "RMS tracking error [V]"),
    ("peak_il_A", "peak inductor current [A]"),
]


# The units of the options a plan varies most (the store's column names).
UNITS = {"L": "H", "C": "F", "R_L": "ohm", "vdc": "V", "vdc_ripple": "V", "vref_peak": "V", "fsw": "Hz", "fr": "Hz",
         "load_R": "ohm", "load_L": "H", "load_S": "VA", "load_U": "V", "duration": "s", "dt": "s", "step_time": "s"}


def with_unit(column):
    return f"{column} [{UNITS[column]}]" if column in UNITS else column


def read_store(folder):
    connection = sqlite3.connect(f"file:{os.path.join(folder, 'sweep.sqlite')}?mode=ro", uri=True)
    connection.row_factory = sqlite3.Row
    facts = {row["key"]: row["value"] for row in connection.execute("SELECT key, value FROM sweep")}
    runs = [dict(row) for row in connection.execute("SELECT * FROM runs ORDER BY run")]
    connection.close()
    return facts, runs


def number(value):
    return np.nan if value is None or isinstance(value, str) else float(value)


def axis_levels(runs, column):
    """The axis's values in run order, without repeats."""
    levels = []
    for run in runs:
        if run[column] not in levels:
            levels.append(run[column])
    return levels


def label(value):
    return value if isinstance(value, str) else f"{value:.4g}"


def heat_maps(runs, first, second, path):
    rows, cols = axis_levels(runs, first), axis_levels(runs, second)
    thd = np.full((len(rows), len(cols)), np.nan)
    passing = np.zeros((len(rows), len(cols)))
    count = np.zeros((len(rows), len(cols)))
    for run in runs:
        i, j = rows.index(run[first]), cols.index(run[second])
        value = number(run["thd50_pct"])
        if np.isfinite(value):
            thd[i, j] = value if np.isnan(thd[i, j]) else max(thd[i, j], value)
        passing[i, j] += run["status"] == "pass"
        count[i, j] += 1
    share = np.where(count > 0, passing / np.maximum(count, 1), np.nan)
    figure, (left, right) = subplots(1, 2, figsize=(11, 4.6))
    finite = thd[np.isfinite(thd) & (thd > 0)]
    norm = LogNorm(vmin=finite.min(), vmax=max(finite.max(), finite.min() * 1.01)) if finite.size else None
    image = left.imshow(thd, origin="lower", cmap="viridis", norm=norm, aspect="auto")
    figure.colorbar(image, ax=left).set_label("THD up to the 50th [%] (worst run)")
    for i in range(len(rows)):
        for j in range(len(cols)):
            if np.isfinite(thd[i, j]):
                over = thd[i, j] > THD_LIMIT
                left.text(j, i, f"{thd[i, j]:.3g}", ha="center", va="center", fontsize=8,
                          color="white" if not over else "black", fontweight="bold" if over else "normal")
    left.set_title(f"THD (bold: above the {THD_LIMIT:g} % limit)")
    verdict = right.imshow(share, origin="lower", cmap="RdYlGn", vmin=0.0, vmax=1.0, aspect="auto")
    figure.colorbar(verdict, ax=right).set_label("share of runs that pass")
    for i in range(len(rows)):
        for j in range(len(cols)):
            if count[i, j] > 0:
                text = "pass" if share[i, j] == 1.0 else "FAIL" if share[i, j] == 0.0 else f"{share[i, j]:.0%}"
                right.text(j, i, text, ha="center", va="center", fontsize=8)
    right.set_title("verdict")
    for axes in (left, right):
        axes.set_xticks(range(len(cols)), [label(c) for c in cols])
        axes.set_yticks(range(len(rows)), [label(r) for r in rows])
        axes.set_xlabel(with_unit(second))
        axes.set_ylabel(with_unit(first))
        axes.grid(False)
    save(figure, path)


def against_axis(runs, column, path):
    levels = axis_levels(runs, column)
    text = any(isinstance(v, str) for v in levels)
    x = [levels.index(r[column]) if text else number(r[column]) for r in runs]
    passed = np.array([r["status"] == "pass" for r in runs])
    figure, grid = subplots(2, 2, figsize=(10, 6.5), sharex=True)
    for axes, (metric, name) in zip(grid.flat, METRICS):
        y = np.array([number(r[metric]) for r in runs])
        xs = np.array(x, dtype=float)
        axes.plot(xs[passed], y[passed], "o", color="tab:green", label="pass")
        axes.plot(xs[~passed], y[~passed], "x", color="tab:red", label="fail or error")
        axes.set_ylabel(name)
        if metric == "thd50_pct":
            axes.axhline(THD_LIMIT, color="tab:red", linestyle="--", linewidth=1)
        if not text and min(xs) > 0 and max(xs) / min(xs) > 20:
            axes.set_xscale("log")
        positive = y[np.isfinite(y) & (y > 0)]
        if positive.size and positive.max() / positive.min() > 100:
            axes.set_yscale("log")
    for axes in grid[1]:
        axes.set_xlabel(with_unit(column))
        if text:
            axes.set_xticks(range(len(levels)), levels)
    grid[0, 0].legend()
    save(figure, path)


def histograms(runs, path):
    figure, axes = subplots(1, 2, figsize=(10, 4))
    for ax, (metric, name) in zip(axes, METRICS[:2]):
        values = np.array([number(r[metric]) for r in runs])
        values = values[np.isfinite(values)]
        if values.size:
            ax.hist(values, bins=min(50, max(5, values.size // 5)), color="tab:blue", alpha=0.8)
            for q, style in ((1, ":"), (99, ":")):
                ax.axvline(np.percentile(values, q), color="black", linestyle=style, linewidth=1)
        ax.set_xlabel(name + " (dotted: 1 % and 99 %)")
        ax.set_ylabel("runs")
    save(figure, path)


def scatters(runs, varied, path):
    figure, axes = subplots(1, len(varied), figsize=(4 * len(varied), 3.8), squeeze=False)
    passed = np.array([r["status"] == "pass" for r in runs])
    thd = np.array([number(r["thd50_pct"]) for r in runs])
    for ax, column in zip(axes[0], varied):
        x = np.array([number(r[column]) for r in runs])
        ax.plot(x[passed], thd[passed], ".", color="tab:green", label="pass")
        ax.plot(x[~passed], thd[~passed], "x", color="tab:red", label="fail or error")
        ax.set_xlabel(with_unit(column))
        ax.set_ylabel("THD up to the 50th [%]")
    axes[0][0].legend()
    save(figure, path)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__ + "\n")
        return 2
    folder = sys.argv[1]
    facts, runs = read_store(folder)
    if not runs:
        sys.stderr.write(f"{folder}: the store holds no runs\n")
        return 2
    axes = [axis["column"] for axis in json.loads(facts["axes"])]
    varied = json.loads(facts["varied"])
    if len(axes) >= 2:
        heat_maps(runs, axes[0], axes[1], os.path.join(folder, "heat_map.png"))
    elif len(axes) == 1:
        against_axis(runs, axes[0], os.path.join(folder, "metrics_against_axis.png"))
    if varied:
        histograms(runs, os.path.join(folder, "monte_carlo_histograms.png"))
        scatters(runs, varied, os.path.join(folder, "monte_carlo_scatter.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
