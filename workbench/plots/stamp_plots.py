"""Writes a banner across the top of finished plots: a run of a tuning file
marks its figures "NOT THE LIBRARY" even where their own script does not.

usage: /usr/bin/python3 stamp_plots.py FOLDER TEXT FILE.png...
"""
import os
import sys

from plot_style import plt


def stamp(path, text):
    image = plt.imread(path)
    height, width = image.shape[:2]
    dpi, band = 100, 30  # [dots per inch], [pixels] added above the figure
    figure = plt.figure(figsize=(width / dpi, (height + band) / dpi), dpi=dpi)
    axis = figure.add_axes([0, 0, 1, height / (height + band)])
    axis.imshow(image)
    axis.axis("off")
    figure.patch.set_facecolor("tab:red")
    figure.text(0.5, 1.0 - 0.5 * band / (height + band), text, ha="center", va="center", color="white",
                fontsize=12, weight="bold")
    figure.savefig(path, dpi=dpi)
    plt.close(figure)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    folder, text = sys.argv[1], sys.argv[2]
    for name in sys.argv[3:]:
        stamp(os.path.join(folder, name), text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
