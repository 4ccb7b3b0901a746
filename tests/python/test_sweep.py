"""quorvane.sweep against `quorvane sweep`: a dict plan gives the TOML plan's rows; Ctrl-C leaves the store resumable."""
import _thread
import os
import sqlite3
import threading
import time

import pytest

import quorvane
from quorvane._calls import read_store

PLAN = {
    "base": {"duration": 0.3, "load": "resistive"},
    "axes": {"C": {"linear": [10e-6, 30e-6], "count": 3}, "L": {"log": [0.8e-3, 1.6e-3], "count": 2}},
}
PLAN_TOML = """[base]
duration = 0.3
load = "resistive"

[axes]
C = { linear = [10e-6, 30e-6], count = 3 }
L = { log = [0.8e-3, 1.6e-3], count = 2 }
"""
VARYING = ["run_time_s"]  # wall time


def test_dict_plan_gives_the_commands_rows(cli, tmp_path):
    plan = tmp_path / "grid.toml"
    plan.write_text(PLAN_TOML)
    cli("sweep", str(plan), "-o", str(tmp_path / "cli"), "-q", "--no-plots", "-j", "3")
    expected = read_store(str(tmp_path / "cli" / "sweep.sqlite")).drop(columns=VARYING)
    frame = quorvane.sweep(PLAN, output=str(tmp_path / "python"), workers=3)
    assert frame.attrs["store"] == str(tmp_path / "python" / "sweep.sqlite")
    assert (frame.attrs["failure"] == "") == (frame["status"] == "pass").all()
    assert len(frame) == 6
    assert frame.drop(columns=VARYING).equals(expected)


def stored_runs(store):
    with sqlite3.connect(store) as connection:
        assert connection.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
        return connection.execute("SELECT count(*) FROM runs WHERE status != 'interrupted'").fetchone()[0]


def descendants():
    """The processes below this one (the sweep's process and its workers, while they live)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8") as file:
                    parents[int(entry)] = int(file.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass  # ended meanwhile
    found, frontier = set(), {os.getpid()}
    while frontier:
        frontier = {pid for pid, parent in parents.items() if parent in frontier} - found
        found |= frontier
    return found


def no_process_left(seconds=5.0):
    deadline = time.monotonic() + seconds
    while descendants() and time.monotonic() < deadline:
        time.sleep(0.05)
    return not descendants()


def test_keyboard_interrupt_leaves_the_store_resumable(tmp_path):
    plan = {"base": {"duration": 1.0}, "axes": dict(PLAN["axes"], C={"linear": [15e-6, 30e-6], "count": 30})}
    output = str(tmp_path / "interrupted")
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        quorvane.sweep(plan, output=output, workers=2)
    timer.join()
    assert no_process_left(), "a worker outlived the interrupted sweep"
    store = output + "/sweep.sqlite"
    done = stored_runs(store)
    assert 0 < done < 60, "the interrupt came too early or too late to test a resumption"
    frame = quorvane.sweep(plan, output=output, workers=2)
    assert len(frame) == 60 and stored_runs(store) == 60
    assert set(frame["run"]) == set(range(60))
