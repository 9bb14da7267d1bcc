"""A plug-in's Execute clicked twice (the step, then the step again as an
edit, each until it has run on the action queue) and the close of its
interface, with about 50 million items in the notebook's lists (five
variables, each a list of 9,999 lists of 1,000 numbers), against the same
with an empty namespace: what a plug-in's form owns is told without reading
the notebook's variables.

    python bench/plug_in_forms.py plug_in_forms [--reps N] [--out FILE]

``plug_in_methods`` instead measures what the form's bookkeeping costs the
plug-in's own methods: its ``get_result_df`` mapping a million-row column
through a method of the plug-in against a plain object's method.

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


MAPPED_ROWS = 1_000_000
CALLS = 100_000


def methods(rows, reps):
    """A plug-in's ``get_result_df`` (run as the package runs it at Execute)
    that maps a million-row column through a method of the plug-in, against
    the same through a plain object's method; and a one-line method called
    from the notebook, on the plug-in's form and on a plain object."""
    from morvantis import _environment
    from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin
    from morvantis.widgets._ownership import making_for
    from morvantis.wrangler import create_dataframe_ui

    _environment.DEACTIVATE_ASYNC_CALLS = True

    class Plain:
        def scale(self, value):
            return value * 2

    class Scales(TransformationPlugin):
        through_own = True

        def __init__(self, **kwargs):
            super().__init__(**kwargs)
            self.plain = Plain()

        def scale(self, value):
            return value * 2

        def render(self):
            self.set_title("Scale")
            self.set_content()

        def get_description(self):
            return "Scale"

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}"

        def get_result_df(self):
            df = self.get_df()
            source = self if self.through_own else self.plain
            return df.assign(b=df["a"].map(source.scale))

    df = pd.DataFrame({"a": range(MAPPED_ROWS)})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wrangler = root.frame_keeper.wrangler
    wrangler.open_transformation(Scales)
    form = wrangler.side_window_outlet.displayed_views()[-1]
    plain = form.plain

    def result_through(own):
        def run():
            form.through_own = own
            with making_for(form):  # as at Execute
                return form.get_result_df()
        return lambda: standalone.timed(run)

    result = standalone.interleaved(result_through(True), result_through(False), reps)

    def calls_on(obj):
        def run():
            scale = obj.scale
            start = time.perf_counter()
            for value in range(CALLS):
                scale(value)
            return (time.perf_counter() - start) / CALLS
        return run

    calls = standalone.interleaved(calls_on(form), calls_on(plain), reps)
    result["more"] = [{"label": "a one-line method called from the notebook: on a plug-in's form vs on a plain "
                                "object", **calls, "target": "reported"}]
    root.close()
    return result


def lines(result, args):
    if args.figure == "plug_in_methods":
        calls = result["more"][0]
        return (f"a plug-in's get_result_df mapping {MAPPED_ROWS:,} rows through its own method vs a plain "
                f"object's, medians of {args.reps} runs (a method call: {calls['value'] * 1e6:.2f} us on the form, "
                f"{calls['baseline'] * 1e6:.2f} us on a plain object):", "reported",
                [("through the plug-in's method:", result["value"]),
                 ("through a plain object's method:", result["baseline"])])
    return (f"a plug-in's Execute (twice) and close, {VARIABLES * LISTS * ITEMS:,} items in the notebook's lists, "
            f"medians of {args.reps} runs:", "<= 1.5",
            [("Execute:", result["value"]), ("Execute, empty namespace:", result["baseline"]),
             ("close:", result["more"][0]["value"]), ("close, empty namespace:", result["more"][0]["baseline"])])


def main():
    return standalone.run(__doc__.splitlines()[0], {"plug_in_forms": measure, "plug_in_methods": methods}, 7, lines)


if __name__ == "__main__":
    sys.exit(main())
