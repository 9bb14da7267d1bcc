"""The relation view of two numeric columns against binning and drawing the
same figure by hand.

    python bench/relations.py                          # printed
    python bench/relations.py numeric_pair --out FILE  # as JSON (bench/run.py)

numeric_pair: relation_numeric_to_numeric("price", "weight") on the rows that
the comparison's row sampler draws (the option "plotly.row_limit", 15,000 of
1,000,000), the sentence replaced by an empty HTML widget, against numpy
binning of the same complete rows plus a go.FigureWidget of the heatmap and
the two count bars. Reference printed: plotly express density_heatmap with
marginal histograms.
"""

import argparse
import json
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent))  # the checkout's package

import ipywidgets  # noqa: E402
import numpy as np  # noqa: E402
import plotly.express as px  # noqa: E402
import plotly.graph_objs as go  # noqa: E402
from data import make_frame  # noqa: E402

from morvantis import _environment  # noqa: E402
from morvantis.config import get_option  # noqa: E402
from morvantis.trevik.base import RowsSampler  # noqa: E402

_environment.DEACTIVATE_ASYNC_CALLS = True
import morvantis.trevik.__modules__ as M  # noqa: E402


def seconds(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


def alternate(reps, package, baseline):
    package()
    baseline()
    times = {"package": [], "baseline": []}
    for rep in range(reps):
        order = [("package", package), ("baseline", baseline)]
        for name, action in order if rep % 2 == 0 else reversed(order):
            times[name].append(seconds(action))
    return statistics.median(times["package"]), statistics.median(times["baseline"])


def by_hand(df, x, y, n_bins=10):
    values = df[[x, y]].dropna().to_numpy(dtype=float)
    counts, x_edges, y_edges = np.histogram2d(values[:, 0], values[:, 1], bins=n_bins)
    return go.FigureWidget(
        data=[
            go.Heatmap(z=counts.T, x=x_edges[:-1], y=y_edges[:-1], colorscale="Reds", showscale=False),
            go.Bar(x=x_edges[:-1], y=counts.sum(axis=1), xaxis="x2", yaxis="y2"),
            go.Bar(x=counts.sum(axis=0), y=y_edges[:-1], orientation="h", xaxis="x3", yaxis="y3"),
        ]
    )


def numeric_pair(reps):
    sampled = []
    RowsSampler(df=make_frame(1_000_000), max_rows=get_option("plotly.row_limit"),
                on_render=lambda frame: sampled.append(frame) or ipywidgets.HTML())
    df = sampled[0]
    M._model_score_html_statement = lambda *args, **kwargs: ipywidgets.HTML()
    value, baseline = alternate(reps, lambda: M.relation_numeric_to_numeric(df, "price", "weight"),
                                lambda: by_hand(df, "price", "weight"))
    complete = df[["price", "weight"]].dropna()
    reference = statistics.median(
        seconds(lambda: go.FigureWidget(px.density_heatmap(complete, "price", "weight", marginal_x="histogram",
                                                           marginal_y="histogram")))
        for _ in range(3)
    )
    return {"value": value, "baseline": baseline,
            "detail": f"{len(df):,} rows; reference: plotly express density_heatmap {reference * 1e3:.1f} ms"}


FIGURES = {"numeric_pair": numeric_pair}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("figure", nargs="?", choices=sorted(FIGURES))
    parser.add_argument("--out")
    parser.add_argument("--reps", type=int, default=15)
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
