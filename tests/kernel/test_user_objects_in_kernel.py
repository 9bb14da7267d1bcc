"""In a real kernel, closing a view closes only what the package made for it:
the user's slider, the interface held in a variable and one kept by the
output history stay open and working when a Pivot table tab closes."""

import json

from tests.kernel.test_display_in_kernel import kernel_manager, kernel_specs, run_notebook, stream_text  # noqa: F401

SETUP = """\
import json, threading, time
import ipywidgets
import pandas as pd
from morvantis.helper.actions import queue_of
from morvantis.widgets._ownership import tree_widgets
from morvantis.wrangler import create_dataframe_ui

def settled(*interfaces):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and (
        any(queue_of(ui.frame_keeper).is_busy() for ui in interfaces)
        or any(t.name == "morvantis-background" for t in threading.enumerate())
    ):
        time.sleep(0.02)

df = pd.DataFrame({"a": [1, 2, 3, 4], "t": list("xyxy")})
other = pd.DataFrame({"b": [1.5, 2.5]})
slider = ipywidgets.IntSlider(value=3)
ui = create_dataframe_ui(df, get_ipython().user_ns, df_name="df")
"""

# The last value of a cell: the output history keeps it (Out, _).
SHOWN = "create_dataframe_ui(other, get_ipython().user_ns, df_name='other')"

OPEN_PIVOT = """\
shown = _
wrangler = ui.frame_keeper.wrangler
wrangler.open_tab_view("morvantis.views.crosstab_panel", "CrosstabPanel")
pivot = ui.tab_windows[-1]
settled(ui, shown)
pivot_widgets = tree_widgets(pivot)
counts_before = [len(tree_widgets(ui)) - len(pivot_widgets), len(tree_widgets(shown))]
print(type(pivot.view).__name__)
"""

CLOSE_PIVOT = "pivot.tab.test_close()"

REPORT = """\
settled(ui, shown)
from morvantis.transformations.user_snippet import UserSnippet
wrangler.open_transformation(UserSnippet)
forms = wrangler.side_window_outlet.displayed_views()
print(json.dumps({
    "slider_open": slider.comm is not None,
    "pivot_closed": all(w.comm is None for w in pivot_widgets),
    "ui_closed_widgets": sum(w.comm is None for w in tree_widgets(ui)),
    "shown_closed_widgets": sum(w.comm is None for w in tree_widgets(shown)),
    "counts_before": counts_before,
    "counts_after": [len(tree_widgets(ui)), len(tree_widgets(shown))],
    "form_opens": bool(forms) and forms[-1].input_.comm is not None,
}))
"""


def test_closing_a_pivot_table_tab_in_a_kernel_leaves_the_users_objects_open(kernel_manager):  # noqa: F811
    nb = run_notebook(kernel_manager, [SETUP, SHOWN, OPEN_PIVOT, CLOSE_PIVOT, REPORT])
    for cell in nb.cells:
        assert stream_text(cell, "stderr") == ""
    assert stream_text(nb.cells[2]).strip() == "CrosstabPanel"
    facts = json.loads(stream_text(nb.cells[-1]))
    states = ["slider_open", "pivot_closed", "form_opens", "ui_closed_widgets", "shown_closed_widgets"]
    assert {name: facts[name] for name in states} == {
        "slider_open": True,
        "pivot_closed": True,
        "form_opens": True,
        "ui_closed_widgets": 0,
        "shown_closed_widgets": 0,
    }
    # Both interfaces still hold every widget they held beside the Pivot
    # table (the first one also the form just opened).
    assert facts["counts_after"][1] == facts["counts_before"][1]
    assert facts["counts_after"][0] > facts["counts_before"][0]
