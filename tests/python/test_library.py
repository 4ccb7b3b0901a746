"""quorvane.Library against the golden trace (tests/golden), bit for bit; objects share no state."""
import os

import numpy as np
import pytest

import quorvane
from conftest import SOURCE

GOLDEN = os.path.join(SOURCE, "tests", "golden")
INPUTS = ["fr", "vref", "fsw", "vdc", "vo", "il"]


def read_hex_csv(name):
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as file:
        header = file.readline().strip().split(",")
        rows = [[float.fromhex(value) for value in line.strip().split(",")] for line in file]
    return header, np.array(rows)


@pytest.fixture(scope="module")
def golden():
    names, given = read_hex_csv("sine_tracking_input.csv")
    out_names, expected = read_hex_csv("sine_tracking_output.csv")
    dt = given[:, names.index("dt")]
    t = np.arange(len(given)) * dt  # the step index times the step, as the replay does
    rows = np.column_stack([t, dt] + [given[:, names.index(n)] for n in INPUTS])
    assert rows.shape == (len(given), 8)
    assert out_names[0] == "t" and expected.shape == (len(given), 10)
    np.testing.assert_array_equal(t, expected[:, 0])
    return rows, expected[:, 1:]


def test_run_equals_the_golden_trace(golden):
    rows, expected = golden
    outputs = quorvane.Library().run(rows)
    assert outputs.shape == expected.shape == (len(rows), 9)
    assert outputs.tobytes() == expected.tobytes()


def test_run_into_a_given_array(golden):
    rows, expected = golden
    out = np.full(expected.shape, np.nan)
    assert quorvane.Library().run(rows, out=out) is not None
    assert out.tobytes() == expected.tobytes()
    with pytest.raises(ValueError, match="out must be"):
        quorvane.Library().run(rows, out=np.zeros((len(rows), 8)))


def test_step_equals_run(golden):
    rows, expected = golden
    library = quorvane.Library()
    stepped = np.array([library.step(r[0], r[1], r[2:]) for r in rows[:500]])
    assert stepped.tobytes() == expected[:500].tobytes()


def test_two_libraries_share_no_state(golden):
    rows, expected = golden
    half = len(rows) // 2
    first = quorvane.Library()
    assert first.run(rows[:half]).tobytes() == expected[:half].tobytes()
    # A second object starts from the load state although the first has run.
    second = quorvane.Library()
    assert second.run(rows).tobytes() == expected.tobytes()
    # And the first goes on from its own state, untouched by the second.
    assert first.run(rows[half:]).tobytes() == expected[half:].tobytes()


@pytest.mark.parametrize("shape", [(10, 7), (10,), (2, 8, 1)])
def test_a_wrong_shape_is_refused(shape):
    with pytest.raises(ValueError, match=r"shape \(N, 8\)"):
        quorvane.Library().run(np.zeros(shape))
