"""``make bench`` figure 6: the plot creator, from a configuration change to
the shown figure, against running the generated code alone.

Synchronous (background calls run in place), on bench/data.py's 1,000,000
rows, so sampling is active; twelve catalogue blocks take part in every update. Run as ``python bench/chart_maker.py chart_maker
--out FILE --reps N``; writes the same result record as bench/figures.py.
"""

import argparse
import gc
import json
import statistics
import sys
import time
import traceback
from pathlib import Path

sys.path.insert(1, str(Path(__file__).resolve().parent.parent))  # the checkout's package

from data import make_frame  # noqa: E402

ROWS = 1_000_000


def _timed(function):
    gc.collect()
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


# Twelve catalogue blocks that take part in every update: each checks its
# input, writes its code and joins the assembled call.
CATALOGUE_BLOCKS = [
    ("FigureHeight", None),
    ("FigureWidth", "800"),
    ("FigureTitle", "Prices by city"),
    ("ColorOpacity", "0.6"),
    ("XAxisMinMaxRange", ("0", "1000000")),
    ("Color", "city"),
    ("ColorScaleType", "discrete"),
    ("MarkSize", "weight"),
    ("MarkMaxSize", None),
    ("HoverTitle", "name"),
    ("FigureTheme", "plotly_white"),
    ("HoverInfoColumns", ["count", "created"]),
]


def _add_catalogue_blocks(creator):
    from morvantis.views import chart_maker_settings as cms

    for name, value in CATALOGUE_BLOCKS:
        creator.config_got_selected(getattr(cms, name))
        block = creator.configs[-1]
        if isinstance(value, tuple):
            block.min_number.value, block.max_number.value = value
        elif isinstance(value, list):
            block.columns.value = value
        elif value is not None and hasattr(block, "textfield"):
            block.textfield.value = value
        elif value is not None:
            block.singleselect.value = value
        assert block.is_valid(), name


def chart_maker(reps):
    from morvantis import _environment
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.helper.gui_outlets import Window
    from morvantis.views.plot_creator import PlotCreator

    _environment.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame(ROWS)
    numeric = ["id", "price", "weight"]
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    creator = PlotCreator(frame_keeper=keeper)
    creator.render_in(Window())
    x, y = creator.configs
    y.singleselect.value = numeric[1]
    _add_catalogue_blocks(creator)
    choices = [numeric[0], numeric[2]]
    state = {"turn": 0}

    def core():
        state["turn"] += 1
        x.singleselect.value = choices[state["turn"] % 2]
        shown = creator.result_renderer.result_outlet.children[0]
        assert type(shown).__name__ == "FigureWidget", shown

    def baseline():
        namespace = {"df": df}
        exec(creator.result_renderer.final_code, namespace)

    core_times, base_times = [], []
    for rep in range(reps):
        pair = (core, baseline) if rep % 2 == 0 else (baseline, core)
        for function in pair:
            (core_times if function is core else base_times).append(_timed(function))
    return {
        "value": statistics.median(core_times),
        "baseline": statistics.median(base_times),
        "value_spread": [min(core_times), max(core_times)],
        "baseline_spread": [min(base_times), max(base_times)],
        "unit": "s",
        "reps": reps,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("figure", choices=["chart_maker"])
    parser.add_argument("--out", required=True)
    parser.add_argument("--reps", type=int, default=15)
    parser.add_argument("--profile", action="store_true")
    args = parser.parse_args()
    try:
        result = chart_maker(args.reps)
        result["status"] = "ok"
    except Exception as error:  # reported in the table, with its traceback
        result = {"status": "failed", "error": f"{type(error).__name__}: {error}", "traceback": traceback.format_exc()}
    Path(args.out).write_text(json.dumps(result))


if __name__ == "__main__":
    main()
