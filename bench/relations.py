"""The relation view of two numeric columns against binning and drawing the
same figure by hand, and the same view on many rows against few.

    python bench/relations.py numeric_pair             # printed
    python bench/relations.py numeric_pair --out FILE  # as JSON (bench/run.py)

numeric_pair: relation_numeric_to_numeric("price", "weight") on the rows that
the comparison's row sampler draws (the option "plotly.row_limit", 15,000 of
1,000,000), the sentence replaced by an empty HTML widget, against numpy
binning of the same complete rows plus a go.FigureWidget of the heatmap and
the two count bars. Reference printed: plotly express density_heatmap with
marginal histograms.

rows_growth: plot(df, "price", "weight") (the comparison: the columns' classes,
the row sample, the tabs of the pair) on 1,000,000 rows against the same on
20,000 rows, the sentence replaced by an empty HTML widget: what the rows add
ahead of the sample.
"""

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
import standalone  # noqa: E402

from morvantis import _environment  # noqa: E402
from morvantis.config import get_option  # noqa: E402
from morvantis.trevik.base import RowsSampler  # noqa: E402

_environment.DEACTIVATE_ASYNC_CALLS = True
import morvantis.trevik.__modules__ as M  # noqa: E402


def seconds(action):
    start = time.perf_counter()
    action()
    return time.perf_counter() - start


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


def numeric_pair(rows, reps):
    sampled = []
    RowsSampler(df=make_frame(rows), max_rows=get_option("plotly.row_limit"),
                on_render=lambda frame: sampled.append(frame) or ipywidgets.HTML())
    df = sampled[0]
    M._model_score_html_statement = lambda *args, **kwargs: ipywidgets.HTML()
    complete = df[["price", "weight"]].dropna()
    reference = statistics.median(
        seconds(lambda: go.FigureWidget(px.density_heatmap(complete, "price", "weight", marginal_x="histogram",
                                                           marginal_y="histogram")))
        for _ in range(3)
    )
    return standalone.interleaved(
        lambda: seconds(lambda: M.relation_numeric_to_numeric(df, "price", "weight")),
        lambda: seconds(lambda: by_hand(df, "price", "weight")), reps,
        detail=f"{len(df):,} rows; reference: plotly express density_heatmap {reference * 1e3:.1f} ms")


class _Keeper:
    def get_current_df_name(self):
        return "df"


FEW_ROWS = 20_000


def rows_growth(rows, reps):
    M._model_score_html_statement = lambda *args, **kwargs: ipywidgets.HTML()
    many, few = make_frame(rows), make_frame(FEW_ROWS)

    def view(df):
        def run():
            shown = M.plot(df, "price", "weight", frame_keeper=_Keeper())
            standalone.close_widgets()
            return shown

        return lambda: standalone.timed(run)

    return standalone.interleaved(view(many), view(few), reps,
                                  detail=f"{rows:,} rows vs {FEW_ROWS:,} rows, 15,000-row sample drawn")


FIGURES = {"numeric_pair": numeric_pair, "rows_growth": rows_growth}


def main():
    return standalone.run(__doc__.splitlines()[0], FIGURES, 15, lambda result, args: (
        f"{args.figure}, {args.rows:,} rows, medians of {args.reps} runs ({result['detail']}):", "<= 2",
        [("the view (sync):", result["value"]), ("the baseline:", result["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
