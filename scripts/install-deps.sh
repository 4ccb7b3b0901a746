#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need.
# Run as root on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  cmake ninja-build g++ binutils python3
  libgtest-dev libgmock-dev libcli11-dev pkgconf
  # quorvane simulate and response: JSON results, plots under /usr/bin/python3.
  nlohmann-json3-dev python3-matplotlib python3-numpy
  # The loop model of quorvane loop and stability: Eigen's dense matrices and eigenvalues.
  libeigen3-dev
  # The stability map's boundary: Boost.Math's bracketed root-finding.
  libboost-dev
  # The ngspice engine of quorvane simulate: ngspice's shared library.
  libngspice0-dev
  # quorvane sweep: TOML plans, the SQLite store; a one-node Slurm cluster in the tests.
  libtomlplusplus-dev libsqlite3-dev slurm-wlm munge
  # The tests' check of the Slurm job script that quorvane sweep --slurm writes.
  shellcheck
  # The SHA-256 of a user netlist, recorded in a run's metrics.
  libssl-dev
  # Instruction budget, fuzzing (libFuzzer with clang 14) and the benchmarks.
  valgrind clang libclang-rt-14-dev libbenchmark-dev
  # The man pages, made from each command's --help at build time, and man to read them.
  help2man man-db
  # The FMU tests' importer: the FMU's zip (libzip) and its modelDescription.xml (pugixml).
  libzip-dev libpugixml-dev
  # The lint tests: format and static checks of the C++ sources.
  clang-format clang-tidy git
  # Windows builds, and Wine to run them (wine32 needs the i386 architecture).
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386
  # The controller as Cortex-M firmware, run under QEMU's mps2 boards.
  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-dev libstdc++-arm-none-eabi-newlib
  qemu-system-arm
  # The report pages' browser tests: headless Chromium, driven from Node (the npm packages below).
  chromium
  # The Python module (import quorvane): pybind11, the interpreter's headers, pandas frames, TOML plans
  # from dicts, its tests under pytest, and the example notebook run by nbconvert and nbclient.
  pybind11-dev python3-dev python3-pandas python3-tomli-w python3-pytest
  jupyter-nbconvert python3-nbclient python3-ipykernel
)
# Node and npm from Debian only where no npm is on PATH already (a machine may carry its own Node).
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then dpkg --add-architecture i386; fi
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The report page's chart library (uPlot, embedded at build time) and the browser tests' driver
# (puppeteer-core), pinned by workbench/report/web/package-lock.json. Skipped when node_modules was
# installed from this very lock file, so that a machine without the registry still builds.
web="$(cd "$(dirname "$0")/.." && pwd)/workbench/report/web"
stamp="$web/node_modules/.quorvane-lock"
lock_digest="$(sha256sum "$web/package-lock.json" | cut -d' ' -f1)"
if [ "$(cat "$stamp" 2>/dev/null)" != "$lock_digest" ]; then
  (cd "$web" && npm ci --no-audit --no-fund)
  echo "$lock_digest" >"$stamp"
fi
