"""Stability map of a `quorvane stability` results folder, under each load
mapped and under all of them together: where each load fails (its boundary,
the closed-loop poles on the unit circle, drawn through the roots the tool
found on the grid's edges), and the least modulus margin (the least distance
of the loop gain from -1) and phase margin over the loads, in the region
stable under all of them; the stage's own point and the closed-loop checks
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
LOAD_STYLES = {"open": ("tab:blue", "--"), "resistive": ("tab:orange", "-."), "rl": ("tab:green", ":")}
ALL = "all"  # the layer of all loads together


def boundary_lines(layer, gx, gy, radius):
    """The boundary as lines: the grid's contour at 1 gives its course, and
    each vertex, which lies on an edge of the grid, moves to the root of the
    model's largest pole that the tool found on that edge (so the line is the
    model's own boundary, not a straight-line guess between grid points)."""
    import contourpy  # matplotlib's own contouring

    on_rows = {(b["i"], b["j"]): b["x"] for b in layer["boundary"]}
    on_columns = {(b["i"], b["j"]): b["y"] for b in layer["boundary_along_y"]}
    nx, ny = len(gx), len(gy)
    # In grid indices, a vertex on a row has a whole second index, one on a column a whole first index.
    generator = contourpy.contour_generator(np.arange(nx, dtype=float), np.arange(ny, dtype=float),
                                            np.where(np.isfinite(radius), radius, 2.0))
    lines = []
    for line in generator.lines(1.0):
        points = []
        for u, v in line:
            i, j = min(int(np.floor(u)), nx - 2), min(int(np.floor(v)), ny - 2)
            x = gx[0] + u * (gx[-1] - gx[0]) / (nx - 1)
            y = gy[0] + v * (gy[-1] - gy[0]) / (ny - 1)
            if abs(v - round(v)) < 1e-9:
                x, y = on_rows.get((i, int(round(v))), x), gy[int(round(v))]
            elif abs(u - round(u)) < 1e-9:
                x, y = gx[int(round(u))], on_columns.get((int(round(u)), j), y)
            points.append((x, y))
        lines.append(np.array(points))
    return lines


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
    x = data[xa["parameter"]].reshape(shape)
    y = data[ya["parameter"]].reshape(shape)
    loads = [load["kind"] for load in info["loads"]]
    layers = info["layers"]
    radius = {name: data["spectral_radius" + ("" if name == ALL else "_" + name)].reshape(shape)
              for name in loads + [ALL]}
    unstable = radius[ALL] >= 1.0
    failing = sum((radius[name] >= 1.0).astype(float) for name in loads)
    lines = {name: boundary_lines(layers[name], x[0, :], y[:, 0], radius[name])
             for name in loads + [ALL] if (radius[name] >= 1.0).any() and (radius[name] < 1.0).any()}

    figure, axes = subplots(1, 3, figsize=(19, 5.8), sharey=True)
    panels = ((None, f"unstable under how many of the {len(loads)} loads", "Greys"),
              ("modulus_margin", "least modulus margin min |1 + L| over the loads", "viridis"),
              ("phase_margin_deg", "least phase margin over the loads [deg]", "viridis"))
    limits = {"modulus_margin": (0.0, 1.0), "phase_margin_deg": (0.0, 90.0)}
    for axis, (key, label, cmap) in zip(axes, panels):
        axis.grid(False)  # a map, not a chart
        if key is None:
            mesh = axis.pcolormesh(x * xs, y * ys, failing, cmap=cmap, vmin=0.0, vmax=len(loads) + 0.5,
                                   shading="nearest")
            bar = figure.colorbar(mesh, ax=axis, label=label, ticks=range(len(loads) + 1))
            bar.ax.set_ylim(-0.5, len(loads) + 0.5)
            for name in loads:
                colour, style = LOAD_STYLES.get(name, ("k", "-"))
                for k, line in enumerate(lines.get(name, [])):
                    axis.plot(line[:, 0] * xs, line[:, 1] * ys, style, color=colour, lw=2.0, zorder=3,
                              label=f"{name} load: boundary" if k == 0 else None)
        else:
            values = data[key].reshape(shape)
            values = np.ma.masked_where(unstable | ~np.isfinite(values), values)
            low, high = limits[key]
            mesh = axis.pcolormesh(x * xs, y * ys, values, cmap=cmap, vmin=low, vmax=high, shading="nearest")
            axis.pcolormesh(x * xs, y * ys, np.ma.masked_where(~unstable, np.ones(shape)), cmap="Greys", vmin=0,
                            vmax=2.5, shading="nearest")
            figure.colorbar(mesh, ax=axis, label=label)
            axis.text(0.02, 0.02, "grey: unstable under a load", transform=axis.transAxes, fontsize=9,
                      bbox={"boxstyle": "round", "fc": "white", "alpha": 0.8})
        for k, line in enumerate(lines.get(ALL, [])):
            axis.plot(line[:, 0] * xs, line[:, 1] * ys, color="red", lw=4.0 if key is None else 2.0, zorder=2,
                      label="all loads: boundary of the stable region" if k == 0 else None)
        stage = info["stage_point"]
        axis.plot(stage[xa["parameter"]] * xs, stage[ya["parameter"]] * ys, "*", ms=14, color="white", mec="k",
                  zorder=4, label="this stage")
        for check in info["checks"]["runs"]:
            marker = "o" if check["run_stable"] else "X"
            colour = LOAD_STYLES.get(check["load"], ("white", ""))[0]
            axis.plot(check[xa["parameter"]] * xs, check[ya["parameter"]] * ys, marker, ms=9, color=colour,
                      mec="k" if check["agrees"] else "magenta", mew=1.0 if check["agrees"] else 3.0, zorder=4)
        # The map's own extent: a check run beyond the grid would leave a blank strip.
        gx, gy = x[0, :] * xs, y[:, 0] * ys
        axis.set_xlim(gx[0] - 0.5 * (gx[1] - gx[0]), gx[-1] + 0.5 * (gx[-1] - gx[-2]))
        axis.set_ylim(gy[0] - 0.5 * (gy[1] - gy[0]), gy[-1] + 0.5 * (gy[-1] - gy[-2]))
        axis.set_xlabel(f"{xa['parameter']} [{xu}]")
    axes[0].set_ylabel(f"{ya['parameter']} [{yu}]")
    axes[0].legend(loc="upper right", fontsize=8)
    axes[2].plot([], [], "o", color="white", mec="k", label="closed-loop run: stable (colour: its load)")
    axes[2].plot([], [], "X", color="white", mec="k", label="closed-loop run: unstable")
    axes[2].plot([], [], "o", color="white", mec="magenta", mew=3.0, label="run disagrees with the model")
    axes[2].legend(loc="upper right", fontsize=8)
    tuning = tuning_name(info["controller"])
    who = f"tuning {tuning}, NOT THE LIBRARY" if tuning else "the library's tuning"
    agreed = sum(1 for c in info["checks"]["runs"] if c["agrees"])
    each = ", ".join(f"{name} {layers[name]['stable_points']}" for name in loads)
    values = {load["kind"]: load for load in info["loads"]}
    described = ", ".join(
        name + ("" if name == "open" else f" {values[name]['R_ohm']:g} ohm")
        + (f" + {values[name]['L_H'] * 1e3:g} mH" if name == "rl" else "") for name in loads)
    own = "stable" if stage["stable"] else "UNSTABLE"
    figure.suptitle(f"Stability over {xa['parameter']} and {ya['parameter']} under {len(loads)} loads: "
                    f"{info['stable_points']} of {info['points']} points stable under all ({each}); this stage "
                    f"{own}; {agreed} of {len(info['checks']['runs'])} closed-loop checks agree\n"
                    f"{who}; loads {described}; vdc {info['vdc_V']:g} V, fsw {info['fsw_Hz']:g} Hz")
    save(figure, os.path.join(folder, "stability.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
