"""load_step.png: the output voltage's deviation after a load step over the
dynamic performance envelopes of IEC 62040-3 (classes 1, 2, 3), drawn from
load_step.csv and metrics.json (one of plot_run.py's figures)."""
from matplotlib.ticker import FuncFormatter

from plot_style import Margins, log_scale, np, save, subplots

CLASS_COLOURS = {1: "tab:green", 2: "tab:orange", 3: "tab:red"}


def has_load_step(data):
    return data.metrics.get("load_step") is not None


def class_label(c, verdict):
    if verdict is None:
        return f"class {c}"
    if verdict["holds"]:
        return f"class {c}: holds"
    return (f"class {c}: left at {verdict['first_breach_after_step_s'] * 1e3:.2f} ms "
            f"({verdict['breach_deviation_percent']:+.1f} %)")


def load_step_plot(data, path):
    step, summary = data.load_step, data.metrics["load_step"]
    verdicts = {row["class"]: row for row in summary.get("classes", [])}
    t = step["t_after_step_s"] * 1e3  # [ms]
    figure, axes = subplots(figsize=(10, 6))
    # Class 1 is the narrowest: its band shaded, the wider classes as outlines.
    axes.fill_between(t, step["class1_lower_percent"], step["class1_upper_percent"], step="pre",
                      color=CLASS_COLOURS[1], alpha=0.12, lw=0)
    # Wider lines under narrower ones: where two classes share a bound, both colours show.
    for c, width in ((3, 4.0), (2, 2.5), (1, 1.2)):
        colour = CLASS_COLOURS[c]
        axes.step(t, step[f"class{c}_upper_percent"], where="pre", color=colour, lw=width,
                  label=class_label(c, verdicts.get(c)))
        axes.step(t, step[f"class{c}_lower_percent"], where="pre", color=colour, lw=width)
    axes.plot(t, step["deviation_percent"], color="tab:blue", lw=0.9, label="vo - vref, mean over each carrier period")
    worst_t = summary["max_deviation_after_step_s"] * 1e3
    worst = summary["max_deviation_percent"]
    axes.plot([worst_t], [worst], "o", ms=7, mfc="none", mec="k")
    axes.annotate(f"largest {worst:+.1f} % at {worst_t:.2f} ms", (worst_t, worst), xytext=(10, -14),
                  textcoords="offset points", fontsize=9)
    axes.axhline(0.0, color="k", lw=0.6)
    log_scale(axes, "x")
    axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
    axes.set_xlim(t[0], t[-1])
    axes.set_ylim(-105, 40)
    axes.set_yticks(np.arange(-100, 41, 20))
    axes.set_xlabel("time after the step [ms] (log scale)")
    axes.set_ylabel("deviation vo - vref [% of the reference peak]")
    verdict = f"class {summary['dynamic_class']}" if summary["dynamic_class"] else "outside every class"
    axes.set_title(f"Load step at {summary['step_time_s'] * 1e3:g} ms against IEC 62040-3: {verdict}")
    axes.legend(loc="lower right")
    axes.text(0.01, 0.97, "class curves transcribed from IEC 62040-3:2011 Figures 2-4, not checked against a copy",
              transform=axes.transAxes, fontsize=8, color="0.35", va="top")
    save(figure, path, data.mark(figure), Margins())
