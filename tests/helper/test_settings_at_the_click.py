"""An execution works from its form's settings as they were at its click.

The click comes on the kernel's thread; the run may start later on the
queue's worker, after the actions clicked before it, while the user already
edits the same form again. Whatever the form holds by then, the run, the
step's record, the steps view and the exported cell describe the settings of
the click, and the form stays live for the user meanwhile.

Runs are held with semaphores that the test releases, never with sleeps:
``hold`` (in the user's namespace) says that a run started and waits until
the test lets it go on.
"""

import html
import threading

import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances
from pandas.testing import assert_frame_equal

from morvantis import config
from morvantis.helper.actions import run_in_order
from morvantis.helper.utils import DF_NEW, DF_OLD
from morvantis.plugins import LoaderPlugin, Text, TransformationPlugin
from morvantis.transformation_plugins import text_column_ops as tco
from morvantis.transformations import formula_column_op as fco
from morvantis.transformations import user_snippet as us
from morvantis.wrangler import create_dataframe_ui
from tests.support import assert_export_matches, wait_until_idle

WAIT = 30  # seconds; generous for a busy machine

# Code that waits for the test inside the kernel; replayed from the exported
# cell, where no `hold` exists, it just runs on.
HOLD = 'if "hold" in globals(): hold()\n'


class Gate:
    """Each held run releases `started` and waits for one `proceed`."""

    def __init__(self):
        self.started = threading.Semaphore(0)
        self.proceed = threading.Semaphore(0)

    def hold(self):
        self.started.release()
        assert self.proceed.acquire(timeout=WAIT), "the test never let the run go on"

    def wait_until_held(self):
        assert self.started.acquire(timeout=WAIT), "the run did not start"

    def let_go(self):
        self.proceed.release()


@pytest.fixture
def gate():
    gate = Gate()
    yield gate
    gate.proceed.release(10)  # a failed test leaves no run waiting


@pytest.fixture
def original():
    return pd.DataFrame({"n": [1, 2, 3], "name": ["Ann", "Bob", "Cy"]})


@pytest.fixture
def session(background, gate, original):
    """The main tab of a DataFrame `df`; closed at the end, with nothing of it left open."""
    config.set_option("global.undo_levels", 100)
    before = set(_instances)
    symbols = {"df": original.copy(), "hold": gate.hold}
    root = create_dataframe_ui(symbols["df"], symbols, df_name="df")
    yield root.frame_keeper
    gate.proceed.release(10)
    wait_until_idle(root.frame_keeper)
    root.close()
    assert [key for key in set(_instances) - before if key in _instances] == []


def open_form(keeper, transformation_class):
    """Open a form through the main tab's picker path, as a user does."""
    wrangler = keeper.wrangler
    wrangler.open_transformation(transformation_class)
    return wrangler.side_window_outlet.displayed_views()[-1]


def steps_view_texts(keeper):
    (steps,) = keeper.wrangler.steps_outlet.children
    return [child.value for child in steps.children if hasattr(child, "value")]


def error_texts(window):
    if window.error_outlet.layout.display == "none":
        return []
    return [child.value for child in window.error_outlet.children if hasattr(child, "value")]


def snippet_description(code):
    return f"<b>Python code:</b> <code>{html.escape(code)}</code>"


def assert_step_describes_the_data(keeper, step, original, code, description):
    """The record, the steps view, the notebook's variable and the exported
    cell (replayed on the original frame alone) all agree with the data."""
    assert keeper.transformations == [step]
    assert step.result["code"] == code and step.result["description"] == description
    assert steps_view_texts(keeper) == [description]
    assert keeper.symbols["df"] is keeper.get_current_df()
    assert_export_matches(keeper, original)


# --- the custom code step: the same form edited and executed again while it runs -----------

FIRST = HOLD + "df = df.assign(a=1)"
FAILING = "raise ValueError('boom')"
THIRD = "df.assign(c=3)"


@pytest.mark.parametrize(
    "later_codes, expected, code, shown_code",
    [
        ([FAILING], lambda df: df.assign(a=1), FIRST, FIRST),
        ([FAILING, THIRD], lambda df: df.assign(c=3), f"{DF_OLD} = {THIRD}", THIRD),
    ],
    ids=["then-failing", "then-failing-then-third"],
)
def test_each_execution_of_the_custom_code_form_runs_the_code_of_its_click(
    session, gate, original, later_codes, expected, code, shown_code
):
    keeper = session
    step = open_form(keeper, us.UserSnippet)
    step.input_.value = FIRST
    step.execute_button.test_click()
    gate.wait_until_held()  # the first runs on the worker ...
    for later in later_codes:  # ... while the user types and executes again
        step.input_.value = later
        step.execute_button.test_click()
    gate.let_go()
    wait_until_idle(keeper)

    assert_frame_equal(keeper.get_current_df(), expected(original))
    assert_step_describes_the_data(keeper, step, original, code, snippet_description(shown_code))
    # The failing execution was not dropped: its error shows in the form's window.
    texts = error_texts(keeper.wrangler.side_window_outlet)
    assert len(texts) == 1 and "ValueError" in texts[0] and "boom" in texts[0]


def test_a_failed_execution_leaves_the_step_as_the_run_before_made_it(session, gate, original):
    keeper = session
    step = open_form(keeper, us.UserSnippet)
    first = "(hold(), df.assign(a=1))[1] if 'hold' in globals() else df.assign(a=1)"
    step.input_.value = first  # an expression: its record binds it
    step.execute_button.test_click()
    gate.wait_until_held()
    step.input_.value = HOLD + "raise ValueError('boom')"  # statements that fail
    step.execute_button.test_click()
    gate.let_go()
    gate.wait_until_held()  # the first has ended; the failing one runs now

    record = step.result
    code = keeper.get_transformations_code()
    assert record["code"] == f"{DF_OLD} = {first}"
    assert_frame_equal(keeper.get_current_df(), original.assign(a=1))
    assert_export_matches(keeper, original)
    steps_before = steps_view_texts(keeper)
    assert steps_before == [snippet_description(first)]

    gate.let_go()
    wait_until_idle(keeper)
    assert step.result is record and record["code"] == f"{DF_OLD} = {first}"
    assert keeper.get_transformations_code() == code and steps_view_texts(keeper) == steps_before
    assert_frame_equal(keeper.get_current_df(), original.assign(a=1))
    assert_export_matches(keeper, original)
    assert "boom" in error_texts(keeper.wrangler.side_window_outlet)[0]


# --- any transformation: settings changed after the click, while the run waits its turn ----


def lowercase_at_click(step):
    step.test_set_to_lowercase_input(["name"], "_low")
    step.new_df_name_input.value = "lowered"


def lowercase_after_click(step):
    step.test_set_to_lowercase_input(["name"], "_changed")
    step.new_df_name_input.value = "later"


def formula_at_click(step):
    step.new_column_input.value, step.formula_input.value = "total", "n * 2"
    step.new_df_name_input.value = "with_total"


def formula_after_click(step):
    step.new_column_input.value, step.formula_input.value = "other", "n * 100"
    step.new_df_name_input.value = "later"


@pytest.mark.parametrize(
    "form_class, at_click, after_click, name, expected",
    [
        (tco.ToLowercase, lowercase_at_click, lowercase_after_click, "lowered",
         lambda df: df.assign(name_low=df["name"].str.lower())),
        (fco.FormulaColumnOp, formula_at_click, formula_after_click, "with_total",
         lambda df: df.assign(total=df["n"] * 2)),
    ],
    ids=["text-operation", "formula"],
)
def test_a_queued_execution_runs_the_settings_of_its_click(
    session, gate, original, form_class, at_click, after_click, name, expected
):
    keeper = session
    run_in_order(keeper, gate.hold)  # an action clicked before, still running
    gate.wait_until_held()
    step = open_form(keeper, form_class)
    at_click(step)
    description = step.get_description()
    step.execute_button.test_click()
    after_click(step)  # the user goes on editing while the execution waits
    gate.let_go()
    wait_until_idle(keeper)

    assert error_texts(keeper.wrangler.side_window_outlet) == []
    assert keeper.transformations == [step] and keeper.get_current_df_name() == name
    assert_frame_equal(keeper.get_current_df(), expected(original))
    assert step.result["description"] == description and steps_view_texts(keeper) == [description]
    assert keeper.symbols[name] is keeper.get_current_df()
    assert_export_matches(keeper, original)


class AddValue(TransformationPlugin):
    """A plug-in whose run waits inside its own code."""

    name = None

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.value_input = Text(value="1", description="Value", on_change=self._maybe_update_code_preview)

    def render(self):
        self.set_title("Add a value")
        self.set_content(self.value_input, self.code_preview_group)

    def get_description(self):
        return f"<b>Add</b> {self.value_input.value}"

    def get_code(self):
        return f"{HOLD}{DF_NEW} = {DF_OLD}.assign(v={self.value_input.value})"


def test_the_form_stays_live_while_its_run_works_from_the_click(session, gate, original):
    keeper = session
    step = AddValue(frame_keeper=keeper)
    keeper.wrangler.display_transformation(step)
    step.value_input.value = "7"
    step.execute_button.test_click()
    gate.wait_until_held()  # the run executes the code of the click ...
    step.value_input.value = "8"  # ... while the user edits the form
    assert "v=8" in step.code_preview_outlet.value  # the preview shows what the form holds now
    gate.let_go()
    wait_until_idle(keeper)

    assert keeper.get_current_df()["v"].tolist() == [7, 7, 7]
    assert step.result["description"] == "<b>Add</b> 7" and "v=7" in step.result["code"]
    assert_export_matches(keeper, original)
    assert "v=8" in step.code_preview_outlet.value


# --- loaders share execute ----------------------------------------------------------------


class NumbersLoader(LoaderPlugin):
    name = None
    new_df_name_placeholder = "numbers"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.size_input = Text(value="2")

    def render(self):
        self.set_content(self.size_input, self.new_df_name_group, self.execute_button)

    def get_code(self):
        return f'{DF_NEW} = pd.DataFrame({{"n": range({self.size_input.value})}})'


def test_a_loader_loads_what_was_chosen_at_its_click(background, gate):
    symbols = {"pd": pd}
    loader = NumbersLoader(symbols=symbols)
    run_in_order(loader, gate.hold)  # a load clicked before, still running
    gate.wait_until_held()
    loader.size_input.value, loader.new_df_name_input.value = "3", "three"
    loader.execute_button.test_click()
    loader.size_input.value, loader.new_df_name_input.value = "5", "five"
    gate.let_go()
    wait_until_idle(loader)
    assert "five" not in symbols
    assert symbols["three"]["n"].tolist() == [0, 1, 2]
    assert loader.frame_keeper.get_current_df_name() == "three"
