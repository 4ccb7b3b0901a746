"""The package's calls: keywords into the commands' arguments, the results
into NumPy, pandas and matplotlib."""
import json
import os
import shutil
import sqlite3
import sys
import tempfile

import numpy as np

from . import _quorvane

PLOT_SCRIPTS = os.path.join(os.path.dirname(__file__), "plots")
# The figures of a run: kind -> (module of the plot scripts, function, whether the run has it).
RUN_FIGURES = {
    "voltage": ("figures_time", "voltage_plot", None),
    "carrier": ("figures_time", "carrier_plot", None),
    "spectrum": ("figures_spectrum", "spectrum_plot", None),
    "envelope": ("figures_time", "envelope_plot", None),
    "step": ("figures_time", "step_plot", "has_step"),
    "load_step": ("plot_load_step", "load_step_plot", "has_load_step"),
}


def _argument(name, value):
    """One keyword as the command's argument: --name=value (a flag: --name)."""
    flag = "--" + name.replace("_", "-")
    if value is True:
        return [flag]
    if value is False or value is None:
        return []
    if isinstance(value, float):
        return [f"{flag}={value!r}"]  # the shortest decimal that reads back as the same double
    if isinstance(value, (list, tuple)):
        return [flag + "=" + ",".join(str(v) for v in value)]
    return [f"{flag}={value}"]


def _arguments(options):
    arguments = []
    for name, value in options.items():
        if isinstance(value, (np.floating, np.integer)):
            value = value.item()
        arguments += _argument(name, value)
    return arguments


def option_table(command="simulate"):
    """The options of `command` (simulate, loop, stability, response): one dict
    each with its name (as on the command line), kind, unit, help, default and
    choices. The keyword of an option is its name with "-" written "_"."""
    if command == "simulate":
        return _quorvane._run_option_rows()
    return _quorvane._option_rows(command)


def _options_text(rows, skipped=()):
    lines = []
    for row in rows:
        if row["name"] in skipped:
            continue
        keyword = row["name"].replace("-", "_")
        unit = f" [{row['unit']}]" if row["unit"] else ""
        kind = "flag" if row["flag"] else row["kind"]
        default = f", default {row['default']}" if row["default"] not in (None, "") else ""
        choices = f"; one of {', '.join(row['choices'])}" if row["choices"] else ""
        lines.append(f"    {keyword} ({kind}{unit}{default}): {row['help']}{choices}")
    return "\n".join(lines)


class _Progress:
    """A one-line progress bar on stderr (a notebook shows it under the cell)."""

    def __init__(self, duration):
        self.duration = duration

    def __call__(self, t):
        fraction = min(1.0, max(0.0, t / self.duration)) if self.duration > 0 else 1.0
        done = int(40 * fraction)
        sys.stderr.write(f"\r[{'#' * done}{'.' * (40 - done)}] {100 * fraction:5.1f} % of {self.duration:g} s")
        sys.stderr.flush()

    def close(self):
        sys.stderr.write("\n")
        sys.stderr.flush()


def _plot_module(name):
    if PLOT_SCRIPTS not in sys.path:
        sys.path.insert(0, PLOT_SCRIPTS)
    return __import__(name)


class Run:
    """One closed-loop case's results.

    metrics: metrics.json's document, as a dict; verdict: passed, inconclusive,
    reasons, warnings and each check; signals: the recorded columns of
    waveforms.csv as NumPy arrays (every grid point over the last
    full_rate_cycles cycles, one row every decimation steps before them; ask
    for more full-rate cycles to get more); columns: each column's name, unit
    and meaning (columns.json). The run's files stay in a private folder while
    the object lives; save() writes them where you want them."""

    def __init__(self, result, holder):
        self._holder = holder  # the private folder goes with the object
        self.folder = result["folder"]
        self.metrics = json.loads(result["metrics"])
        self.verdict = result["verdict"]
        self.controller = result["controller"]
        with open(os.path.join(self.folder, "columns.json"), encoding="utf-8") as file:
            self._columns = json.load(file)
        self._signals = None

    @property
    def columns(self):
        return self._columns["columns"]

    @property
    def signals(self):
        if self._signals is None:
            path = os.path.join(self.folder, self._columns["file"])
            if path.endswith(".npy"):
                table = np.load(path)
                self._signals = {name: np.ascontiguousarray(table[name]) for name in table.dtype.names}
            else:
                with open(path, encoding="utf-8") as file:
                    names = file.readline().strip().split(",")
                    values = np.loadtxt(file, delimiter=",", ndmin=2)
                self._signals = {name: values[:, i].copy() for i, name in enumerate(names)}
        return self._signals

    def to_pandas(self):
        """The signals as a DataFrame; attrs["units"] and attrs["meanings"] by column (columns.json)."""
        import pandas

        frame = pandas.DataFrame(self.signals)
        frame.attrs["units"] = {c["name"]: c["unit"] for c in self.columns}
        frame.attrs["meanings"] = {c["name"]: c["meaning"] for c in self.columns}
        return frame

    def plot_kinds(self):
        """The figures this run has (a load step adds step and load_step)."""
        data = self._run_data()
        kinds = []
        for kind, (module, _, applies) in RUN_FIGURES.items():
            if applies is None or getattr(_plot_module(module), applies)(data):
                kinds.append(kind)
        return kinds

    def _run_data(self):
        return _plot_module("run_data").RunData(self.folder)

    def plot(self, kind="voltage"):
        """A matplotlib Figure of the run, as `simulate` draws <kind>.png (not written):
        voltage, carrier, spectrum, envelope, and after a load step step and load_step."""
        if kind not in RUN_FIGURES:
            raise ValueError(f"no figure {kind!r}: one of {', '.join(RUN_FIGURES)}")
        module, function, applies = RUN_FIGURES[kind]
        data = self._run_data()
        if applies is not None and not getattr(_plot_module(module), applies)(data):
            raise ValueError(f"the run has no {kind} figure (no load step)")
        figures = []
        getattr(_plot_module(module), function)(data, figures.append)
        return figures[0]

    def save(self, folder, plots=True):
        """Writes the run's files into `folder` (a new or empty folder), as `simulate -o folder`
        does, the plots too unless plots=False. Nothing is left half-written: the files go
        into a temporary folder beside it, renamed into place when complete."""
        folder = os.path.abspath(folder)
        if os.path.exists(folder) and (not os.path.isdir(folder) or os.listdir(folder)):
            raise ValueError(f"{folder} exists and is not an empty folder: nothing is written into it")
        parent = os.path.dirname(folder)
        os.makedirs(parent, exist_ok=True)
        partial = tempfile.mkdtemp(prefix="." + os.path.basename(folder) + ".", dir=parent)
        try:
            for name in os.listdir(self.folder):
                shutil.copy2(os.path.join(self.folder, name), os.path.join(partial, name))
            if plots:
                import subprocess

                subprocess.run([sys.executable, os.path.join(PLOT_SCRIPTS, "plot_run.py"), partial], check=True)
            if os.path.isdir(folder):
                os.rmdir(folder)  # empty, checked above
            os.replace(partial, folder)
        finally:
            if os.path.exists(partial):
                shutil.rmtree(partial)
        return folder

    def __repr__(self):
        state = "passed" if self.verdict["passed"] else "FAILED"
        if self.verdict["inconclusive"]:
            state += " (inconclusive)"
        return f"<quorvane.Run {state}, {len(self.signals['t'])} rows of {len(self.columns)} columns>"


def simulate(progress=False, **options):
    run_folder = tempfile.TemporaryDirectory(prefix="quorvane_run_")
    bar = _Progress(float(options.get("duration", 0.5))) if progress else None
    try:
        result = _quorvane._simulate(_arguments(options), os.path.join(run_folder.name, "run"), bar)
        if bar is not None:
            bar(bar.duration)
    except BaseException:
        run_folder.cleanup()
        raise
    finally:
        if bar is not None:
            bar.close()
    return Run(result, run_folder)


simulate.__doc__ = f"""simulate(progress=False, **options) -> Run

One closed-loop case, as `quorvane simulate` runs it (without its plots,
which Run.plot and Run.save draw). progress=True shows a progress bar.
Bad options raise ValueError with the command's message; a run that
cannot be done raises RunError; a failed verdict is a result.

Options (keyword, kind [unit], default: help):
{_options_text(_quorvane._run_option_rows())}
"""


class DesignResult:
    """A design analysis' results folder, read back: report (its .json),
    tables (each .csv as a dict of NumPy arrays), figures (the .png files'
    paths, when plots were asked for); image(name) shows one in a notebook."""

    def __init__(self, folder, holder=None):
        self._holder = holder
        self.folder = folder
        self.report = {}
        self.tables = {}
        self.figures = {}
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            stem, extension = os.path.splitext(name)
            if extension == ".json":
                with open(path, encoding="utf-8") as file:
                    self.report[stem] = json.load(file)
            elif extension == ".csv":
                with open(path, encoding="utf-8") as file:
                    names = file.readline().strip().split(",")
                    values = np.loadtxt(file, delimiter=",", ndmin=2)
                self.tables[stem] = {n: values[:, i].copy() for i, n in enumerate(names)}
            elif extension == ".png":
                self.figures[stem] = path

    def image(self, name):
        from IPython.display import Image

        return Image(filename=self.figures[name])

    def __repr__(self):
        return f"<quorvane.DesignResult {self.folder}: {', '.join(self.report)}; tables {', '.join(self.tables)}>"


def _design(call, options, plots, output):
    holder = None
    if output is None:
        holder = tempfile.TemporaryDirectory(prefix="quorvane_design_")
        output = os.path.join(holder.name, "results")
    options = dict(options, output=output, no_plots=not plots)
    return DesignResult(call(_arguments(options)), holder)


def _design_doc(name, what, rows):
    return f"""{name}(plots=False, output=None, **options) -> DesignResult

{what}
plots=True draws the command's figures into the folder (DesignResult.figures);
output: the results folder (default: a private one, kept while the result lives).
Runs in a child process: Ctrl-C ends it cleanly.

Options (keyword, kind [unit], default: help):
{_options_text(rows, skipped=("output", "no-plots"))}
"""


def loop(plots=False, output=None, **options):
    return _design(_quorvane._loop, options, plots, output)


def stability(plots=False, output=None, **options):
    return _design(_quorvane._stability, options, plots, output)


def response(plots=False, output=None, **options):
    return _design(_quorvane._response, options, plots, output)


loop.__doc__ = _design_doc(
    "loop", "The voltage loop, as `quorvane loop` measures it beside its model: report['loop'] holds the\n"
    "judgement (poles, margins), tables['loop'] the measured and tables['predicted'] the model's curves.",
    _quorvane._option_rows("loop"))
stability.__doc__ = _design_doc(
    "stability", "The stability map over two power-stage parameters, as `quorvane stability` draws it:\n"
    "report['stability'] and tables['stability'].", _quorvane._option_rows("stability"))
response.__doc__ = _design_doc(
    "response", "The regulator's frequency response, as `quorvane response` measures it: report['response'],\n"
    "tables['response'] and tables['predicted'].", _quorvane._option_rows("response"))


def read_store(path):
    """A sweep store's runs as a DataFrame (attrs["store"]: its path)."""
    import pandas

    with sqlite3.connect(f"file:{path}?mode=ro", uri=True) as connection:
        frame = pandas.read_sql_query("SELECT * FROM runs ORDER BY run", connection)
    frame.attrs["store"] = path
    return frame


def _plan_with_option_names(plan):
    """The plan with its sections' keys as the options' names: step_time is step-time
    (a key that names no run option, as [keep]'s worst_thd, is left as it is)."""
    names = {row["name"] for row in _quorvane._run_option_rows()}

    def name(key):
        return key.replace("_", "-") if key.replace("_", "-") in names else key

    return {
        section: {name(k): v for k, v in table.items()} if isinstance(table, dict) else table
        for section, table in plan.items()
    }


def sweep(plan, output=None, workers=None, progress=False, plots=False, **options):
    """sweep(plan, output=None, workers=None, progress=False, plots=False, **options) -> DataFrame

    A sweep, as `quorvane sweep` runs it: plan is a TOML file's path or a dict
    with the same sections ([base], [axes], [tolerances], [keep], ...), its
    keys the options' names or their keywords (step_time for step-time). The
    runs go to worker processes (workers: runs at once, default every core)
    into the sweep folder's SQLite store (output, default sweeps/<plan name>;
    a dict plan is named "plan"); a rerun resumes where an interrupted one
    stopped. Returns the store's runs, one row each, with attrs["store"],
    attrs["folder"] and attrs["failure"] (empty when every run passed).
    Other options: dry_run, max_runs, wait, keep_waveforms, keep_worst, python.
    Ctrl-C ends the sweep as it ends the command: the finished runs stay stored."""
    holder = None
    if isinstance(plan, dict):
        try:
            import tomli_w
        except ImportError as error:
            raise ImportError("a dict plan needs tomli_w: install python3-tomli-w") from error
        holder = tempfile.TemporaryDirectory(prefix="quorvane_plan_")
        path = os.path.join(holder.name, "plan.toml")
        with open(path, "wb") as file:
            tomli_w.dump(_plan_with_option_names(plan), file)
        plan = path
    try:
        arguments = _arguments(dict(options, output=output, jobs=workers, no_plots=not plots, quiet=not progress))
        outcome = _quorvane._sweep([str(plan)] + arguments)
    finally:
        if holder is not None:
            holder.cleanup()
    store = os.path.join(outcome["folder"], "sweep.sqlite")
    if options.get("dry_run"):
        return None
    frame = read_store(store)
    frame.attrs["folder"] = outcome["folder"]
    frame.attrs["failure"] = outcome["failure"]
    return frame
