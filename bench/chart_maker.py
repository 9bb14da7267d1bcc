"""Time of a plot-creator figure update with twelve catalogue blocks against
running the same generated code directly, on the seeded 1,000,000-row frame
(so sampling is active).

    python bench/chart_maker.py [--reps N] [--rows N] [--out FILE]

One configuration change (the x column) is timed in synchronous mode (the
background call runs in place) until the generated code has made its figure
object: every block's validity check, its code, the assembly of the figure
code and the run of that code in the plot creator (the loading view and the
code shown before the run count too). A further row times the same updates
until the figure is shown: the widget updated and its state handed to its comm
(without a kernel the messages are made, not encoded). Both against exec of the
generated code in a namespace holding only the frame. Prints the medians and
their ratio; with --out also writes them as JSON for bench/run.py.
"""

import gc
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

from data import make_frame  # noqa: E402
import standalone  # noqa: E402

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


def measure(rows, reps):
    import plotly.graph_objects as go
    from morvantis import _environment
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.helper.gui_outlets import Window
    from morvantis.views import chart_maker_settings as cms
    from morvantis.views.plot_creator import PlotCreator

    _environment.DEACTIVATE_ASYNC_CALLS = True
    df = make_frame(rows)
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    creator = PlotCreator(frame_keeper=keeper)
    creator.render_in(Window())
    x, y = creator.configs
    y.singleselect.value = "price"
    _add_catalogue_blocks(creator)
    choices = ["id", "weight"]
    renderer = creator.result_renderer

    # The renderer runs the code through the module's exec_code; its start and
    # end split an update into what comes before the run, the run and the
    # widget update after it.
    runs = []
    exec_code = cms.exec_code

    def timed_exec_code(*args, **kwargs):
        start = time.perf_counter()
        figure = exec_code(*args, **kwargs)
        runs.append((start, time.perf_counter(), figure))
        return figure

    cms.exec_code = timed_exec_code
    parts = {"before the run": [], "run": [], "widget update": [], "shown": []}

    def core():
        x_column = choices[len(parts["run"]) % 2]
        runs.clear()
        gc.collect()
        start = time.perf_counter()
        x.singleselect.value = x_column
        end = time.perf_counter()
        (run_start, made, figure), = runs
        shown = renderer.result_outlet.children[0]
        assert isinstance(figure, go.Figure) and isinstance(shown, go.FigureWidget), shown
        assert shown.data[0].x is figure.data[0].x and f"x='{x_column}'" in renderer.final_code
        for name, seconds in (("before the run", run_start - start), ("run", made - run_start),
                              ("widget update", end - made), ("shown", end - start)):
            parts[name].append(seconds)
        return made - start

    def baseline():
        namespace = {"df": df}
        code = renderer.final_code
        gc.collect()
        start = time.perf_counter()
        exec(code, namespace)
        return time.perf_counter() - start

    result = standalone.interleaved(core, baseline, reps)
    parts = {name: times[1:] for name, times in parts.items()}  # without the warm-up
    shown = parts.pop("shown")
    result["detail"] = "medians by part of the update: " + ", ".join(
        f"{name} {statistics.median(times) * 1e3:.1f} ms" for name, times in parts.items())
    result["more"] = [{
        "label": "the same updates until the figure is shown (widget updated, its state sent) vs the same code",
        "value": statistics.median(shown), "value_spread": [min(shown), max(shown)],
        "baseline": result["baseline"], "baseline_spread": result["baseline_spread"],
        "unit": "s", "reps": reps, "target": "reported",
    }]
    return result


def main():
    return standalone.run(__doc__.splitlines()[0], {"chart_maker": measure}, 15, lambda result, args: (
        f"plot creator, 12 catalogue blocks, {args.rows:,} rows (sampled), medians of {args.reps} runs:", "<= 1.1",
        [("update until the figure is made:", result["value"]),
         ("the same, until the figure is shown:", result["more"][0]["value"]),
         ("the generated code alone:", result["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
