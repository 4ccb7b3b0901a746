"""A figure's PNG with its rows of axes drawn in parallel, one forked process
a row group, pasted into one canvas and encoded as savefig encodes it: the
same pixels as savefig, in about the time of its slowest row.

Each process draws the whole figure with only its own axes visible (the
first also draws the figure's own texts and patches), so shared axes, ticks
and limits are those of the one figure. A pixel row of the canvas belongs to
the one process that drew on it; when two drew on the same row, or a helper
fails, the figure is drawn by savefig alone instead.
"""
import os
import struct

import matplotlib
import numpy as np
from matplotlib.colors import to_rgba

HEADER = struct.Struct("<q")  # rows a helper sends

processes_per_figure = 1  # set by the script that draws several figures at once (plot_run.py)


def axes_rows(figure):
    """The figure's axes in rows, top first: axes whose heights overlap (a twin and its host) share one."""
    rows = []
    for axes in sorted(figure.axes, key=lambda a: -a.get_position().y1):
        box = axes.get_position()
        if rows and box.y1 > rows[-1][0]:
            rows[-1][0] = min(rows[-1][0], box.y0)
            rows[-1][1].append(axes)
        else:
            rows.append([box.y0, [axes]])
    return [members for _, members in rows]


def groups_of(rows, count):
    """`rows` in `count` consecutive groups, as even as whole rows allow."""
    bounds = np.linspace(0, len(rows), count + 1).round().astype(int)
    return [sum(rows[a:b], []) for a, b in zip(bounds[:-1], bounds[1:])]


def background_of(figure):
    """The canvas's bytes where nothing but the figure's own patch is drawn; None unless it is opaque."""
    colour = to_rgba(figure.patch.get_facecolor())
    if colour[3] != 1.0:
        return None
    return np.array([round(255 * c) for c in colour], dtype=np.uint8)


def drawn(figure, group, first):
    """The canvas [rows, columns, RGBA] as savefig draws it with only `group`'s axes (and, if
    `first`, the figure's own artists) visible, and which of its rows differ from a blank canvas."""
    hidden = [a for a in figure.get_children() if a is not figure.patch and a.get_visible()
              and (a not in group if a in figure.axes else not first)]
    for artist in hidden:
        artist.set_visible(False)
    try:
        figure.savefig(os.devnull, format="rgba")
    finally:
        for artist in hidden:
            artist.set_visible(True)
    return np.asarray(figure.canvas.buffer_rgba())


def touched_rows(canvas, background):
    return np.nonzero(np.any(canvas != background, axis=(1, 2)))[0]


def helper(figure, group, background, out):
    """In a forked process: draws `group` and sends its touched rows; never returns."""
    status = 1
    try:
        canvas = drawn(figure, group, first=False)
        rows = touched_rows(canvas, background)
        with os.fdopen(out, "wb") as pipe:
            pipe.write(HEADER.pack(len(rows)))
            pipe.write(rows.astype("<i8").tobytes())
            pipe.write(np.ascontiguousarray(canvas[rows]).tobytes())
        status = 0
    except BaseException:  # the figure is then drawn again by savefig, which reports what fails
        pass
    finally:
        os._exit(status)


def received(pipe, shape):
    """(row indices, rows) a helper sent, or None if it sent less than a whole message."""
    payload = pipe.read()
    if len(payload) < HEADER.size:
        return None
    (count,) = HEADER.unpack_from(payload)
    row_bytes = shape[1] * shape[2]
    if count < 0 or len(payload) != HEADER.size + 8 * count + count * row_bytes:
        return None
    rows = np.frombuffer(payload, "<i8", count, HEADER.size)
    if count and (rows.min() < 0 or rows.max() >= shape[0]):
        return None
    pixels = np.frombuffer(payload, np.uint8, count * row_bytes, HEADER.size + 8 * count)
    return rows, pixels.reshape(count, shape[1], shape[2])


def drawn_in_rows(figure, groups, background):
    """The whole canvas from one process per group; None if the groups' rows overlap or a helper failed."""
    helpers = []
    try:
        for group in groups[1:]:
            source, out = os.pipe()
            pid = os.fork()
            if pid == 0:
                os.close(source)
                helper(figure, group, background, out)
            os.close(out)
            helpers.append((pid, os.fdopen(source, "rb")))
        canvas = drawn(figure, groups[0], first=True).copy()
        owned = np.zeros(canvas.shape[0], dtype=bool)
        owned[touched_rows(canvas, background)] = True
        for _, pipe in helpers:
            part = received(pipe, canvas.shape)
            if part is None or owned[part[0]].any():
                return None
            owned[part[0]] = True
            canvas[part[0]] = part[1]
        return canvas
    finally:
        # Closed before the wait: a helper still writing to a pipe no one reads ends there.
        for pid, pipe in helpers:
            pipe.close()
            os.waitpid(pid, 0)


def write_png(figure, path, pil_kwargs):
    """Writes the figure to `path` as savefig(path, format="png", pil_kwargs=pil_kwargs) does."""
    rows = axes_rows(figure)
    background = background_of(figure)
    count = min(processes_per_figure, len(rows))
    canvas = None
    if count > 1 and background is not None and hasattr(os, "fork"):
        canvas = drawn_in_rows(figure, groups_of(rows, count), background)
    if canvas is None:
        figure.savefig(path, format="png", pil_kwargs=pil_kwargs)
        return
    # As the Agg canvas writes its PNG (backend_agg's print_png), at savefig's resolution.
    dpi = matplotlib.rcParams["savefig.dpi"]
    matplotlib.image.imsave(path, memoryview(canvas), format="png", origin="upper",
                            dpi=figure.dpi if dpi == "figure" else dpi, pil_kwargs=pil_kwargs)
