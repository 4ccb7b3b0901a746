"""load_step.png: the output voltage's deviation after a load step over the
dynamic performance envelopes of IEC 62040-3 (classes 1, 2, 3), drawn from
load_step.csv and metrics.json (one of plot_run.py's figures)."""
from matplotlib.ticker import FuncFormatter

from plot_style import Margins, log_scale, np, save, subplots

CLASS_COLOURS = {1: "tab:green", 2: "tab:orange", 3: "tab:red"}


def has_load_step(data):
    return data.metrics.get("load_step") is not None


def class_label(c, verdict, judged=True):
    if verdict is None or not judged:
        return f"class {c}" + ("" if judged else ": not judged")
    if verdict["holds"]:
        return f"class {c}: holds"
    return (f"class {c}: left at {verdict['first_breach_after_step_s'] * 1e3:.2f} ms "
            f"({verdict['breach_deviation_percent']:+.1f} %)")


def curve_bounds(curve, times):
    """A class's upper and lower bound [%] at each time after the step [s] (its last segment holds on)."""
    segments = curve["segments"]
    upper, lower = np.empty(len(times)), np.empty(len(times))
    for i, time in enumerate(times):
        segment = next((s for s in segments if time <= s["until_s"] * (1 + 1e-9)), segments[-1])
        upper[i], lower[i] = segment["upper_percent"], segment["lower_percent"]
    return upper, lower


def load_step_plot(data, path):
    step, summary = data.load_step, data.metrics["load_step"]
    verdicts = {row["class"]: row for row in summary.get("classes", [])}
    t = step["t_after_step_s"] * 1e3  # [ms]
    observed = summary.get("record_s", t[-1] * 1e-3) * 1e3  # [ms]
    span = summary.get("curves_span_s", observed * 1e-3) * 1e3  # [ms]
    # The curves over their whole span (or the record, if longer), the record's own times where it has them.
    end = max(span, t[-1])
    grid = np.unique(np.concatenate([t, np.geomspace(t[0], end, 400)]))
    curves = {curve["class"]: curve_bounds(curve, grid * 1e-3) for curve in summary.get("curves", [])}
    figure, axes = subplots(figsize=(10, 6))
    # Class 1 is the narrowest: its band shaded, the wider classes as outlines.
    if 1 in curves:
        axes.fill_between(grid, curves[1][1], curves[1][0], step="pre", color=CLASS_COLOURS[1], alpha=0.12, lw=0)
    # Wider lines under narrower ones: where two classes share a bound, both colours show.
    for c, width in ((3, 4.0), (2, 2.5), (1, 1.2)):
        if c not in curves:
            continue
        colour = CLASS_COLOURS[c]
        axes.step(grid, curves[c][0], where="pre", color=colour, lw=width, label=class_label(c, verdicts.get(c), summary.get("class_judged", True)))
        axes.step(grid, curves[c][1], where="pre", color=colour, lw=width)
    if observed < end:
        axes.axvspan(observed, end, color="0.85", alpha=0.6, lw=0,
                     label=f"not observed: the run ends {observed:g} ms after the step")
    axes.plot(t, step["deviation_percent"], color="tab:blue", lw=0.9, label="vo - vref, mean over each carrier period")
    worst_t = summary["max_deviation_after_step_s"] * 1e3
    worst = summary["max_deviation_percent"]
    axes.plot([worst_t], [worst], "o", ms=7, mfc="none", mec="k")
    axes.annotate(f"largest {worst:+.1f} % at {worst_t:.2f} ms", (worst_t, worst), xytext=(10, -14),
                  textcoords="offset points", fontsize=9)
    axes.axhline(0.0, color="k", lw=0.6)
    log_scale(axes, "x")
    axes.xaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
    axes.set_xlim(t[0], end)
    axes.set_ylim(-105, 40)
    axes.set_yticks(np.arange(-100, 41, 20))
    axes.set_xlabel("time after the step [ms] (log scale)")
    axes.set_ylabel("deviation vo - vref [% of the reference peak]")
    if not summary.get("class_judged", True):
        needed = summary.get("class_record_needed_s", 0.1) * 1e3
        verdict = f"class not judged ({observed:g} ms observed, {needed:g} ms needed)"
    elif summary["dynamic_class"]:
        verdict = f"class {summary['dynamic_class']}, graded over the {observed:g} ms observed of {span:g} ms"
    else:
        verdict = f"outside every class over the {observed:g} ms observed of {span:g} ms"
    axes.set_title(f"Load step at {summary['step_time_s'] * 1e3:g} ms against IEC 62040-3: {verdict}")
    axes.legend(loc="lower right")
    axes.text(0.01, 0.97, "class curves transcribed from IEC 62040-3:2011 Figures 2-4, not checked against a copy",
              transform=axes.transAxes, fontsize=8, color="0.35", va="top")
    save(figure, path, data.mark(figure), Margins())
