"""Shared set-up of the plot scripts: a clear exit when matplotlib or numpy is
missing, figures on the Agg canvas (pyplot is not imported: it pulls in the
3-D toolkit and the GUI machinery, a third of a second of start-up) and one
readable style."""
import os
import sys

LIBRARY_MISSING = 3  # exit status the quorvane tool recognises


def without_artist_docstrings(artist_module):
    """matplotlib writes, for each of its hundred artist classes as it defines
    them, the property table of `set`'s docstring and signature: a third of
    its import time, for help texts a drawing script never reads. Skipped
    where the hooks are as expected (the drawing is untouched: `set` still
    takes every property); any other matplotlib imports as it is."""
    artist = getattr(artist_module, "Artist", None)
    if not callable(getattr(artist, "_update_set_signature_and_docstring", None)) or not callable(
        getattr(artist_module, "kwdoc", None)
    ):
        return
    artist._update_set_signature_and_docstring = classmethod(lambda cls: None)
    artist_module.kwdoc = lambda *_: ""


try:
    import matplotlib.artist

    without_artist_docstrings(matplotlib.artist)
    import numpy as np
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from matplotlib.patches import Rectangle
    from matplotlib.ticker import FuncFormatter, NullLocator
except ImportError as error:
    sys.stderr.write(f"{sys.executable}: cannot import {error.name}; install python3-matplotlib and python3-numpy\n")
    sys.exit(LIBRARY_MISSING)

matplotlib.rcParams.update(
    {
        "figure.dpi": 110,
        "font.size": 10,
        "axes.grid": True,
        "grid.alpha": 0.35,
        "axes.titlesize": 11,
        "legend.fontsize": 9,
        "legend.framealpha": 0.9,
        # Titles at a fixed height over their axes (where they stand when
        # nothing is drawn above the axes), not placed anew at each drawing
        # above the tick labels, which measures each of them.
        "axes.titley": 1.0,
    }
)

MARK_HEIGHT = 0.32  # [in] of the "not the library" band at the top
FOOTER_HEIGHT = 0.28  # [in] of the run's parameters at the bottom
# zlib's fastest level: the same pixels, encoded in 0.6 of the time for 5 % more bytes.
PNG_OPTIONS = {"compress_level": 1}


def read_csv(path):
    """Columns of a numeric CSV file with a header line, as a dict of arrays."""
    with open(path, encoding="utf-8") as file:
        names = file.readline().strip().split(",")
        data = np.loadtxt(file, delimiter=",", ndmin=2)
    return {name: data[:, i] for i, name in enumerate(names)}


def tuning_name(controller):
    """The tuning file's name of a "not the library" run, or None for the library."""
    if not controller or not controller.get("not_the_library"):
        return None
    return os.path.basename((controller.get("tuning") or {}).get("file", ""))


def new_figure(figsize):
    """An empty figure on the Agg canvas."""
    figure = Figure(figsize=figsize)
    FigureCanvasAgg(figure)
    return figure


def subplots(*args, **kwargs):
    """(figure, axes) as pyplot's subplots gives them, without pyplot."""
    figure = new_figure(kwargs.pop("figsize", (10, 6)))
    return figure, figure.subplots(*args, **kwargs)


def wrapped(phase_deg, centre):
    """Phase within 180 deg of `centre` [deg]."""
    return np.mod(np.asarray(phase_deg, dtype=float) - centre + 180.0, 360.0) - 180.0 + centre


def broken_at_wraps(f, phase_deg):
    """(f, phase) with a gap where the phase wraps, so a wrap draws no vertical
    line. Unwrapping instead would guess the branch at each resonance, where
    the phase turns by nearly 180 deg between two frequencies of the grid."""
    at = np.nonzero(np.abs(np.diff(phase_deg)) > 180.0)[0] + 1
    return np.insert(np.asarray(f, dtype=float), at, np.nan), np.insert(phase_deg, at, np.nan)


def log_scale(axis, which="y", plain_labels=False):
    """A log axis with its decades only: the minor ticks, eight a decade, each
    built as its own artists, cost more than the rest of a figure. With
    `plain_labels` the decades read 0.001 .. 100 in plain text, not as the
    math text 10^-3 .. 10^2, whose parsing and drawing is most of an axis's
    labelling time."""
    ax = axis.yaxis if which == "y" else axis.xaxis
    (axis.set_yscale if which == "y" else axis.set_xscale)("log")
    ax.set_minor_locator(NullLocator())
    if plain_labels:
        ax.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))


def mark_figure(figure, footer=None, not_the_library=None):
    """Writes `footer` (the run's parameters) along the bottom and, when
    `not_the_library` is given, a red band with it across the top; returns the
    rectangle left for the axes, for tight_layout."""
    height = figure.get_figheight()
    bottom, top = 0.0, 1.0
    if footer:
        bottom = FOOTER_HEIGHT / height
        figure.text(0.008, 0.35 * bottom, footer, fontsize=8, color="0.3", va="center")
    if not_the_library:
        top = 1.0 - MARK_HEIGHT / height
        figure.patches.append(
            Rectangle((0, top), 1, 1 - top, transform=figure.transFigure, color="tab:red", zorder=-1)
        )
        figure.text(0.5, 0.5 * (1 + top), not_the_library, ha="center", va="center", color="white",
                    fontsize=11, weight="bold")
    return (0, bottom, 1, top)


class Margins:
    """Fixed space around the axes [in], and between rows [fraction of a row's
    height]: laid out without tight_layout's measuring of every tick label,
    the slowest step of a figure with log axes."""

    def __init__(self, left=0.85, right=0.25, top=0.4, bottom=0.55, hspace=0.3, wspace=0.2):
        self.left, self.right, self.top, self.bottom = left, right, top, bottom
        self.hspace, self.wspace = hspace, wspace

    def apply(self, figure, rect):
        width, height = figure.get_size_inches()
        figure.subplots_adjust(
            left=rect[0] + self.left / width, right=rect[2] - self.right / width,
            bottom=rect[1] + self.bottom / height, top=rect[3] - self.top / height,
            hspace=self.hspace, wspace=self.wspace,
        )


def save(figure, path, rect=(0, 0, 1, 1), margins=None):
    """Lays the axes out within `rect` (by `margins`, or tight_layout without
    them) and writes the PNG under a hidden temporary name, renamed into
    place, so no half-written figure is ever seen under its name. `path` may
    instead be a callable, given the laid-out figure in place of a file (the
    Python module returns its figures so)."""
    if margins is None:
        figure.tight_layout(rect=rect)
    else:
        margins.apply(figure, rect)
    if callable(path):
        path(figure)
        return
    folder, name = os.path.split(path)
    partial = os.path.join(folder, f".{name}.partial")
    try:
        figure.savefig(partial, format="png", pil_kwargs=PNG_OPTIONS)
        os.replace(partial, path)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
