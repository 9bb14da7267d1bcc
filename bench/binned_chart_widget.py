"""The interactive histogram's costs against drawing the same thing by hand.

    python bench/binned_chart_widget.py                      # all three, printed
    python bench/binned_chart_widget.py FIGURE --out FILE    # one, as JSON (bench/run.py)

Figures (each the median of alternating runs, widget work synchronous):
  first_picture  1,000,000 rows of "price" (static picture): construction to
                 the first picture, against distplot + SVG of the same bins.
                 Reference printed: numpy.histogram + a new FigureWidget.
  typed_limits   the same widget: typed limits to the new picture, against
                 filtering the column + distplot + SVG of the same bins.
  zoom           100,000 rows (interactive figure): a range event to the end
                 of the figure update, against numpy.histogram of the zoomed
                 range plus a new FigureWidget showing it.
"""

import argparse
import io
import json
import statistics
import sys
import time
import warnings
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent))  # the checkout's package

import matplotlib  # noqa: E402

matplotlib.use("Agg")

import numpy as np  # noqa: E402
import plotly.graph_objs as go  # noqa: E402
import seaborn as sns  # noqa: E402
from data import make_frame  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402

from morvantis import _environment  # noqa: E402
from morvantis.trevik.binned_chart_widget import BinnedChartWidget  # noqa: E402

_environment.DEACTIVATE_ASYNC_CALLS = True  # the picture is drawn within the timed call


def seconds(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def edges_of(state):
    count = int(state["number_of_bins"])
    return [state["limit_min"] + i * state["bin_width_value"] for i in range(count + 1)]


def svg_by_hand(values, edges):
    figure = Figure(figsize=(5.12, 3.84))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        sns.distplot(values, bins=edges, kde=False, ax=figure.add_subplot())
    figure.tight_layout()
    buffer = io.BytesIO()
    figure.savefig(buffer, format="svg")
    return buffer.getvalue().decode("utf-8")


def figure_widget_by_hand(values, edges):
    counts, bounds = np.histogram(values, edges)
    return go.FigureWidget(data=[go.Bar(x=(bounds[:-1] + bounds[1:]) / 2, y=counts)])


def alternate(reps, package, baseline):
    package()  # warm-up: imports, caches, fonts
    baseline()
    times = {"package": [], "baseline": []}
    for rep in range(reps):
        order = [("package", package), ("baseline", baseline)]
        for name, action in order if rep % 2 == 0 else reversed(order):
            times[name].append(seconds(action))
    return statistics.median(times["package"]), statistics.median(times["baseline"])


def first_picture(reps):
    df = make_frame(1_000_000)
    probe = BinnedChartWidget(df, "price")
    assert probe._state["plotting_backend"] == "seaborn"
    edges = edges_of(probe._state)
    value, baseline = alternate(
        reps, lambda: BinnedChartWidget(df, "price"), lambda: svg_by_hand(df["price"].dropna(), edges)
    )
    values = df["price"].dropna().to_numpy()
    reference = statistics.median(seconds(lambda: figure_widget_by_hand(values, edges)) for _ in range(5))
    return {"value": value, "baseline": baseline,
            "detail": f"reference: numpy.histogram + go.FigureWidget {reference * 1e3:.1f} ms"}


def type_limits(widget, low, high):
    state = widget._state
    state["rendering"] = True
    widget.min_value_input.value = low
    widget.max_value_input.value = high
    state["rendering"] = False
    widget._change_limits({"name": "value"})


def typed_limits(reps):
    df = make_frame(1_000_000)
    widget = BinnedChartWidget(df, "price")
    pairs = [(20.0, 80.0), (25.0, 75.0)]
    turn = {"package": 0, "baseline": 0}

    def package():
        low, high = pairs[turn["package"] % 2]
        turn["package"] += 1
        type_limits(widget, low, high)
        assert widget.fig_widget.outputs and widget.loader_outlet.children == ()

    def baseline():
        low, high = pairs[turn["baseline"] % 2]
        turn["baseline"] += 1
        column = df["price"]
        state = dict(widget._state, limit_min=low, limit_max=high)
        svg_by_hand(column[(column >= low) & (column <= high)], edges_of(state))

    value, base = alternate(reps, package, baseline)
    return {"value": value, "baseline": base}


def zoom(reps):
    df = make_frame(100_000)
    widget = BinnedChartWidget(df, "price")
    assert widget._state["plotting_backend"] == "plotly"
    xaxis = widget.fig_widget.layout.xaxis
    ranges = [(21.234, 78.9), (24.56, 76.1)]
    values = df["price"].dropna().to_numpy()
    turn = {"package": 0, "baseline": 0}

    def package():
        widget._receive_xaxis_range(xaxis, ranges[turn["package"] % 2])
        turn["package"] += 1

    def baseline():
        low, high = ranges[turn["baseline"] % 2]
        turn["baseline"] += 1
        inside = values[(values >= low) & (values <= high)]
        figure_widget_by_hand(inside, np.arange(low, high + 2.0, 2.0))

    value, base = alternate(reps, package, baseline)
    requests = widget._state["rendering_id"]
    return {"value": value, "baseline": base, "detail": f"{requests} zooms handled, each one request"}


FIGURES = {"first_picture": first_picture, "typed_limits": typed_limits, "zoom": zoom}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("figure", nargs="?", choices=sorted(FIGURES))
    parser.add_argument("--out")
    parser.add_argument("--reps", type=int, default=9)
    parser.add_argument("--profile", action="store_true", help="accepted for bench/run.py; not used")
    args = parser.parse_args()
    if args.out:
        try:
            result = dict(FIGURES[args.figure](args.reps), status="ok", unit="s", reps=args.reps)
        except Exception as error:  # reported in the table
            result = {"status": "failed", "error": f"{type(error).__name__}: {error}"}
        Path(args.out).write_text(json.dumps(result))
        return
    for name in [args.figure] if args.figure else FIGURES:
        result = FIGURES[name](args.reps)
        ratio = result["value"] / result["baseline"]
        print(f"{name}: {result['value'] * 1e3:.1f} ms vs {result['baseline'] * 1e3:.1f} ms = {ratio:.2f}"
              + (f"  ({result['detail']})" if result.get("detail") else ""))


if __name__ == "__main__":
    main()
