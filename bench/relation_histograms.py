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

import gc
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

from data import make_frame  # noqa: E402
import standalone  # noqa: E402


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

    return standalone.interleaved(core, baseline, reps, view=view_name)


def main():
    return standalone.run(__doc__.splitlines()[0], {"relation_box": measure}, 15, lambda result, args: (
        f"{result['view']} (\"city\", \"price\") on the sample of {args.rows:,} rows, medians of {args.reps} runs:", "<= 2",
        [("the view (sync):", result["value"]), ("go.FigureWidget([go.Box(...)]):", result["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
