"""Stability map of a `quorvane stability` results folder: the modulus margin
(the least distance of the loop gain from -1) and the phase margin over the
two parameters, the unstable region grey, the boundary (closed-loop poles on
the unit circle) drawn, the stage's own point and the closed-loop checks
marked. Writes stability.png.

usage: /usr/bin/python3 plot_stability.py FOLDER
"""
import signal

# First: Ctrl-C ends the script as it ends the tool, quietly, without a traceback.
signal.signal(signal.SIGINT, signal.SIG_DFL)

import json
import os
import sys

from plot_style import np, read_csv, save, subplots, tuning_name

SCALES = {"H": (1e3, "mH"), "F": (1e6, "uF"), "ohm": (1.0, "ohm")}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    with open(os.path.join(folder, "stability.json"), encoding="utf-8") as file:
        info = json.load(file)
    data = read_csv(os.path.join(folder, "stability.csv"))
    xa, ya = info["x"], info["y"]
    xs, xu = SCALES.get(xa["unit"], (1.0, xa["unit"]))
    ys, yu = SCALES.get(ya["unit"], (1.0, ya["unit"]))
    shape = (ya["points"], xa["points"])
    x = data[xa["parameter"]].reshape(shape) * xs
    y = data[ya["parameter"]].reshape(shape) * ys
    radius = data["spectral_radius"].reshape(shape)
    unstable = radius >= 1.0

    figure, axes = subplots(1, 2, figsize=(13, 5.6), sharey=True)
    panels = (("modulus_margin", "modulus margin min |1 + L|", "viridis", 0.0, 1.0),
              ("phase_margin_deg", "phase margin [deg]", "viridis", 0.0, 90.0))
    for axis, (key, label, cmap, low, high) in zip(axes, panels):
        axis.grid(False)  # a map, not a chart
        values = np.ma.masked_where(unstable | ~np.isfinite(data[key].reshape(shape)), data[key].reshape(shape))
        mesh = axis.pcolormesh(x, y, values, cmap=cmap, vmin=low, vmax=high, shading="nearest")
        axis.pcolormesh(x, y, np.ma.masked_where(~unstable, np.ones(shape)), cmap="Greys", vmin=0, vmax=2.5,
                        shading="nearest")
        figure.colorbar(mesh, ax=axis, label=label)
        if unstable.any() and (~unstable).any():
            axis.contour(x, y, radius, levels=[1.0], colors="red", linewidths=2.0)
        stage = info["stage_point"]
        axis.plot(stage[xa["parameter"]] * xs, stage[ya["parameter"]] * ys, "*", ms=14, color="white", mec="k",
                  label="this stage")
        for check in info["checks"]["runs"]:
            marker = "o" if check["run_stable"] else "X"
            colour = "white" if check["agrees"] else "magenta"
            axis.plot(check[xa["parameter"]] * xs, check[ya["parameter"]] * ys, marker, ms=9, color=colour, mec="k")
        axis.plot([], [], "o", color="white", mec="k", label="closed-loop run: stable")
        axis.plot([], [], "X", color="white", mec="k", label="closed-loop run: unstable")
        axis.plot([], [], color="red", lw=2.0, label="boundary (poles on the unit circle)")
        # The map's own extent: a check run beyond the grid would leave a blank strip.
        axis.set_xlim(x.min() - 0.5 * (x[0, 1] - x[0, 0]) if shape[1] > 1 else x.min(),
                      x.max() + 0.5 * (x[0, -1] - x[0, -2]) if shape[1] > 1 else x.max())
        axis.set_ylim(y.min() - 0.5 * (y[1, 0] - y[0, 0]) if shape[0] > 1 else y.min(),
                      y.max() + 0.5 * (y[-1, 0] - y[-2, 0]) if shape[0] > 1 else y.max())
        axis.set_xlabel(f"{xa['parameter']} [{xu}]")
        axis.text(0.02, 0.02, "grey: unstable", transform=axis.transAxes, fontsize=9,
                  bbox={"boxstyle": "round", "fc": "white", "alpha": 0.8})
    axes[0].set_ylabel(f"{ya['parameter']} [{yu}]")
    axes[1].legend(loc="upper right", fontsize=8)
    tuning = tuning_name(info["controller"])
    who = f"tuning {tuning}, NOT THE LIBRARY" if tuning else "the library's tuning"
    load = info["load"]
    agreed = sum(1 for c in info["checks"]["runs"] if c["agrees"])
    figure.suptitle(f"Stability over {xa['parameter']} and {ya['parameter']}: {info['stable_points']} of "
                    f"{info['points']} points stable; {agreed} of {len(info['checks']['runs'])} closed-loop checks "
                    f"agree\n{who}, {load['kind']} load, vdc {info['vdc_V']:g} V, fsw {info['fsw_Hz']:g} Hz")
    save(figure, os.path.join(folder, "stability.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
