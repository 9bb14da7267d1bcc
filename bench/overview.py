"""Time of the dataset overview in synchronous mode (the complete glimpse:
sampled values, then the exact ones) against the plain pandas calls that give
the same numbers, `isna().sum()` and each column's `nunique` (object columns
as text), on the seeded 1,000,000-row frame.

    python bench/overview.py [--reps N] [--rows N] [--out FILE]

Prints the medians and their ratio; with --out also writes them as JSON for
bench/run.py.
"""

import gc
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

from data import make_frame  # noqa: E402
import standalone  # noqa: E402


def measure(rows, reps):
    from morvantis import _environment
    import morvantis.trevik.__modules__ as modules

    _environment.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame(rows)

    def core():
        gc.collect()
        start = time.perf_counter()
        view = modules.overview(df)
        elapsed = time.perf_counter() - start
        rows_shown = [w for w in _walk(view) if type(w).__name__ == "GlimpseRow"]
        assert len(rows_shown) == df.shape[1] and not any(row.loading for row in rows_shown)
        return elapsed

    def baseline():
        gc.collect()
        start = time.perf_counter()
        missing = df.isna().sum()
        uniques = [
            (df[column].astype(str) if df[column].dtype == "object" else df[column]).nunique() for column in df.columns
        ]
        elapsed = time.perf_counter() - start
        del missing, uniques
        return elapsed

    return standalone.interleaved(core, baseline, reps)


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


def main():
    return standalone.run(__doc__.splitlines()[0], {"overview": measure}, 5, lambda result, args: (
        f"dataset overview, {args.rows:,} rows, medians of {args.reps} runs:", "<= 1.5",
        [("overview, complete glimpse (sync):", result["value"]), ("isna().sum() and nunique alone:", result["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
