"""An execution works from its form as it was at its click.

The click comes on the kernel's thread; the run may start later on the
queue's worker, after the actions clicked before it. From the click until its
run has ended the form is out of the user's hands: what the page sends for
its widgets meanwhile is refused, so the run, the step's record, the steps
view and the exported cell all describe the form of the click, whatever a
step or a plug-in reads. The user's typing is simulated as the page sends it
(``set_state`` through the widgets' test helpers), not as Python assignments,
which the system itself makes.

Runs are held with semaphores that the test releases, never with sleeps:
``hold`` (in the user's namespace) says that a run started and waits until
the test lets it go on.
"""

import html
import threading

import pandas as pd
import pytest
from ipywidgets import HTML
from ipywidgets.widgets.widget import _instances
from pandas.testing import assert_frame_equal

from morvantis import config
from morvantis.helper import busy_forms
from morvantis.helper.actions import run_in_order
from morvantis.helper.gui_outlets import WindowWithLoaderAndErrorModal
from morvantis.helper.utils import DF_NEW, DF_OLD
from morvantis.plugins import LoaderPlugin, Text, TransformationPlugin
from morvantis.transformation_plugins import multi_column_retype as mcr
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


def content_of(step):
    return step.outlet.content_of(step)


def shown_busy(content):
    return "morvantis-busy" in content._dom_classes


# --- the custom code step: typed over and executed again while its run waits -----------

FIRST = HOLD + "df = df.assign(a=1)"
FAILING = "raise ValueError('boom')"


def test_code_typed_after_the_click_is_not_run_and_a_second_click_runs_the_same(session, gate, original):
    keeper = session
    step = open_form(keeper, us.UserSnippet)
    step.input_.test_type(FIRST)
    step.execute_button.test_click()
    content = content_of(step)
    gate.wait_until_held()  # the first runs on the worker ...
    assert shown_busy(content)
    step.input_.test_type(FAILING)  # ... while the user types over the busy form
    step.execute_button.test_click()  # and clicks again
    assert step.input_.value == FIRST
    gate.let_go()
    gate.wait_until_held()  # the second runs the same code, as an edit of the step
    gate.let_go()
    wait_until_idle(keeper)

    assert_frame_equal(keeper.get_current_df(), original.assign(a=1))
    assert_step_describes_the_data(keeper, step, original, FIRST, snippet_description(FIRST))
    assert error_texts(keeper.wrangler.side_window_outlet) == []
    assert not shown_busy(content)
    step.input_.test_type(FAILING)  # the form is the user's again
    assert step.input_.value == FAILING


def test_a_failed_execution_leaves_the_step_as_the_run_before_made_it(session, gate, original):
    keeper = session
    step = open_form(keeper, us.UserSnippet)
    first = "(hold(), df.assign(a=1))[1] if 'hold' in globals() else df.assign(a=1)"
    step.input_.test_type(first)  # an expression: its record binds it
    step.execute_button.test_click()
    gate.wait_until_held()
    gate.let_go()
    wait_until_idle(keeper)
    step.input_.test_type(HOLD + "raise ValueError('boom')")  # statements that fail
    step.execute_button.test_click()
    gate.wait_until_held()  # the failing one runs now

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


# --- any transformation: settings typed after the click, while the run waits its turn ----


# The name of the result is not in these forms: it is set as the system sets it.


def lowercase_at_click(step):
    step.columns_input.test_pick("name")
    step.new_column_name_suffix_input.test_type("_low")
    step.new_df_name_input.value = "lowered"


def lowercase_after_click(step):
    step.columns_input.test_remove("name")
    step.new_column_name_suffix_input.test_type("_changed")


def formula_at_click(step):
    step.new_column_input.test_type("total")
    step.formula_input.test_type("n * 2")
    step.new_df_name_input.value = "with_total"


def formula_after_click(step):
    step.new_column_input.test_type("other")
    step.formula_input.test_type("n * 100")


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
    after_click(step)  # the user goes on typing while the execution waits
    gate.let_go()
    wait_until_idle(keeper)

    assert error_texts(keeper.wrangler.side_window_outlet) == []
    assert keeper.transformations == [step] and keeper.get_current_df_name() == name
    assert_frame_equal(keeper.get_current_df(), expected(original))
    assert step.result["description"] == description and steps_view_texts(keeper) == [description]
    assert keeper.symbols[name] is keeper.get_current_df()
    assert_export_matches(keeper, original)


# --- a plug-in that computes its result and its insight from its own widget ---------------


class AddValue(TransformationPlugin):
    """A plug-in whose result, insight and record all read its own input."""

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
        return f"{DF_NEW} = {DF_OLD}.assign(v={self.value_input.value})"

    def get_result_df(self):
        return self.get_df().assign(v=int(self.value_input.value))

    def get_transformation_insight(self):
        return HTML(f"added {self.value_input.value}")


@pytest.mark.parametrize("clicked_again", [False, True], ids=["one-click", "clicked-again-after-typing"])
def test_a_plugins_data_record_steps_view_and_export_come_from_the_form_of_the_click(
    session, gate, original, clicked_again
):
    keeper = session
    step = AddValue(frame_keeper=keeper)
    keeper.wrangler.display_transformation(step)
    run_in_order(keeper, gate.hold)  # an action clicked before, still running
    gate.wait_until_held()
    step.value_input.test_type("7")
    step.execute_button.test_click()
    step.value_input.test_type("8")  # typed before the run starts
    if clicked_again:
        step.execute_button.test_click()
    assert step.value_input.value == "7" and "v=7" in step.code_preview_outlet.value
    gate.let_go()
    wait_until_idle(keeper)

    assert keeper.get_current_df()["v"].tolist() == [7, 7, 7]
    assert_step_describes_the_data(keeper, step, original, f"{DF_NEW} = {DF_OLD}.assign(v=7)", "<b>Add</b> 7")
    (insight,) = step._mvx_transformation_insight_outlet.children
    assert insight.value == "added 7"
    assert error_texts(keeper.wrangler.side_window_outlet) == []


# --- a form that is incomplete at its click ----------------------------------------------


def formula_without_name(step):
    step.formula_input.test_type("n * 2")


def formula_named_late(step):
    step.new_column_input.test_type("late")
    step.formula_input.test_type("n * 5")


def pick_text_column(step):
    step.column_input.test_pick("name")
    step.new_column_name_input.test_type("part")


def pick_retype_column(step):
    step.columns_input.test_pick("n")


@pytest.mark.parametrize(
    "form_class, at_click, after_click, shown",
    [
        (fco.FormulaColumnOp, formula_without_name, formula_named_late, "The name for the new column is empty"),
        (tco.ExtractText, lambda step: None, pick_text_column, "Please select a column"),
        (mcr.MultiColumnRetype, lambda step: None, pick_retype_column, "No column chosen"),
    ],
    ids=["formula-without-name", "text-extraction-without-column", "bulk-change-without-column"],
)
def test_an_incomplete_form_shows_its_error_at_its_turn_and_adds_no_step(
    session, gate, original, form_class, at_click, after_click, shown
):
    keeper = session
    run_in_order(keeper, gate.hold)  # an action clicked before, still running
    gate.wait_until_held()
    step = open_form(keeper, form_class)
    at_click(step)
    steps_view, code = keeper.wrangler.steps_outlet.children, keeper.get_transformations_code()
    step.execute_button.test_click()
    after_click(step)  # what would complete the form comes after the click
    gate.let_go()
    wait_until_idle(keeper)

    texts = error_texts(keeper.wrangler.side_window_outlet)
    assert len(texts) == 1 and shown in texts[0]
    assert keeper.transformations == [] and step.result is None
    assert_frame_equal(keeper.get_current_df(), original)
    assert keeper.wrangler.steps_outlet.children == steps_view and keeper.get_transformations_code() == code


# --- the form is busy from its click until its run has ended, however it ends -----------


@pytest.mark.parametrize("ending", ["runs", "fails", "interface-closed"])
def test_the_form_is_busy_until_its_run_has_ended(background, gate, original, ending):
    symbols = {"df": original.copy(), "hold": gate.hold}
    root = create_dataframe_ui(symbols["df"], symbols, df_name="df")
    keeper = root.frame_keeper
    try:
        run_in_order(keeper, gate.hold)  # an action clicked before, still running
        gate.wait_until_held()
        step = open_form(keeper, us.UserSnippet)
        step.input_.test_type("df.assign(a=1)" if ending != "fails" else "raise ValueError('boom')")
        step.execute_button.test_click()
        content = content_of(step)
        assert shown_busy(content) and busy_forms.is_busy(step)
        if ending == "interface-closed":
            root.close()  # drops the execution that waits
        gate.let_go()
        wait_until_idle(keeper)

        assert not shown_busy(content) and not busy_forms.is_busy(step)
        step.input_.test_type("df.assign(b=2)")  # the page's changes are taken again
        assert step.input_.value == "df.assign(b=2)"
        assert len(keeper.transformations) == (1 if ending == "runs" else 0)
    finally:
        gate.proceed.release(10)
        wait_until_idle(keeper)
        root.close()


def test_a_busy_form_shown_again_is_busy_in_its_new_content(session, gate):
    keeper = session
    step = AddValue(frame_keeper=keeper)
    keeper.wrangler.display_transformation(step)
    run_in_order(keeper, gate.hold)
    gate.wait_until_held()
    step.value_input.test_type("7")
    step.execute_button.test_click()
    keeper.wrangler.open_transformation(us.UserSnippet)  # the user opens another form ...
    keeper.wrangler.display_transformation(step)  # ... and this one again
    content = content_of(step)
    assert shown_busy(content)
    step.value_input.test_type("8")
    assert step.value_input.value == "7"
    gate.let_go()
    wait_until_idle(keeper)
    assert not shown_busy(content) and keeper.get_current_df()["v"].tolist() == [7, 7, 7]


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
    window = WindowWithLoaderAndErrorModal()
    loader = NumbersLoader(symbols=symbols, parent_outlet=window)
    loader.render_in(window)
    run_in_order(loader, gate.hold)  # a load clicked before, still running
    gate.wait_until_held()
    loader.size_input.test_type("3")
    loader.new_df_name_input.test_type("three")
    loader.execute_button.test_click()
    loader.size_input.test_type("5")
    loader.new_df_name_input.test_type("five")
    gate.let_go()
    wait_until_idle(loader)
    assert "five" not in symbols
    assert symbols["three"]["n"].tolist() == [0, 1, 2]
    assert loader.frame_keeper.get_current_df_name() == "three"
    assert (loader.size_input.value, loader.new_df_name_input.value) == ("3", "three")
    assert not busy_forms.is_busy(loader)
