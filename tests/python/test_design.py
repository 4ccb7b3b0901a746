"""quorvane.loop, stability and response against their commands: the same reports; Ctrl-C ends them cleanly."""
import _thread
import json
import os
import threading
import time

import pytest

import quorvane

CASES = [
    ("loop", {"points": 4, "C": 33e-6}, ["--points", "4", "--C", "3.3e-05"], "loop"),
    ("stability", {"x_points": 6, "y_points": 5, "checks": 1}, ["--x-points", "6", "--y-points", "5", "--checks", "1"],
     "stability"),
    ("response", {"points": 6}, ["--points", "6"], "response"),
]


def without_paths(document):
    """The report without what names the folder or the library file it was written from."""
    if isinstance(document, dict):
        return {k: without_paths(v) for k, v in document.items() if k not in ("library", "folder", "path")}
    if isinstance(document, list):
        return [without_paths(v) for v in document]
    return document


@pytest.mark.parametrize("command,options,arguments,report", CASES, ids=[c[0] for c in CASES])
def test_reports_equal_the_commands(command, options, arguments, report, cli, tmp_path):
    folder = tmp_path / "cli"
    cli(command, "-q", "--no-plots", "-o", str(folder), *arguments)
    with open(folder / f"{report}.json", encoding="utf-8") as file:
        expected = json.load(file)
    result = getattr(quorvane, command)(**options)
    assert without_paths(result.report[report]) == without_paths(expected)
    assert set(result.tables) == {os.path.splitext(n)[0] for n in os.listdir(folder) if n.endswith(".csv")}
    assert result.figures == {}


def test_figures_on_request(tmp_path):
    result = quorvane.response(points=6, plots=True, output=str(tmp_path / "response"))
    assert result.folder == str(tmp_path / "response")
    assert set(result.figures) == {"bode"}
    assert os.path.getsize(result.figures["bode"]) > 0


def test_keyboard_interrupt_ends_the_analysis_and_leaves_no_folder(tmp_path):
    output = tmp_path / "interrupted"
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        quorvane.loop(points=200, output=str(output))
    timer.join()
    assert time.monotonic() - started < 10.0
    assert not output.exists()
    assert [n for n in os.listdir(tmp_path) if n.startswith(".")] == []
