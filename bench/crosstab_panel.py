"""Time of the pivot table view from `update_output` to the table shown
(synchronous mode) against the same `pd.pivot_table` call alone, on the
seeded 1,000,000-row frame: Rows city, Columns is_active, Values price,
aggregation mean, precision 2.

    python bench/crosstab_panel.py [--reps N] [--rows N] [--out FILE]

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

import pandas as pd  # noqa: E402

from data import make_frame  # noqa: E402
import standalone  # noqa: E402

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

    return standalone.interleaved(core, baseline, reps)


def main():
    return standalone.run(__doc__.splitlines()[0], {"crosstab_panel": measure}, 11, lambda result, args: (
        f"pivot view, {args.rows:,} rows, medians of {args.reps} runs:", "<= 1.3",
        [("update_output to the table shown:", result["value"]), ("pd.pivot_table alone:", result["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
