"""What the interface discards during a session is closed when it is
discarded, not at the interface's close: a step undone and then replaced by a
new step, a failing form replaced while its execution waited, a form shown
again by "Edit last step", the earlier content of a form shown again where it
is shown, the widgets a pivot table held before its reset."""

import threading

import ipywidgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from morvantis import config
from morvantis._ui_builder import show_kept_form
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin
from morvantis.transformations import user_snippet as us
from morvantis.widgets._ownership import tree_widgets
from morvantis.wrangler import create_dataframe_ui
from tests.support import opened_since, wait_for_analysis_builds, wait_until_idle

@pytest.fixture
def interface(background):
    config.set_option("global.undo_levels", 100)
    df = pd.DataFrame({"n": [1, 2, 3]})
    symbols = {"df": df, "proceed": threading.Event()}
    before = set(_instances)
    root = create_dataframe_ui(df, symbols, df_name="df")
    yield root, symbols
    symbols["proceed"].set()
    wait_until_idle(root.frame_keeper)
    root.close()
    assert [type(_instances[key]).__name__ for key in set(_instances) - before if key in _instances] == []


def run_step(wrangler, code, wait=True):
    wrangler.open_transformation(us.UserSnippet)
    form = wrangler.side_window_outlet.displayed_views()[-1]
    form.input_.value = code
    form.execute()
    if wait:
        wait_until_idle(wrangler.frame_keeper)
    return form


def open_forms(form):
    """Those of the form's own widgets that are still open."""
    own = (form.input_, form.execute_button, form.code_preview_outlet, form.new_df_name_input)
    return [widget for widget in own if widget.comm is not None]


def edit_last_step(wrangler):
    wrangler.steps_outlet.children[0].children[-1].click()
    wait_until_idle(wrangler.frame_keeper)


def test_undone_steps_replaced_by_new_ones_are_closed_at_once(interface):
    root, _symbols = interface
    wrangler = root.frame_keeper.wrangler
    run_step(wrangler, "df.assign(base=0)")
    counts, undone = [], []
    for cycle in range(30):
        run_step(wrangler, f"df.assign(c{cycle}={cycle})")
        undone.append(root.frame_keeper.transformations[-1])
        wrangler.undo_button.click()
        wait_until_idle(root.frame_keeper)
        counts.append(len(_instances))
    # Each cycle's undone step goes when the next cycle's step replaces it.
    assert counts[-1] == counts[1]
    assert [open_forms(step) for step in undone[:-1]] == [[]] * 29
    assert open_forms(undone[-1])  # can still be redone
    wrangler.redo_button.click()
    wait_until_idle(root.frame_keeper)
    assert list(root.frame_keeper.get_current_df().columns) == ["n", "base", "c29"]


def test_a_failing_form_replaced_while_it_waited_closes_when_its_error_is_closed(interface):
    root, symbols = interface
    wrangler, side = root.frame_keeper.wrangler, root.frame_keeper.wrangler.side_window_outlet
    run_step(wrangler, "(proceed.wait(60), df.assign(slow=1))[1]", wait=False)
    failing = run_step(wrangler, "raise ValueError('boom')", wait=False)
    replacing = run_step(wrangler, "df", wait=False)
    wrangler.open_transformation(us.UserSnippet)  # the user moves on while the steps wait
    assert open_forms(failing)
    symbols["proceed"].set()
    wait_until_idle(root.frame_keeper)
    assert "boom" in side.error_outlet.children[0].value
    assert open_forms(failing) == []  # its error tells what happened; nothing holds the form
    assert open_forms(replacing) != []  # it stands in the history
    side.error_outlet.children[1].click()  # closes the error
    assert list(root.frame_keeper.get_current_df().columns) == ["n", "slow"]


def test_edit_last_step_on_a_form_already_shown_shows_it_once(interface):
    root, _symbols = interface
    wrangler, side = root.frame_keeper.wrangler, root.frame_keeper.wrangler.side_window_outlet
    step = run_step(wrangler, "df.assign(x=1)")
    edit_last_step(wrangler)
    step.input_.value = "raise ValueError('no')"
    step.execute()  # fails: the form stays shown with its error
    wait_until_idle(root.frame_keeper)
    counts = []
    for _ in range(3):
        edit_last_step(wrangler)
        counts.append(len(_instances))
        assert side.displayed_views() == [step]
    assert counts[1:] == counts[:-1]
    assert list(root.frame_keeper.get_current_df().columns) == ["n", "x"]


# --- a pivot table reset after a step changed the columns -----------------------------------

RESETS = 4
NAMES = ["Lee, Ann", "Ivo, Bo"]


def split_the_names(wrangler, column):
    """Split the text column ``column`` through its form, the step running in the background."""
    wrangler.transformation_picker.test_pick("Split text column")
    form = wrangler.side_window_outlet.displayed_views()[-1]
    form.test_set_split_string_input(column, ", ")
    form.execute_button.click()


def drop_the_names(wrangler, column):
    run_step(wrangler, f"df.drop(columns=[{column!r}])", wait=False)


def click(button):
    """Click ``button`` as the page does, except that an error of a handler
    reaches the test (a click of the page only prints it)."""
    for handler in button._click_handlers.callbacks:
        handler(button)


@pytest.mark.parametrize(
    ("rows", "show_code", "step", "reset_in"),
    [
        # The view asks for rows: its loading text and its code panel are not shown.
        ([], False, split_the_names, "top_notification_outlet"),
        (["name0"], False, split_the_names, "top_notification_outlet"),  # a table; the code output is not shown
        (["name0"], True, split_the_names, "top_notification_outlet"),
        (["name0"], True, drop_the_names, "pivot_outlet"),  # the evaluation failed: its error output resets
    ],
    ids=["no rows", "a table", "a table and its code", "a failed evaluation"],
)
def test_a_pivot_table_reset_after_a_step_closes_what_it_held_before(
    background, monkeypatch, rows, show_code, step, reset_in
):
    """The user resets the view after each of four steps that change the
    columns: the first time from the case's state, then from what a reset
    leaves (no rows: the result area shows its note above the spacer)."""
    from morvantis.views import crosstab_panel
    from morvantis.wrangler import TAB_VIEWS

    monkeypatch.setattr(crosstab_panel, "SHOW_CODE", show_code)
    df = pd.DataFrame({**{f"name{number}": NAMES for number in range(RESETS)}, "n": [1, 2]})
    threads, before = set(threading.enumerate()), set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wrangler = root.frame_keeper.wrangler
    wrangler.open_tab_view(*TAB_VIEWS[0][1:])
    window = root.tab_windows[-1]
    pivot = window.view
    if rows:
        pivot.test_set_rows(rows)
    wait_for_analysis_builds(threads)
    opened_by_steps, counts = 0, []
    for number in range(RESETS):
        ahead = len(_instances)
        step(wrangler, f"name{number}")
        wait_until_idle(root.frame_keeper)
        wait_for_analysis_builds(threads)
        opened_by_steps += len(_instances) - ahead  # the steps and their history entries stay
        root.activate_tab(window)  # the user goes back to the pivot table
        wait_for_analysis_builds(threads)
        held = tree_widgets(pivot)
        offered_in = getattr(pivot, reset_in if number == 0 else "top_notification_outlet")
        (reset,) = [widget for widget in tree_widgets(offered_in)
                    if isinstance(widget, ipywidgets.Button) and widget.description == "Reset UI"]
        click(reset)
        wait_for_analysis_builds(threads)
        # Closed at the reset, shown or not, not at the interface's close;
        # what the view shows now stays open.
        shown = tree_widgets(pivot)
        kept = {id(widget) for widget in shown}
        assert [type(widget).__name__ for widget in held
                if id(widget) not in kept and widget.comm is not None] == []
        assert [type(widget).__name__ for widget in shown if widget.comm is None] == []
        assert pivot.config_items == [] and pivot.code_outlet.children == ()
        assert pivot.top_notification_outlet.children == ()
        assert pivot.pivot_outlet.children == (pivot.no_grouper_note, pivot.big_spacer)
        counts.append(len(_instances) - opened_by_steps)
    assert counts == counts[:1] * RESETS
    root.close()
    wait_until_idle(root.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


def test_a_pivot_table_reset_while_an_evaluation_shows_its_table_waits_for_it(background):
    """The user clicks Reset UI just as an evaluation in the background puts
    its table in the result area: the reset comes after it, whole, and the
    view works on (its spacer open, another reset, new rows)."""
    from morvantis.wrangler import TAB_VIEWS

    df = pd.DataFrame({"name": NAMES, "n": [1, 2]})
    threads = set(threading.enumerate())
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    root.frame_keeper.wrangler.open_tab_view(*TAB_VIEWS[0][1:])
    pivot = root.tab_windows[-1].view
    wait_for_analysis_builds(threads)
    showing, go_on = threading.Event(), threading.Event()

    def hold_the_evaluation(change):  # the evaluation's thread has put its table in the result area
        if threading.current_thread() is not threading.main_thread() and change["new"]:
            showing.set()
            assert go_on.wait(60)

    pivot.pivot_outlet.observe(hold_the_evaluation, names="children")
    pivot.test_set_rows(["name"])
    assert showing.wait(60)
    resetting = threading.Thread(target=pivot.reset_view)  # the click, handled meanwhile
    resetting.start()
    resetting.join(0.2)  # a reset that does not wait for the evaluation is done by now
    go_on.set()
    resetting.join(60)
    wait_for_analysis_builds(threads)
    assert not resetting.is_alive()
    shown = tree_widgets(pivot)
    assert [type(widget).__name__ for widget in shown if widget.comm is None] == []
    assert pivot.config_items == [] and pivot.pivot_outlet.children == (pivot.no_grouper_note, pivot.big_spacer)
    pivot.reset_view()
    pivot.test_set_rows(["name"])
    wait_for_analysis_builds(threads)
    assert "name" in pivot.copy_button.copy_string
    root.close()
    wait_until_idle(root.frame_keeper)


# --- a form shown again where it is shown ------------------------------------------------


class AddsOne(TransformationPlugin):
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.amount = ipywidgets.IntText(value=1)

    def render(self):
        self.set_title("Add one")
        self.set_content(ipywidgets.HTML("made by each render"), self.amount)

    def get_description(self):
        return "Add one"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(one={self.amount.value})"


@pytest.mark.parametrize("form_class", [us.UserSnippet, AddsOne], ids=["Custom code", "a plug-in"])
@pytest.mark.parametrize(
    "show_again",
    [
        lambda wrangler, form: wrangler.display_transformation(form),
        lambda wrangler, form: show_kept_form(wrangler, form),  # as its kept variable's cell shows it
        lambda wrangler, form: form.render_in(wrangler.side_window_outlet),
    ],
    ids=["displayed", "a kept form's display", "rendered into its window"],
)
def test_a_form_shown_again_where_it_is_shown_closes_its_earlier_content(interface, form_class, show_again):
    root, _symbols = interface
    wrangler, side = root.frame_keeper.wrangler, root.frame_keeper.wrangler.side_window_outlet
    form = form_class(frame_keeper=root.frame_keeper)
    wrangler.display_transformation(form)
    (earlier,) = side.content_outlet.children
    own = tree_widgets(form)
    show_again(wrangler, form)
    assert side.displayed_views() == [form] and side.content_outlet.children != (earlier,)
    assert [type(widget).__name__ for widget in tree_widgets(earlier) if widget.comm is not None
            and widget not in own] == []
    assert [widget for widget in own if widget.comm is None] == []  # the form's own widgets stay
    form.execute_button.click()
    wait_until_idle(root.frame_keeper)
    assert root.frame_keeper.transformations == [form]
