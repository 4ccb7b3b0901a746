"""Shared set-up of the plot scripts: a clear exit when matplotlib or numpy is
missing, a non-interactive backend and one readable style."""
import os
import sys

LIBRARY_MISSING = 3  # exit status the quorvane tool recognises

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np
except ImportError as error:
    sys.stderr.write(f"{sys.executable}: cannot import {error.name}; install python3-matplotlib and python3-numpy\n")
    sys.exit(LIBRARY_MISSING)

plt.rcParams.update(
    {
        "figure.dpi": 110,
        "font.size": 10,
        "axes.grid": True,
        "grid.alpha": 0.35,
        "axes.titlesize": 11,
        "legend.fontsize": 9,
        "legend.framealpha": 0.9,
    }
)


def read_csv(path):
    """Columns of a numeric CSV file with a header line, as a dict of arrays."""
    with open(path, encoding="utf-8") as file:
        names = file.readline().strip().split(",")
        data = np.loadtxt(file, delimiter=",", ndmin=2)
    return {name: data[:, i] for i, name in enumerate(names)}


def save(figure, path):
    """Writes the PNG under a hidden temporary name and renames it into place,
    so no half-written figure is ever seen under its name."""
    folder, name = os.path.split(path)
    partial = os.path.join(folder, f".{name}.partial")
    figure.tight_layout()
    try:
        figure.savefig(partial, format="png")
        os.replace(partial, path)
    finally:
        plt.close(figure)
        if os.path.exists(partial):
            os.remove(partial)
