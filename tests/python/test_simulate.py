"""quorvane.simulate against `quorvane simulate`: the same metrics, bit for bit."""
import _thread
import json
import math
import os
import tempfile
import threading
import time

import pytest

import quorvane

CASES = [
    ("resistive", {"duration": 0.3}),
    ("nonlinear_larger_C", {"duration": 0.3, "load": "nonlinear", "C": 33e-6, "L": 1.2e-3}),
    ("load_step", {"duration": 0.4, "step_time": 0.25, "step_to": "rl", "decimation": 20}),
]


def cli_arguments(options):
    arguments = []
    for name, value in options.items():
        arguments += ["--" + name.replace("_", "-"), repr(value) if isinstance(value, float) else str(value)]
    return arguments


def same_bits(a, b):
    """Equal documents, numbers compared by their bits (NaN matches NaN)."""
    if isinstance(a, dict):
        return isinstance(b, dict) and a.keys() == b.keys() and all(same_bits(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return isinstance(b, list) and len(a) == len(b) and all(same_bits(x, y) for x, y in zip(a, b))
    if isinstance(a, float) and isinstance(b, float):
        return a.hex() == b.hex() or (math.isnan(a) and math.isnan(b))
    return type(a) is type(b) and a == b


@pytest.mark.parametrize("name,options", CASES, ids=[c[0] for c in CASES])
def test_metrics_equal_the_commands(name, options, cli, tmp_path):
    folder = tmp_path / "cli"
    cli("simulate", "-q", "--no-plots", "-o", str(folder), *cli_arguments(options))
    with open(folder / "metrics.json", encoding="utf-8") as file:
        expected = json.load(file)
    run = quorvane.simulate(**options)
    assert same_bits(run.metrics, expected)
    assert run.verdict["reasons"] == expected["verdict"]["reasons"]
    # The signals are waveforms.csv's columns, row for row.
    with open(folder / "waveforms.csv", encoding="utf-8") as file:
        header = file.readline().strip().split(",")
        rows = sum(1 for _ in file)
    assert list(run.signals) == header
    assert len(run.signals["t"]) == rows


def test_signals_frame_and_figures(tmp_path):
    run = quorvane.simulate(duration=0.3, step_time=0.25, step_to="rl")
    frame = run.to_pandas()
    assert frame.attrs["units"]["vo"] == "V" and frame.attrs["units"]["t"] == "s"
    assert list(frame.columns) == [c["name"] for c in run.columns]
    assert "load_step" in run.plot_kinds()
    figure = run.plot("voltage")
    assert figure.axes and figure.axes[0].lines
    with pytest.raises(ValueError, match="no figure"):
        run.plot("bode")
    saved = run.save(tmp_path / "saved")
    names = set(os.listdir(saved))
    assert {"metrics.json", "columns.json", "waveforms.csv", "envelope.csv", "voltage.png", "load_step.png"} <= names
    with pytest.raises(ValueError, match="not an empty folder"):
        run.save(saved)


def test_a_failed_verdict_is_a_result():
    run = quorvane.simulate(duration=0.3, il_max=1.0)
    assert run.verdict["passed"] is False
    assert run.verdict["reasons"]


def test_help_lists_every_option_with_unit_and_default():
    text = quorvane.simulate.__doc__
    for row in quorvane.option_table("simulate"):
        line = next(l for l in text.splitlines() if l.strip().startswith(row["name"].replace("-", "_") + " ("))
        if row["unit"]:
            assert f"[{row['unit']}]" in line
        if row["default"]:
            assert f"default {row['default']}" in line
    assert "points" in quorvane.loop.__doc__ and "[Hz]" in quorvane.loop.__doc__


def private_folders():
    return {name for name in os.listdir(tempfile.gettempdir()) if name.startswith("quorvane_run_")}


def test_keyboard_interrupt_ends_a_run_and_leaves_nothing():
    before = private_folders()
    timer = threading.Timer(0.3, _thread.interrupt_main)
    timer.start()
    started = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        quorvane.simulate(duration=30.0)
    timer.join()
    assert time.monotonic() - started < 5.0, "the run went on after the interrupt"
    assert private_folders() == before


def test_progress_is_shown_on_request(capsys):
    quorvane.simulate(duration=0.3, progress=True)
    assert "100.0 % of 0.3 s" in capsys.readouterr().err
