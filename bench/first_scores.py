"""First and later score calls of a session against the same pps.score
calls in sequence, in the process this script runs in (a fresh one):

    python bench/first_scores.py {normal13,frame12} {predictors,patterns}

normal13  30,000 rows x 13 columns of normal values, target "c0"
frame12   the seeded 100,000-row benchmark frame (12 columns), target "price"

predictors times pp_score_features(df, target); patterns the scores of the
patterns heatmap on six columns.  Printed: the first call, the sequential
calls, and the median of three later calls, in seconds, and the ratios."""

import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))


def frame(name):
    import numpy as np
    import pandas as pd

    if name == "normal13":
        rng = np.random.default_rng(1)
        return pd.DataFrame(rng.normal(size=(30_000, 13)), columns=[f"c{i}" for i in range(13)]), "c0"
    from data import make_frame

    return make_frame(100_000), "price"


def main(shape, view):
    import ppscore as pps

    import morvantis.trevik.__modules__ as modules
    from morvantis import _environment
    from morvantis.config import get_option
    from morvantis.trevik.scoring import available_cores

    _environment.DEACTIVATE_ASYNC_CALLS = True
    df, target = frame(shape)
    seed = get_option("global.random_seed")
    error_score = 0
    if view == "predictors":
        def core():
            modules.pp_score_features(df, target, None)

        def baseline():
            for feature in df.columns:
                pps.score(df, x=feature, y=target, invalid_score=error_score, random_seed=seed, catch_errors=True)
    else:
        chosen = list(df.columns[:6])

        def core():
            modules._scores_for_pp_scores_heatmap_(df, df_column_indices=chosen)

        def baseline():
            for target_ in chosen:
                for feature in df.columns:
                    pps.score(df, x=feature, y=target_, invalid_score=error_score, random_seed=seed,
                              catch_errors=True)

    def timed(function):
        start = time.perf_counter()
        function()
        return time.perf_counter() - start

    import warnings

    warnings.filterwarnings("ignore", category=UserWarning)  # the baseline's model warnings
    first = timed(core)
    sequential = statistics.median(timed(baseline) for _ in range(2))
    later = statistics.median(timed(core) for _ in range(3))
    print(f"{shape} {view} cores={available_cores()}: first {first:.2f} s, sequential {sequential:.2f} s, "
          f"later {later:.2f} s; first/sequential {first / sequential:.2f}, later/sequential {later / sequential:.2f}")


if __name__ == "__main__":
    main(*sys.argv[1:3])
