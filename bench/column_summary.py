"""Time of the column summary of each of the 12 columns of the benchmark
frame, until the call returns (the histogram of a numeric column then draws
in the background; the run waits for it before the next call), summed,
against the pandas calls that give its numbers: each column's `describe()`,
`value_counts()` and `isna().sum()`.

    python bench/column_summary.py [--reps N] [--rows N] [--out FILE]

Prints the medians and their ratio; with --out also writes them as JSON for
bench/run.py.
"""

import argparse
import gc
import json
import statistics
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

from data import make_frame  # noqa: E402


def wait_for_background(threads_before, timeout=120.0):
    """Poll until the background work started by a call has ended."""
    deadline = time.monotonic() + timeout
    while threading.active_count() > threads_before and time.monotonic() < deadline:
        time.sleep(0.005)


def measure(rows, reps):
    import morvantis.trevik.__modules__ as modules

    df = make_frame(rows)
    columns = list(df.columns)

    def core():
        total = 0.0
        for column in columns:
            gc.collect()
            threads_before = threading.active_count()
            start = time.perf_counter()
            view = modules.column_summary(df, column)
            total += time.perf_counter() - start
            wait_for_background(threads_before)
            del view
        return total

    def baseline():
        total = 0.0
        for column in columns:
            gc.collect()
            start = time.perf_counter()
            series = df[column]
            results = (series.describe(), series.value_counts(), series.isna().sum())
            total += time.perf_counter() - start
            del results
        return total

    core(), baseline()  # warm-up
    core_times, base_times = [], []
    for rep in range(reps):
        for function in ((core, baseline) if rep % 2 == 0 else (baseline, core)):
            (core_times if function is core else base_times).append(function())
    return {
        "value": statistics.median(core_times),
        "baseline": statistics.median(base_times),
        "value_spread": [min(core_times), max(core_times)],
        "baseline_spread": [min(base_times), max(base_times)],
        "unit": "s",
        "reps": reps,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("figure", nargs="?", choices=["column_summary"], help="the figure's name, as bench/run.py passes it")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--out")
    parser.add_argument("--profile", action="store_true", help="accepted for bench/run.py; no profile is taken")
    args = parser.parse_args()
    try:
        result = measure(args.rows, args.reps)
        result["status"] = "ok"
    except Exception as error:  # reported in the table
        result = {"status": "failed", "error": f"{type(error).__name__}: {error}"}
    if args.out:
        Path(args.out).write_text(json.dumps(result))
    if result["status"] != "ok":
        print(result["error"], file=sys.stderr)
        return 1
    print(f"column summaries of 12 columns, {args.rows:,} rows, medians of {args.reps} runs:")
    print(f"  column_summary, each column, summed:       {result['value'] * 1e3:7.1f} ms")
    print(f"  describe, value_counts, isna().sum() alone: {result['baseline'] * 1e3:7.1f} ms")
    print(f"  ratio {result['value'] / result['baseline']:.2f} (target <= 2.5)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
