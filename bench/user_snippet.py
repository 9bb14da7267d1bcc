"""The custom code step on 1,000,000 rows: statements run through
``Transformation.execute`` against the least any implementation must do, one
copy of the DataFrame plus ``exec`` of the same code.

    python bench/user_snippet.py            # prints the ratio
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent))  # the checkout's package

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from standalone import (  # noqa: E402
    BIG_ROWS,
    alternate,
    close_widgets,
    import_or_not_measurable,
    profile,
    summary,
    timed,
)
from data import make_frame  # noqa: E402

CODE = 'df = df[df["price"] > 0]\ndf["price_eur"] = df["price"] * 0.92'


def user_snippet(reps, with_profile):
    from morvantis import _environment

    _environment.DEACTIVATE_ASYNC_CALLS = True  # synchronous: execute returns when done
    (FrameKeeper,) = import_or_not_measurable("morvantis.frame_keeper", "FrameKeeper")
    (UserSnippet,) = import_or_not_measurable("morvantis.transformations.user_snippet", "UserSnippet")
    df = make_frame(BIG_ROWS)

    def prepared():
        # A fresh manager and step per run, with no main tab registered.
        frame_keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
        step = UserSnippet(frame_keeper=frame_keeper)
        step.input_.value = CODE
        return frame_keeper, step

    def core():
        frame_keeper, step = prepared()
        elapsed = timed(step.execute)
        result = frame_keeper.get_current_df()
        if result is df or "price_eur" not in result.columns:
            raise AssertionError("the step did not produce the new DataFrame")
        del frame_keeper, step, result
        close_widgets()
        return elapsed

    def baseline():
        def run():
            namespace = {"pd": pd, "np": np, "df": df.copy()}
            exec(CODE, namespace)
            return namespace["df"]

        return timed(run)

    core(), baseline()  # warm-up: first-call imports and caches
    core_times, base_times = alternate(core, baseline, reps)
    result = summary(core_times, base_times)
    result["detail"] = "code: " + CODE.replace("\n", "; ")
    if with_profile:
        frame_keeper, step = prepared()
        result["profile"] = profile(step.execute)
    return result


if __name__ == "__main__":
    measured = user_snippet(int(sys.argv[1]) if len(sys.argv) > 1 else 11, with_profile=False)
    print(f"statements step via execute {measured['value']:.3f} s, copy + exec {measured['baseline']:.3f} s, "
          f"ratio {measured['value'] / measured['baseline']:.2f} (target <= 1.2)")
