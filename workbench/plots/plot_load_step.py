"""The output voltage's deviation after a load step over the dynamic
performance envelopes of IEC 62040-3 (classes 1, 2, 3): load_step.png, drawn
from load_step.csv and metrics.json in a `quorvane simulate` results folder.

usage: /usr/bin/python3 plot_load_step.py FOLDER
"""
import json
import os
import sys

from plot_style import plt, read_csv, save

CLASS_COLOURS = {1: "tab:green", 2: "tab:orange", 3: "tab:red"}


def load_step_plot(step, metrics, path):
    summary = metrics["load_step"]
    t = step["t_after_step_s"] * 1e3  # [ms]
    figure, axes = plt.subplots(figsize=(10, 5.5))
    for c in (3, 2, 1):
        colour = CLASS_COLOURS[c]
        axes.step(t, step[f"class{c}_upper_percent"], where="pre", color=colour, lw=1.2, label=f"class {c}")
        axes.step(t, step[f"class{c}_lower_percent"], where="pre", color=colour, lw=1.2)
    axes.plot(t, step["deviation_percent"], color="tab:blue", lw=0.8, label="deviation (carrier-period mean)")
    axes.set_xscale("log")
    axes.set_xlim(t[0], t[-1])
    axes.set_ylim(-105, 40)
    axes.set_xlabel("time after the step [ms]")
    axes.set_ylabel("vo - vref [% of the reference peak]")
    verdict = f"class {summary['dynamic_class']}" if summary["dynamic_class"] else "no class"
    axes.set_title(
        f"Load step at {summary['step_time_s']:g} s against IEC 62040-3: {verdict}; largest deviation "
        f"{summary['max_deviation_percent']:+.1f} % at {summary['max_deviation_after_step_s'] * 1e3:.2f} ms"
    )
    axes.legend(loc="lower right")
    axes.text(0.01, 0.97, "class curves transcribed from IEC 62040-3:2011 Figures 2-4, not checked against a copy",
              transform=axes.transAxes, fontsize=8, color="0.35", va="top")
    save(figure, path)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = sys.argv[1]
    with open(os.path.join(folder, "metrics.json"), encoding="utf-8") as file:
        metrics = json.load(file)
    load_step_plot(read_csv(os.path.join(folder, "load_step.csv")), metrics, os.path.join(folder, "load_step.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
