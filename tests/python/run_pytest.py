"""Runs the Python package's tests under pytest, after checking that every
package they need is installed: a missing one fails the run with the Debian
package to install (nothing is skipped).

usage: /usr/bin/python3 run_pytest.py PACKAGE_FOLDER [pytest arguments]
"""
import importlib
import os
import sys

NEEDED = [
    ("pytest", "python3-pytest"),
    ("numpy", "python3-numpy"),
    ("matplotlib", "python3-matplotlib"),
    ("pandas", "python3-pandas"),
    ("tomli_w", "python3-tomli-w"),
    ("nbformat", "python3-nbformat"),
    ("nbclient", "python3-nbclient"),
    ("ipykernel", "python3-ipykernel"),
]


def main():
    missing = []
    for module, package in NEEDED:
        try:
            importlib.import_module(module)
        except ImportError:
            missing.append(package)
    if missing:
        sys.stderr.write(f"the Python tests need: apt-get install {' '.join(missing)} (or scripts/install-deps.sh)\n")
        return 1
    sys.path.insert(0, sys.argv[1])
    os.environ["PYTHONPATH"] = os.pathsep.join([sys.argv[1], os.environ.get("PYTHONPATH", "")])
    import pytest

    return pytest.main(["-p", "no:cacheprovider", *sys.argv[2:]])


if __name__ == "__main__":
    sys.exit(main())
