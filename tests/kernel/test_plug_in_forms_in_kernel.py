"""In a real kernel, a plug-in's form made by a cell (kept in a variable)
leaves ipywidgets' construction callback as it was once the cell has run,
also when a thread of the user's made it or its constructor raised, and the
form still closes what its constructor made."""

import json

from tests.kernel.test_display_in_kernel import kernel_manager, kernel_specs, run_notebook, stream_text  # noqa: F401

SETUP = """\
import concurrent.futures, json
import ipywidgets
import pandas as pd
import morvantis
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

before = ipywidgets.Widget._widget_construction_callback

class Kept(TransformationPlugin):
    def __init__(self, fail=False, **kwargs):
        super().__init__(**kwargs)
        self.note = ipywidgets.Text(value="made by the constructor")
        if fail:
            raise ValueError("the constructor fails")

    def render(self):
        self.set_title("Kept")
        self.set_content(self.note)

    def get_description(self):
        return "kept"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}"

df = pd.DataFrame({"a": [1, 2]})
"""

MADE = [
    "form = Kept(df=df)",
    "pooled = concurrent.futures.ThreadPoolExecutor(1).submit(Kept, df=df).result()",
    "try:\n    Kept(df=df, fail=True)\nexcept ValueError:\n    pass",
]

CHECK = "print(ipywidgets.Widget._widget_construction_callback is before)"

REPORT = """\
print(json.dumps({
    "made_for_the_form": [kept.note in kept.__dict__["_mvx_maker"].made() for kept in (form, pooled)],
    "callback_as_before": ipywidgets.Widget._widget_construction_callback is before,
}))
"""


def test_a_form_a_cell_makes_leaves_the_construction_callback_as_it_was_after_the_cell(kernel_manager):  # noqa: F811
    sources = [SETUP]
    for made in MADE:
        sources += [made, CHECK]
    nb = run_notebook(kernel_manager, [*sources, REPORT])
    for cell in nb.cells:
        assert stream_text(cell, "stderr") == ""
    assert [stream_text(cell).strip() for cell in nb.cells[2:-1:2]] == ["True"] * len(MADE)
    assert json.loads(stream_text(nb.cells[-1])) == {"made_for_the_form": [True, True], "callback_as_before": True}
