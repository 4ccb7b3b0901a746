"""Figures of a `quorvane simulate` results folder: voltage.png, carrier.png,
spectrum.png, envelope.png and, after a load step, step.png and
load_step.png, drawn from the folder's data (see run_data.py).

usage: /usr/bin/python3 plot_run.py [--wait] FOLDER

--wait: read a line from standard input first and draw only if it is "go"
(the tool starts the script before the run ends, so the imports overlap it).
The figures are drawn in parallel, one process each.
"""
import signal

# First: Ctrl-C ends the script as it ends the tool, quietly, without a traceback.
signal.signal(signal.SIGINT, signal.SIG_DFL)

import gc  # noqa: E402

# A short-lived process whose garbage is freed at its exit: the collector's
# passes over matplotlib's many objects cost a twentieth of the imports.
gc.disable()

import os  # noqa: E402
import sys  # noqa: E402
import traceback  # noqa: E402

# First: without matplotlib it exits with the status the tool reports as such.
import plot_style  # noqa: F401
from figures_spectrum import spectrum_plot
from figures_time import carrier_plot, envelope_plot, has_step, step_plot, voltage_plot
from plot_load_step import has_load_step, load_step_plot
from run_data import RunData


def always(_):
    return True


# Each figure: its file, whether the run has it, and how it is drawn. A new figure is one line here.
# The slowest first, so it starts first.
FIGURES = [
    ("spectrum.png", always, spectrum_plot),
    ("carrier.png", always, carrier_plot),
    ("voltage.png", always, voltage_plot),
    ("envelope.png", always, envelope_plot),
    ("step.png", has_step, step_plot),
    ("load_step.png", has_load_step, load_step_plot),
]


def draw(data, name, function):
    function(data, os.path.join(data.folder, name))


def draw_in_parallel(data):
    """One forked process per figure (after the imports, which they share);
    the status is 1 if any figure failed."""
    figures = [(name, function) for name, applies, function in FIGURES if applies(data)]
    if not hasattr(os, "fork"):
        for name, function in figures:
            draw(data, name, function)
        return 0
    children = []
    for name, function in figures:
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
        if sys.stdin.readline().strip() != "go":
            return 0
    return draw_in_parallel(RunData(arguments[0]))


if __name__ == "__main__":
    status = main()
    # Without the interpreter's teardown of matplotlib's modules (0.07 s): nothing is left to write.
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status)
