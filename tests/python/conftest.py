"""Fixtures of the Python package's tests: the tool they compare against, its source tree."""
import os
import subprocess

import pytest

SOURCE = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("QUORVANE_TOOL")
    if not path or not os.path.isfile(path):
        pytest.fail("QUORVANE_TOOL must name the quorvane tool (CTest sets it)")
    return path


@pytest.fixture
def cli(tool):
    """Runs the tool; returns the completed process."""

    def run(*arguments, check=True):
        done = subprocess.run([tool, *arguments], capture_output=True, text=True)
        if check and done.returncode not in (0, 1):
            pytest.fail(f"quorvane {' '.join(arguments)} exited with {done.returncode}: {done.stderr}")
        return done

    return run
