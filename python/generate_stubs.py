"""Writes the package's type stubs (quorvane/__init__.pyi) from the option
tables of the built module, so that an editor completes every option of each
call with its type, and shows its unit, default and help.

usage: /usr/bin/python3 generate_stubs.py PACKAGE_PARENT OUTPUT
"""
import keyword
import sys

TYPES = {"number": "float", "integer": "int", "text": "str", "flag": "bool"}

HEADER = '''"""Type stubs of quorvane, written from the option tables at build time."""
from typing import Any, Callable, Dict, List, Optional, Union

import numpy as np
import numpy.typing as npt
import pandas

class RunError(RuntimeError): ...

class Run:
    folder: str
    metrics: Dict[str, Any]
    verdict: Dict[str, Any]
    controller: str
    @property
    def columns(self) -> List[Dict[str, str]]: ...
    @property
    def signals(self) -> Dict[str, npt.NDArray[np.float64]]: ...
    def to_pandas(self) -> pandas.DataFrame: ...
    def plot_kinds(self) -> List[str]: ...
    def plot(self, kind: str = "voltage") -> Any: ...
    def save(self, folder: str, plots: bool = True) -> str: ...

class DesignResult:
    folder: str
    report: Dict[str, Any]
    tables: Dict[str, Dict[str, npt.NDArray[np.float64]]]
    figures: Dict[str, str]
    def image(self, name: str) -> Any: ...

class Library:
    def __init__(self, path: Optional[str] = None) -> None: ...
    def step(self, t: float, dt: float, inputs: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
    def run(self, inputs: npt.ArrayLike) -> npt.NDArray[np.float64]: ...
    @property
    def path(self) -> str: ...

def option_table(command: str = "simulate") -> List[Dict[str, Any]]: ...
def sweep(plan: Union[str, Dict[str, Any]], output: Optional[str] = None, workers: Optional[int] = None,
          progress: bool = False, plots: bool = False, *, dry_run: bool = False, max_runs: Optional[int] = None,
          wait: bool = False, keep_waveforms: bool = False, keep_worst: Optional[int] = None,
          python: Optional[str] = None) -> Optional[pandas.DataFrame]: ...
'''


def parameters(rows, skipped):
    lines = []
    for row in rows:
        name = row["name"].replace("-", "_")
        if row["name"] in skipped or not name.isidentifier() or keyword.iskeyword(name):
            continue
        kind = TYPES["flag"] if row["flag"] else TYPES[row["kind"]]
        unit = f" [{row['unit']}]" if row["unit"] else ""
        default = f", default {row['default']}" if row["default"] else ""
        lines.append(f"    {name}: {kind} = ...,  # {row['help'][:70]}{unit}{default}")
    return "\n".join(lines)


def main():
    sys.path.insert(0, sys.argv[1])
    import quorvane

    text = HEADER
    text += "\ndef simulate(\n    progress: bool = False,\n    *,\n"
    text += parameters(quorvane.option_table("simulate"), ()) + "\n) -> Run: ...\n"
    for command in ("loop", "stability", "response"):
        text += f"\ndef {command}(\n    plots: bool = False,\n    output: Optional[str] = None,\n    *,\n"
        text += parameters(quorvane.option_table(command), ("output", "no-plots")) + "\n) -> DesignResult: ...\n"
    with open(sys.argv[2], "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
