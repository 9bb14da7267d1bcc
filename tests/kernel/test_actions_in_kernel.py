"""Clicks that reach a real kernel one message after another while steps still
run in the background are carried out in click order: the frame, the user's
variable, the exported code and the history agree afterwards."""

import json
import random

import pytest

from tests.kernel.test_display_in_kernel import kernel_manager, kernel_specs, run_notebook, stream_text  # noqa: F401

SETUP = """\
import json, time
import pandas as pd
from morvantis.helper.actions import queue_of
from morvantis.transformations.user_snippet import UserSnippet
from morvantis.wrangler import create_dataframe_ui

df = pd.DataFrame({"t": ["Ab", "cD"] * 50_000})
initial = df.copy()
root = create_dataframe_ui(df, get_ipython().user_ns, df_name="df")
keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler

def step(number):
    form = UserSnippet(frame_keeper=keeper)
    form.input_.value = f"(__import__('time').sleep(0.15), df.assign(s{number}={number}))[1]"
    form.execute()

def click(button):
    if button.disabled:  # a disabled button takes no click
        print("skipped")
    else:
        button.click()
"""

REPORT = """\
deadline = time.monotonic() + 60
while queue_of(keeper).is_busy() and time.monotonic() < deadline:
    time.sleep(0.02)
namespace = {"pd": pd, "df": initial.copy()}
exec(keeper.get_transformations_code(), namespace)
name = keeper.get_current_df_name()
current = keeper.get_current_df()
print(json.dumps({
    "columns": list(current.columns),
    "code_gives": list(namespace[name].columns),
    "code_equal": namespace[name].equals(current),
    "variable_is_current": get_ipython().user_ns[name] is current,
    "steps": len(keeper.transformations),
    "undone": len(keeper.redo_transformations),
}))
"""


@pytest.mark.parametrize("seed", [3, 11])
def test_fast_clicks_in_a_kernel_run_in_click_order(kernel_manager, seed):  # noqa: F811
    rng = random.Random(seed)
    cells, expected = [], []
    for number in range(8):
        kind = rng.choice(["step", "step", "undo", "redo"])
        cells.append(f"step({number})" if kind == "step" else f"click(wrangler.{kind}_button)")
        expected.append((kind, number))
    nb = run_notebook(kernel_manager, [SETUP, *cells, REPORT])
    for cell in nb.cells:
        assert stream_text(cell, "stderr") == ""
    # What the clicks mean in click order; a click on a disabled button is none.
    applied, undone = [], []
    for (kind, number), cell in zip(expected, nb.cells[1:-1]):
        if stream_text(cell) == "skipped\n":
            continue
        if kind == "step":
            applied.append(number)
            undone.clear()
        elif kind == "undo" and applied:
            undone.append(applied.pop())
        elif kind == "redo" and undone:
            applied.append(undone.pop())
    facts = json.loads(stream_text(nb.cells[-1]))
    assert facts["columns"] == ["t", *(f"s{number}" for number in applied)]
    assert facts["code_gives"] == facts["columns"] and facts["code_equal"]
    assert facts["variable_is_current"]
    assert (facts["steps"], facts["undone"]) == (len(applied), len(undone))
