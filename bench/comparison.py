"""Time of the predictor and score views in synchronous mode against the
plain library calls they make, on the seeded 1,000,000-row frame:

    predictors   predictors(df, target="price") with its 11 features until the
                 list shows, vs pps.score of the same 11 pairs, same arguments
    patterns     patterns on "price", "city", "is_active", "count", "name",
                 "weight" until the heatmap shows, vs pps.score of the 6 x 12
                 pairs it scores
    correlations correlations(df) until the heatmap shows, vs
                 df.corr(numeric_only=True) of all rows; the view correlates
                 a seeded sample of 5,000 rows of at most 100 numeric columns

    python bench/comparison.py {predictors,patterns,correlations} [--reps N] [--rows N] [--out FILE]

ppscore samples 5000 rows per pair itself (after dropping the pair's missing
rows, seeded); the views draw no sample of their own for the scores. The views
score the pairs over the machine's cores (one core is left to the kernel's
own work), the baselines one pair after another: the ratio is that of the
parallel scores to sequential ppscore, and the line printed first names the
cores the run had.
"""

import functools
import gc
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

from data import make_frame  # noqa: E402
import standalone  # noqa: E402

PATTERN_COLUMNS = ["price", "city", "is_active", "count", "name", "weight"]


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


class _Keeper:
    def get_current_df_name(self):
        return "df"


def _figure(name, df):
    """(core, baseline): two functions that each return their elapsed time."""
    import ppscore as pps

    import morvantis.trevik.__modules__ as modules
    from morvantis.config import get_option

    seed = get_option("global.random_seed")
    keeper = _Keeper()

    def timed(function):
        def run():
            gc.collect()
            start = time.perf_counter()
            function()
            return time.perf_counter() - start

        return run

    if name == "predictors":
        features = [c for c in df.columns if c != "price"]

        def core():
            view = modules.predictors(df, target="price", frame_keeper=keeper, parent_tabs=None)
            rows = [w for w in _walk(view) if type(w).__name__ == "PredictorsList"][0].children
            assert len(rows) >= 2

        def baseline():
            for feature in features:
                pps.score(df, x=feature, y="price", random_seed=seed, catch_errors=True)

    elif name == "patterns":
        chosen = df[PATTERN_COLUMNS]

        def core():
            view = modules.PPScoreHeatmap(df, df_column_indices=PATTERN_COLUMNS, frame_keeper=keeper)
            assert [w for w in _walk(view) if type(w).__name__ == "FigureWidget"]

        def baseline():
            for target in chosen.columns:
                for feature in df.columns:
                    pps.score(df, x=feature, y=target, invalid_score=0, random_seed=seed, catch_errors=True)

    else:

        def core():
            view = modules.correlations(df, frame_keeper=keeper)
            assert [w for w in _walk(view) if type(w).__name__ == "FigureWidget"]

        def baseline():
            df.corr(numeric_only=True)

    return timed(core), timed(baseline)


def measure(name, rows, reps):
    from morvantis import _environment
    from morvantis.trevik.scoring import available_cores

    _environment.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame(rows)
    core, baseline = _figure(name, df)
    # The score figures are warmed up by their first pair.
    return standalone.interleaved(core, baseline, reps, warm_up=name == "correlations", cores=available_cores(),
                                  detail=f"{available_cores()} cores")


def main():
    figures = {name: functools.partial(measure, name) for name in ("predictors", "patterns", "correlations")}
    return standalone.run(__doc__.splitlines()[0], figures, 3, lambda result, args: (
        f"{args.figure}, {args.rows:,} rows, {result['cores']} cores, medians of {args.reps} runs:", "see bench/run.py",
        [("view (sync):", result["value"]), ("library calls only:", result["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
