"""Quorvane's workbench in Python: the closed-loop case, the design analyses,
sweeps and the controller library itself, with NumPy arrays, pandas frames and
matplotlib figures.

    import quorvane
    run = quorvane.simulate(L=1.2e-3, C=22e-6, load="nonlinear", duration=0.5)
    run.metrics["thd_percent"], run.verdict["passed"], run.signals["vo"]

Every call takes the options of the command of the same name, by their names
with "-" written "_" (``R_L=0.1`` is ``--R-L 0.1``) and in the same units;
the command's parser checks them, and a refused option raises ValueError with
its message. A run that cannot be done raises quorvane.RunError; a run that
fails its checks is a result (``run.verdict["passed"]`` is False).
"""
import os as _os

from . import _location
from ._quorvane import Library, RunError, _set_tool
from ._calls import DesignResult, Run, loop, option_table, response, simulate, stability, sweep

_set_tool(_location.TOOL)

__all__ = [
    "simulate",
    "loop",
    "stability",
    "response",
    "sweep",
    "Library",
    "Run",
    "DesignResult",
    "RunError",
    "option_table",
]

PLOT_SCRIPTS = _os.path.join(_os.path.dirname(__file__), "plots")
