"""The Python module's speed against the tool's, measured side by side in one run:
1. quorvane.simulate() with the default options against `quorvane simulate
   --no-plots -q` (a process each run, as a user starts it), pairs of runs
   alternated, the medians' ratio;
2. quorvane.Library.run over 10^6 rows against the C++ replay of the same
   rows in memory into one output array (quorvane_trace_replay_benchmark),
   the best passes' ratio: Library.run into the array it returns (a new one,
   whose pages the calls fault in), and into one given (out=), as the C++ loop.

usage: PYTHONPATH=<build>/python /usr/bin/python3 python_benchmark.py QUORVANE REPLAY_BENCHMARK [PAIRS (9)]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import quorvane

ROWS = 1_000_000
PASSES = 10


def simulate_ratio(tool, pairs, scratch):
    python_times, cli_times = [], []
    for i in range(pairs + 1):  # the first pair warms the caches up
        folder = os.path.join(scratch, f"cli{i}")
        started = time.perf_counter()
        subprocess.run([tool, "simulate", "--no-plots", "-q", "-o", folder], check=True)
        cli = time.perf_counter() - started
        started = time.perf_counter()
        run = quorvane.simulate()
        python = time.perf_counter() - started
        del run
        shutil.rmtree(folder)
        if i > 0:
            cli_times.append(cli)
            python_times.append(python)
    return statistics.median(python_times), statistics.median(cli_times)


def replay_ratio(replay, scratch):
    dt = 1e-6
    t = np.arange(ROWS) * dt
    vref = 311.0 * np.sin(2 * np.pi * 50.0 * t)
    rows = np.column_stack([t, np.full(ROWS, dt), np.full(ROWS, 50.0), vref, np.full(ROWS, 1e4),
                            np.full(ROWS, 400.0), 0.98 * vref, np.zeros(ROWS)])
    path = os.path.join(scratch, "rows.f64")
    rows.tofile(path)
    cxx = float(subprocess.run([replay, path, str(PASSES)], check=True, capture_output=True, text=True).stdout)
    best_new = best_kept = float("inf")
    kept = np.empty((ROWS, 9))
    for _ in range(PASSES):
        library = quorvane.Library()
        started = time.perf_counter()
        library.run(rows)
        best_new = min(best_new, time.perf_counter() - started)
        library = quorvane.Library()
        started = time.perf_counter()
        library.run(rows, out=kept)
        best_kept = min(best_kept, time.perf_counter() - started)
    return (best_new, cxx), (best_kept, cxx)


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    tool, replay = sys.argv[1], sys.argv[2]
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    with tempfile.TemporaryDirectory(prefix="quorvane_python_bench_") as scratch:
        python, cli = simulate_ratio(tool, pairs, scratch)
        print(f"simulate (0.5 s, defaults): quorvane.simulate() {python:.3f} s, quorvane simulate --no-plots "
              f"{cli:.3f} s (medians of {pairs}): ratio {python / cli:.3f}")
        for (python, cxx), how in zip(replay_ratio(replay, scratch), ["a new output array", "out= given"]):
            print(f"replay of {ROWS} rows into {how}: Library.run {python:.4f} s, C++ replay {cxx:.4f} s "
                  f"(best of {PASSES}): ratio {python / cxx:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
