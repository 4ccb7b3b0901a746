#!/usr/bin/env python3
"""clang-tidy (checks in .clang-tidy) over the project's own translation units
in compile_commands.json; any finding fails.

A unit whose preprocessed text, compile command, .clang-tidy and clang-tidy
version are those of an earlier clean check is not checked again (the record
lives in the build folder), so a rerun checks only what changed.

Usage: check_tidy.py CLANG_TIDY SOURCE_DIR BUILD_DIR JOBS
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys


def project_units(database, source, build):
    seen = {}
    for entry in database:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        # The project's sources, not what the build generates.
        if path.startswith(source + os.sep) and not path.startswith(build + os.sep):
            seen.setdefault(path, entry)
    return seen


def preprocessed_key(entry, salt):
    """A digest of what clang-tidy sees: the unit after the preprocessor, its
    comments (NOLINT) and line numbers kept."""
    words = shlex.split(entry["command"])
    kept, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-c", "-MD", "-MMD"):
            kept.append(word)
    result = subprocess.run(kept + ["-E", "-C", "-o", "-"], cwd=entry["directory"], capture_output=True)
    if result.returncode != 0:
        return None  # clang-tidy will report why
    return hashlib.sha256(salt + entry["command"].encode() + result.stdout).hexdigest()


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    clang_tidy, source, build, jobs = sys.argv[1], os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3]), int(sys.argv[4])
    database_path = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(database_path):
        sys.exit(f"no {database_path}: configure with CMAKE_EXPORT_COMPILE_COMMANDS ON")
    with open(database_path) as f:
        units = project_units(json.load(f), source, build)
    if not units:
        sys.exit(f"no translation units of {source} in {database_path}")

    version = subprocess.run([clang_tidy, "--version"], capture_output=True, check=True).stdout
    with open(os.path.join(source, ".clang-tidy"), "rb") as f:
        salt = version + f.read()
    record_path = os.path.join(build, "lint_tidy_clean.json")
    try:
        with open(record_path) as f:
            clean = set(json.load(f))
    except (OSError, ValueError):
        clean = set()

    def check(path):
        key = preprocessed_key(units[path], salt)
        if key is not None and key in clean:
            return path, key, True, ""
        # GCC's warning and LTO flags are unknown to clang.
        result = subprocess.run([clang_tidy, "-p", build, "-quiet", "--warnings-as-errors=*",
                                 "--extra-arg=-Wno-unknown-warning-option",
                                 "--extra-arg=-Wno-ignored-optimization-argument", path],
                                capture_output=True, text=True)
        return path, key, False, result.stdout + result.stderr if result.returncode != 0 else ""

    findings, now_clean, rechecked = [], set(), 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, key, cached, report in pool.map(check, sorted(units)):
            rechecked += not cached
            if report:
                findings.append(report.strip())
            elif key is not None:
                now_clean.add(key)
    # Written whole, then renamed: an interrupted run leaves the earlier record.
    with open(record_path + ".new", "w") as f:
        json.dump(sorted(now_clean), f)
    os.replace(record_path + ".new", record_path)

    if findings:
        print("\n".join(findings))
        print(f"clang-tidy: findings in {len(findings)} of {len(units)} translation units (above)")
        return 1
    print(f"clang-tidy: {len(units)} translation units ({rechecked} checked now, the rest unchanged), no finding")
    return 0


if __name__ == "__main__":
    sys.exit(main())
