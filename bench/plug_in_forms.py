"""A plug-in's Execute clicked twice (the step, then the step again as an
edit, each until it has run on the action queue) and the close of its
interface, with about 50 million items in the notebook's lists (five
variables, each a list of 9,999 lists of 1,000 numbers), against the same
with an empty namespace: what a plug-in's form owns is told without reading
the notebook's variables.

    python bench/plug_in_forms.py [--reps N] [--out FILE]

Prints the medians and their ratio; with --out also writes them as JSON for
bench/run.py.
"""

import gc
import statistics
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(1, str(HERE.parent))  # the checkout's package

import ipywidgets  # noqa: E402
import pandas as pd  # noqa: E402

import standalone  # noqa: E402

VARIABLES, LISTS, ITEMS = 5, 9_999, 1_000


def measure(rows, reps):
    from morvantis import _environment
    from morvantis.helper.actions import queue_of
    from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin
    from morvantis.wrangler import create_dataframe_ui

    _environment.DEACTIVATE_ASYNC_CALLS = False  # as in a kernel: the step runs on the action queue

    def until_idle(keeper):
        while queue_of(keeper).is_busy():
            time.sleep(0.0005)

    class AddsAValue(TransformationPlugin):
        """A plug-in that keeps its inputs in a dict and shows the notebook's slider."""

        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.slider = self.frame_keeper.symbols["slider"]
            self.inputs = {"add": ipywidgets.IntText(value=1), "note": ipywidgets.Text()}

        def render(self):
            self.set_title("Add a value")
            self.set_content(self.slider, self.inputs["add"], self.execute_button)

        def get_description(self):
            return "Add a value"

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.assign(n={self.slider.value + self.inputs['add'].value})"

    df = pd.DataFrame({"a": range(1_000)})
    slider = ipywidgets.IntSlider(value=2)
    data = {f"data{n}": [[float(i)] * ITEMS for i in range(LISTS)] for n in range(VARIABLES)}
    times = {"execute": [], "close": [], "execute, empty": [], "close, empty": []}

    def once(namespace, suffix):
        root = create_dataframe_ui(df, namespace, df_name="df")
        wrangler = root.frame_keeper.wrangler
        wrangler.open_transformation(AddsAValue)
        form = wrangler.side_window_outlet.displayed_views()[-1]
        gc.collect()
        start = time.perf_counter()
        for _ in range(2):  # the step, then the same step again (an edit: its insight is replaced)
            form.execute()
            until_idle(root.frame_keeper)
        times["execute" + suffix].append(time.perf_counter() - start)
        assert root.frame_keeper.get_current_df()["n"].iloc[0] == 3
        gc.collect()
        start = time.perf_counter()
        root.close()
        until_idle(root.frame_keeper)
        times["close" + suffix].append(time.perf_counter() - start)
        assert slider.comm is not None and form.inputs["note"].comm is None

    full = {"df": df, "slider": slider, **data}
    empty = {"df": df, "slider": slider}
    once(full, ""), once(empty, ", empty")  # warm-up
    for values in times.values():
        values.clear()
    for rep in range(reps):
        for namespace, suffix in ((full, ""), (empty, ", empty"))[:: 1 if rep % 2 == 0 else -1]:
            once(namespace, suffix)
    result = standalone.summary(times["execute"], times["execute, empty"])
    closing = standalone.summary(times["close"], times["close, empty"])
    result["more"] = [{
        "label": "the close of its interface, the same namespaces", **closing, "target": "reported"}]
    return result


def main():
    return standalone.run(__doc__.splitlines()[0], {"plug_in_forms": measure}, 7, lambda result, args: (
        f"a plug-in's Execute (twice) and close, {VARIABLES * LISTS * ITEMS:,} items in the notebook's lists, medians of "
        f"{args.reps} runs:", "<= 1.5",
        [("Execute:", result["value"]), ("Execute, empty namespace:", result["baseline"]),
         ("close:", result["more"][0]["value"]), ("close, empty namespace:", result["more"][0]["baseline"])]))


if __name__ == "__main__":
    sys.exit(main())
