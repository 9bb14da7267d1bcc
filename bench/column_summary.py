"""Time of the column summary of each of the 12 columns of the benchmark
frame, until the call returns (the histogram of a numeric column then draws
in the background; the run waits for it before the next call), summed,
against the pandas calls that give its numbers: each column's `describe()`,
`value_counts()` and `isna().sum()`.

    python bench/column_summary.py [--reps N] [--rows N] [--out FILE]

Prints the medians and their ratio; with --out also writes them as JSON for
bench/run.py.
"""

import gc
import sys
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

from data import make_frame  # noqa: E402
import standalone  # noqa: E402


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

    return standalone.interleaved(core, baseline, reps)


def main():
    return standalone.run(__doc__.splitlines()[0], {"column_summary": measure}, 5, lambda result, args: (
        f"column summaries of 12 columns, {args.rows:,} rows, medians of {args.reps} runs:", "<= 2.5",
        [("column_summary, each column, summed:", result["value"]),
         ("describe, value_counts, isna().sum() alone:", result["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
