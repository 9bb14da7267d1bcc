"""Time of the relation view of a ten-class column against a numeric column
("city", "price": the box plot tab, built at once) against one plain plotly
box figure of the same complete rows, on the 15,000-row sample that the
comparison draws from the seeded 1,000,000-row frame. The view's score
sentence is rebound to an empty HTML widget, so only the plots are timed.
While the relation view is not bound, its box plot tab (`boxplot`) is timed.

    python bench/relation_histograms.py [--reps N] [--rows N] [--out FILE]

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

from data import make_frame  # noqa: E402


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


def measure(rows, reps):
    import ipywidgets
    import plotly.graph_objs as go

    import morvantis.trevik.__modules__ as modules
    from morvantis import _environment
    from morvantis.config import get_option

    _environment.DEACTIVATE_ASYNC_CALLS = True
    modules._model_score_html_statement = lambda *args, **kwargs: ipywidgets.HTML()
    frame = make_frame(rows)
    df = frame.sample(n=get_option("plotly.row_limit"), random_state=get_option("global.random_seed"))
    view_name = "relation_cat10_to_numeric" if hasattr(modules, "relation_cat10_to_numeric") else "boxplot"
    view_function = getattr(modules, view_name)

    def core():
        gc.collect()
        start = time.perf_counter()
        view = view_function(df, "city", "price")
        elapsed = time.perf_counter() - start
        figures = [w for w in _walk(view) if type(w).__name__ == "FigureWidget"]
        assert figures and figures[0].data[0].type == "box"
        return elapsed

    def baseline():
        gc.collect()
        start = time.perf_counter()
        complete = df[["city", "price"]].dropna()
        figure = go.FigureWidget([go.Box(x=complete["city"], y=complete["price"])])
        elapsed = time.perf_counter() - start
        del figure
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
        "view": view_name,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("figure", nargs="?", choices=["relation_box"], help="the figure's name, as bench/run.py passes it")
    parser.add_argument("--reps", type=int, default=15)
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
    print(f"{result['view']} (\"city\", \"price\") on the sample of {args.rows:,} rows, medians of {args.reps} runs:")
    print(f"  the view (sync):                 {result['value'] * 1e3:7.1f} ms")
    print(f"  go.FigureWidget([go.Box(...)]):  {result['baseline'] * 1e3:7.1f} ms")
    print(f"  ratio {result['value'] / result['baseline']:.2f} (target <= 2)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
