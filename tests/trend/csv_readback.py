#!/usr/bin/env python3
# Reads a CSV file of the table back with Python's csv module and with
# pandas.read_csv without options, and compares it with what it must hold.
#   csv_readback.py <file.csv> <expected.json>
# expected.json: {"header": [names...], "rows": [[time, value text or null, ...], ...]}
# A value is compared as a number (null: no value); the csv module's fields
# must also be the very texts expected. Prints the differences and exits 1
# when there are any, 0 otherwise.
import csv
import json
import math
import sys

import pandas

path, expected_path = sys.argv[1], sys.argv[2]
with open(expected_path, encoding="utf-8") as f:
    expected = json.load(f)
header = expected["header"]
rows = expected["rows"]
faults = []


def fault(text):
    faults.append(text)


# The csv module: every field as text.
with open(path, newline="", encoding="utf-8") as f:
    got = list(csv.reader(f))
if not got or got[0] != header:
    fault(f"csv: header {got[0] if got else None!r}, expected {header!r}")
if len(got) - 1 != len(rows):
    fault(f"csv: {len(got) - 1} rows, expected {len(rows)}")
for i, (g, e) in enumerate(zip(got[1:], rows)):
    if len(g) != len(e):
        fault(f"csv row {i}: {len(g)} fields, expected {len(e)}")
        continue
    if g[0] != e[0]:
        fault(f"csv row {i}: time {g[0]!r}, expected {e[0]!r}")
    for k in range(1, len(e)):
        want = "" if e[k] is None else e[k]
        if g[k] != want:
            fault(f"csv row {i} column {k}: {g[k]!r}, expected {want!r}")
        elif e[k] is not None and float(g[k]) != float(e[k]):
            fault(f"csv row {i} column {k}: {g[k]!r} reads as {float(g[k])!r}")

# pandas without options: names from the header, numbers as numbers (floats,
# integers in a column of no decimals), an empty field as NaN, the time as
# its text. Its default converter is exact to 15 significant digits (past
# them it may land an ulp away): the values compared stay within them.
df = pandas.read_csv(path)
if list(df.columns) != header:
    fault(f"pandas: columns {list(df.columns)!r}, expected {header!r}")
if len(df) != len(rows):
    fault(f"pandas: {len(df)} rows, expected {len(rows)}")
for k in range(1, len(df.columns)):
    if df.dtypes.iloc[k].kind not in "fi":
        fault(f"pandas: column {k} read as {df.dtypes.iloc[k]}, not as numbers")
times = df.iloc[:, 0].tolist()
columns = [df.iloc[:, k].tolist() for k in range(1, len(df.columns))]
for i, e in enumerate(rows[: len(df)]):
    if times[i] != e[0]:
        fault(f"pandas row {i}: time {times[i]!r}, expected {e[0]!r}")
    for k in range(1, min(len(e), len(columns) + 1)):
        v = columns[k - 1][i]
        if e[k] is None:
            if not (isinstance(v, float) and math.isnan(v)):
                fault(f"pandas row {i} column {k}: {v!r}, expected no value")
        elif isinstance(v, str) or float(v) != float(e[k]):
            fault(f"pandas row {i} column {k}: {v!r}, expected {e[k]}")

for text in faults[:20]:
    print(text, file=sys.stderr)
if faults:
    print(f"{len(faults)} differences", file=sys.stderr)
    sys.exit(1)
print(f"{len(rows)} rows read back alike by csv and pandas")
