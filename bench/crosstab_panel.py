"""Time of the pivot table view from `update_output` to the table shown
(synchronous mode) against the same `pd.pivot_table` call alone, on the
seeded 1,000,000-row frame: Rows city, Columns is_active, Values price,
aggregation mean, precision 2.

    python bench/crosstab_panel.py [--reps N] [--rows N] [--out FILE]

Prints the medians and their ratio; with --out also writes them as JSON for
bench/run.py.
"""

import argparse
import gc
import json
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

import pandas as pd  # noqa: E402

from data import make_frame  # noqa: E402

PIVOT = dict(index=["city"], columns=["is_active"], values="price", aggfunc="mean")


def measure(rows, reps):
    from morvantis import _environment
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.views import crosstab_panel as cp

    _environment.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame(rows)
    view = cp.CrosstabPanel(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    view.test_set_rows(["city"])
    view.test_set_columns(["is_active"])
    for config_class, value in ((cp.Values, "price"), (cp.AggFunc_AggregationFunction, "mean")):
        view.config_search.value = config_class
        view.config_items[-1].dropdown.value = value
    view.config_search.value = cp.SetPrecision
    view.config_items[-1].textfield.value = "2"
    expected = "pd.pivot_table(df, index=['city'], columns=['is_active'], values='price', aggfunc='mean')"
    assert view.get_code() == expected + ".style.set_precision(2)", view.get_code()
    current = view.frame_keeper.get_current_df()

    def core():
        gc.collect()
        start = time.perf_counter()
        view.update_output()
        elapsed = time.perf_counter() - start
        assert "<table" in view.pivot_outlet.children[0].value
        return elapsed

    def baseline():
        gc.collect()
        start = time.perf_counter()
        result = pd.pivot_table(current, **PIVOT)
        elapsed = time.perf_counter() - start
        del result
        return elapsed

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
    parser.add_argument("figure", nargs="?", choices=["crosstab_panel"], help="the figure's name, as bench/run.py passes it")
    parser.add_argument("--reps", type=int, default=11)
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
    print(f"pivot view, {args.rows:,} rows, medians of {args.reps} runs:")
    print(f"  update_output to the table shown: {result['value'] * 1e3:7.1f} ms")
    print(f"  pd.pivot_table alone:             {result['baseline'] * 1e3:7.1f} ms")
    print(f"  ratio {result['value'] / result['baseline']:.2f} (target <= 1.3)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
