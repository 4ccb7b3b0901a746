"""Bad options raise ValueError with the command's message; a run that cannot be done raises RunError."""
import pytest

import quorvane

BAD = [
    ({"C": "abc"}, ["--C", "abc"]),
    ({"load": "capacitive"}, ["--load", "capacitive"]),
    ({"decimation": 2.5}, ["--decimation", "2.5"]),
    ({"dt": -1.0}, ["--dt", "-1.0"]),
    ({"duration": 0.05}, ["--duration", "0.05"]),
]


def cli_message(done):
    """The command's message: CLI11's first line, or the text after "quorvane: error: "."""
    first = done.stderr.strip().splitlines()[0]
    return first.removeprefix("quorvane: error: ")


@pytest.mark.parametrize("options,arguments", BAD, ids=[next(iter(b[0])) for b in BAD])
def test_bad_option_raises_the_commands_message(options, arguments, cli, tmp_path):
    done = cli("simulate", "-q", "--no-plots", "-o", str(tmp_path / "cli"), *arguments, check=False)
    assert done.returncode == 2
    with pytest.raises(ValueError) as raised:
        quorvane.simulate(**options)
    assert str(raised.value) == cli_message(done)


def test_design_and_sweep_options_are_checked_alike(cli, tmp_path):
    done = cli("loop", "-q", "--no-plots", "-o", str(tmp_path / "l"), "--points", "many", check=False)
    with pytest.raises(ValueError) as raised:
        quorvane.loop(points="many")
    assert str(raised.value) == cli_message(done)
    with pytest.raises(ValueError, match="not expected"):
        quorvane.stability(no_such_option=1)


def test_a_run_that_cannot_be_done_raises_run_error(tmp_path):
    not_a_library = tmp_path / "empty.so"
    not_a_library.write_bytes(b"")
    with pytest.raises(quorvane.RunError):
        quorvane.simulate(duration=0.3, library=str(not_a_library))
    with pytest.raises(quorvane.RunError):
        quorvane.Library(str(not_a_library))
