"""Exit 0 when two sweep stores hold the same runs with the same values, bit
for bit (every column but the run time); otherwise name the first difference.
Usage: same_results.py STORE STORE"""
import sqlite3
import struct
import sys


def runs(path):
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    columns = [row[1] for row in connection.execute("PRAGMA table_info(runs)") if row[1] != "run_time_s"]
    rows = connection.execute("SELECT " + ", ".join(f'"{c}"' for c in columns) + " FROM runs ORDER BY run").fetchall()
    connection.close()
    return columns, rows


def exact(value):
    # Doubles by their bits, so that -0.0 and 0.0 differ and nothing is rounded.
    return struct.pack("<d", value) if isinstance(value, float) else value


def main():
    first_columns, first = runs(sys.argv[1])
    second_columns, second = runs(sys.argv[2])
    if first_columns != second_columns:
        print("the stores have different columns")
        return 1
    if len(first) != len(second):
        print(f"{len(first)} runs against {len(second)}")
        return 1
    for a, b in zip(first, second):
        for column, x, y in zip(first_columns, a, b):
            if exact(x) != exact(y):
                print(f"run {a[0]}: {column} is {x!r} against {y!r}")
                return 1
    if not first:
        print("no runs to compare")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
