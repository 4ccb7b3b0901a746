"""The example notebook runs without errors, in under 60 s, with nbclient and the python3 kernel."""
import os
import time

import nbformat
from nbclient import NotebookClient

from conftest import SOURCE

NOTEBOOK = os.path.join(SOURCE, "examples", "notebooks", "design_walkthrough.ipynb")


def test_design_walkthrough_runs(tmp_path):
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    client = NotebookClient(notebook, timeout=60, kernel_name="python3", resources={"metadata": {"path": str(tmp_path)}})
    started = time.monotonic()
    client.execute()
    elapsed = time.monotonic() - started
    assert elapsed < 60.0, f"the notebook took {elapsed:.1f} s"
    outputs = [o for cell in notebook.cells if cell.cell_type == "code" for o in cell.get("outputs", [])]
    assert not [o for o in outputs if o.output_type == "error"]
    images = [o for o in outputs if "image/png" in o.get("data", {})]
    assert len(images) >= 4, "the loop gain, the sweep's curve, the load step and the signals"
