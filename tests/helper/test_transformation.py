"""Transformations as a plug-in author writes them: execution on a copy, the
result record, the hand-over to the FrameKeeper, the form with its code
preview, and the asynchronous path."""

import functools
import html
import logging
import threading
import types

import ipywidgets
import numpy as np
import pandas as pd
import pytest

from morvantis import _environment
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import panel_kinds
from morvantis.helper.error import MorvantisError
from morvantis.helper.gui_outlets import Window
from morvantis.helper.utils import string_to_code
from morvantis.plugins import DF_NEW, DF_OLD, Text, TransformationPlugin
from morvantis.widgets._ownership import tree_widgets
from tests.support import assert_export_matches


# --- plug-ins, written as an author would -------------------------------------------


class AddConstantColumn(TransformationPlugin):
    """Writes only DF_OLD in place, as most generated code does."""

    name = "Test: add a constant column"
    description = "Add a column that holds one value"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.value_input = Text(value="1", description="Value")
        self.set_column("new")

    def render(self):
        self.set_title("Add a constant column")
        self.set_content(self.value_input, self.rename_column_group)

    def get_description(self):
        return f"<b>Add column</b> {html.escape(self.new_column_name_input.value)}"

    def get_code(self):
        column = string_to_code(self.new_column_name_input.value)
        return f"{DF_OLD}[{column}] = {self.value_input.value}"


class DropMissingRows(TransformationPlugin):
    """Binds DF_NEW itself."""

    name = "Test: drop missing rows"
    description = "Remove every row that holds a missing value"

    def render(self):
        self.set_title("Drop missing rows")
        self.set_content()

    def get_description(self):
        return "<b>Drop</b> missing rows"

    def get_code(self):
        return f"""
            {DF_NEW} = {DF_OLD}.dropna()
            {DF_NEW} = {DF_NEW}.reset_index(drop=True)
        """


class Failing(TransformationPlugin):
    name = "Test: failing"
    description = "Code that raises"

    def render(self):
        self.set_content()

    def get_description(self):
        return "fails"

    def get_code(self):
        return f"{DF_OLD}['a'] = 1\nraise RuntimeError('boom <b>')"

    def get_exception_message(self, exception):
        return f"Custom: {html.escape(str(exception))}"


class Refusing(DropMissingRows):
    name = None  # not a plug-in of its own

    def is_valid_transformation(self):
        return False


class WithDetails(DropMissingRows):
    name = None

    def get_metainfos(self):
        return {"columns": 2, "renamed_df": "subclass value", "mode": "x"}


# --- fixtures ------------------------------------------------------------------


@pytest.fixture
def symbols():
    return {"unrelated": "user value"}


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1.0, None, 3.0], "b": ["x", "y", None]})


@pytest.fixture
def keeper(sync_mode, symbols, df):
    symbols["df"] = df
    return FrameKeeper(df, symbols, df_name="df")


def execute(transformation, new_name=None):
    if new_name is not None:
        transformation.new_df_name_input.value = new_name
    transformation.execute()
    return transformation




# --- execution and record ------------------------------------------------------------


def test_first_execution_builds_the_record_and_hands_it_over(keeper, df, usage_log):
    step = execute(AddConstantColumn(frame_keeper=keeper))
    record = step.result
    assert list(record) == [
        "result_df", "description", "code", "type", "old_df_name", "new_df_name", "preview_columns_selection",
    ]
    assert record["code"] == f"{DF_OLD}['new'] = 1"  # placeholders kept
    assert record["type"] == "AddConstantColumn"
    assert record["old_df_name"] == record["new_df_name"] == "df"
    assert list(record["result_df"]["new"]) == [1, 1, 1]
    assert keeper.transformations == [step] and keeper.get_current_df() is record["result_df"]
    # The input DataFrame is untouched; the live export binds the result.
    assert "new" not in df.columns and keeper.symbols["df"] is record["result_df"]
    events = [e for e in usage_log if e.category == "transformation"]
    assert [(e.location, e.action, e.details) for e in events] == [
        ("AddConstantColumn", "execute first time", {"renamed_df": False})
    ]


def test_insight_outlet_receives_the_insight_after_the_hand_over(keeper):
    seen = []

    class WithInsight(DropMissingRows):
        name = None

        def get_transformation_insight(self):
            seen.append(len(self.frame_keeper.get_current_df()))
            return Text(value="insight")

    step = execute(WithInsight(frame_keeper=keeper))
    assert seen == [1]  # asked after the FrameKeeper took the step
    (insight,) = step._mvx_transformation_insight_outlet.children
    assert insight.value == "insight"


def test_refused_transformation_changes_nothing(keeper, usage_log):
    step = Refusing(frame_keeper=keeper)
    assert step._execute_internal() is False
    assert step.result is None and keeper.transformations == []
    assert not [e for e in usage_log if e.category == "transformation"]


def test_failing_code_records_nothing_and_keeps_the_input(keeper, df, symbols):
    before = dict(symbols)
    step = Failing(frame_keeper=keeper)
    with pytest.raises(RuntimeError, match="boom"):
        step.execute()
    assert step.result is None and keeper.transformations == []
    assert "a" in df.columns and list(df["a"].isna()) == [False, True, False]
    assert symbols == before


def test_metainfos_become_log_details_and_renamed_df_wins(keeper, usage_log):
    execute(WithDetails(frame_keeper=keeper), new_name="other")
    (event,) = [e for e in usage_log if e.category == "transformation"]
    assert list(event.details.items()) == [("columns", 2), ("renamed_df", True), ("mode", "x")]


def test_execution_namespace_holds_pandas_numpy_and_a_private_copy(keeper, symbols):
    symbols["pd"] = "user pd"
    seen = {}

    class Probe(DropMissingRows):
        name = None

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}\n{DF_NEW}['seen'] = [pd.__name__, np.__name__, unrelated]"

    step = execute(Probe(frame_keeper=keeper))
    seen = step.result["result_df"]["seen"]
    assert list(seen) == ["pandas", "numpy", "user value"]
    assert symbols["pd"] == "user pd" and "seen" not in keeper.df.columns


def test_debug_code_shows_the_final_code_before_it_runs(keeper, monkeypatch):
    shown = []
    monkeypatch.setattr(panel_kinds, "DEBUG_CODE", True)
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    with pytest.raises(RuntimeError):
        execute(Failing(frame_keeper=keeper))
    assert shown == ["df['a'] = 1\nraise RuntimeError('boom <b>')"]


def test_eval_code_evaluates_against_the_input(keeper):
    step = DropMissingRows(frame_keeper=keeper)
    assert step.eval_code(f"len({DF_OLD}) + len(unrelated)") == 3 + len("user value")


def test_result_that_is_a_series_is_normalized_by_the_frame_keeper(keeper):
    class ToSeries(DropMissingRows):
        name = None

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}['a']"

    step = execute(ToSeries(frame_keeper=keeper))
    assert isinstance(step.result["result_df"], pd.DataFrame)


def test_base_operations_that_must_be_overridden():
    class Bare(TransformationPlugin):
        pass

    keeper = FrameKeeper(pd.DataFrame({"a": [1]}), {"x": 1}, df_name="df")
    bare = Bare(frame_keeper=keeper)
    for operation in (bare.render, bare.get_code, bare.get_description):
        with pytest.raises(NotImplementedError) as info:
            operation()
        assert info.value.args == ()
    assert bare._get_type() == "Bare" and bare.get_metainfos() == {} and bare.is_valid_transformation() is True
    assert bare.reset_preview_columns_selection() is False
    assert bare.get_transformation_insight().children == ()


def test_preview_selection_is_taken_or_reset(keeper):
    keeper.set_preview_columns_selection(["a"])
    assert execute(DropMissingRows(frame_keeper=keeper)).result["preview_columns_selection"] == ["a"]

    class Resetting(DropMissingRows):
        name = None

        def reset_preview_columns_selection(self):
            return True

    assert execute(Resetting(frame_keeper=keeper)).result["preview_columns_selection"] is None


# --- the new DataFrame name ----------------------------------------------------------

INVALID_NAME_TAIL = (
    "</b> is invalid because it is not a valid name for a Python variable.<br>\n"
    "        <br>\n"
    "        Please adjust the name and ensure the following:\n"
    "        <ul>\n"
    "        <li>The name contains no whitespace</li>\n"
    "        <li>The name does not start with a number</li>\n"
    "        <li>The name contains no special characters like !,#,@,%,$</li>\n"
    "        </ul>\n"
    "        <br>\n"
    "        The following examples are valid names:\n"
    "        <ul>\n"
    "        <li>result</li>\n"
    "        <li>dataframe_cleaned_2014</li>\n"
    "        <li>df_IMPORTANT</li>\n"
    "        </ul>\n"
    "        "
)


@pytest.mark.parametrize(
    "typed, shown",
    [
        ("2df", "2df"),
        ("my df", "my df"),
        ("my-df", "my-df"),
        ("df.x", "df.x"),
        ("class", "class"),  # reserved words cannot be bound either
        ("None", "None"),
        ("<img src=x>", "&lt;img src=x&gt;"),  # the typed text is shown as text
        # bound to these, the result would replace pandas or numpy for the next step
        ("pd", "pd"),
        (" np ", "np"),
    ],
)
def test_invalid_new_name_is_refused_before_anything_runs(keeper, typed, shown):
    step = AddConstantColumn(frame_keeper=keeper)
    step.new_df_name_input.value = typed
    with pytest.raises(MorvantisError) as info:
        step.execute()
    assert str(info.value) == "The name of the new dataframe <b>" + shown + INVALID_NAME_TAIL
    assert step.result is None and keeper.transformations == []


@pytest.mark.parametrize("typed", ["", "   "])
def test_empty_new_name_is_refused_with_a_single_spaced_message(keeper, typed):
    step = AddConstantColumn(frame_keeper=keeper)
    step.new_df_name_input.value = typed
    with pytest.raises(MorvantisError) as info:
        step.execute()
    assert str(info.value) == "The name of the new dataframe" + INVALID_NAME_TAIL[len("</b>"):]
    assert "  is" not in str(info.value)
    assert step.result is None and keeper.transformations == []



@pytest.mark.parametrize("typed, stored", [("  df2 ", "df2"), ("données", "données"), ("match", "match")])
def test_valid_new_name_is_stripped_and_used(keeper, typed, stored):
    step = execute(DropMissingRows(frame_keeper=keeper), new_name=typed)
    assert step.result["new_df_name"] == stored and keeper.get_current_df_name() == stored


# --- updates: only the newest step is edited in place ----------------------------------------


def test_executing_the_newest_step_again_is_an_update(keeper, usage_log):
    first = execute(AddConstantColumn(frame_keeper=keeper), new_name="df1")
    second = AddConstantColumn(frame_keeper=keeper)
    assert second.get_name_of_df() == "df1"
    execute(second, new_name="df2")
    old_record = second.result
    second.value_input.value = "5"
    execute(second)  # edit: the input is the result of the first step again
    assert keeper.transformations == [first, second]
    assert second.result is not old_record and old_record["result_df"]["new"].tolist() == [1, 1, 1]
    assert second.result["old_df_name"] == "df1"
    assert second.result["result_df"]["new"].tolist() == [5, 5, 5]
    actions = [e.action for e in usage_log if e.category == "transformation"]
    assert actions == ["execute first time", "execute first time", "execute update"]


def test_after_undo_the_step_runs_on_the_current_dataframe(keeper, df, usage_log):
    first = execute(DropMissingRows(frame_keeper=keeper), new_name="clean")
    second = execute(AddConstantColumn(frame_keeper=keeper))
    keeper.undo()  # `second` is no longer in the history
    assert second._is_update() is False
    assert second.get_df() is first.result["result_df"] and second._get_old_df_name() == "clean"
    execute(second)
    assert keeper.transformations == [first, second]
    assert second.result["result_df"].shape == (1, 3)
    assert [e.action for e in usage_log if e.category == "transformation"][-1] == "execute first time"


def test_after_a_failed_hand_over_the_step_is_not_an_update(keeper, monkeypatch):
    step = AddConstantColumn(frame_keeper=keeper)

    def refuse(transformation):
        raise RuntimeError("hand-over failed")

    monkeypatch.setattr(keeper, "update_transformation", refuse)
    with pytest.raises(RuntimeError):
        execute(step)
    assert step.result is not None  # the record stays, the step is not in the history
    # undo() also undoes the synchronous mode of the fixture: set it again, or
    # the second execute runs in the background and races the assertion.
    monkeypatch.undo()
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)
    execute(step)
    assert keeper.transformations == [step] and step.result["old_df_name"] == "df"


def test_a_failed_hand_over_of_an_edit_leaves_the_newest_step_as_it_was(keeper, monkeypatch):
    step = execute(AddConstantColumn(frame_keeper=keeper))
    record = step.result
    step.value_input.value = "2"

    def refuse(transformation):
        raise RuntimeError("hand-over failed")

    monkeypatch.setattr(keeper, "update_transformation", refuse)
    with pytest.raises(RuntimeError):
        execute(step)
    assert step.result is record  # the history's newest record, so its data and code
    assert keeper.get_current_df()["new"].tolist() == [1, 1, 1]


def test_step_that_stands_further_back_is_refused_and_the_history_kept(keeper, df):
    # Its record is the earlier step's record: running it again would overwrite
    # the earlier result and break the exported code.
    first = execute(DropMissingRows(frame_keeper=keeper), new_name="clean")
    second = execute(AddConstantColumn(frame_keeper=keeper))
    record = first.result
    with pytest.raises(MorvantisError, match="already stands earlier in the history"):
        execute(first, new_name="again")
    assert keeper.transformations == [first, second] and first.result is record
    assert first.result["new_df_name"] == "clean"
    assert_export_matches(keeper, df)


# --- renamed results and the exported code ----------------------------------------------


def test_renamed_in_place_step_binds_its_result_and_leaves_the_input(keeper, df, symbols):
    symbols["df2"] = pd.DataFrame({"unrelated": [1]})  # must not be picked up
    step = execute(AddConstantColumn(frame_keeper=keeper), new_name="df2")
    result = step.result["result_df"]
    assert list(result.columns) == ["a", "b", "new"]
    assert "new" not in df.columns and "new" not in keeper.df.columns
    assert step.result["code"] == f"{DF_NEW} = {DF_OLD}.copy()\n{DF_NEW}['new'] = 1"
    assert step.get_final_code() == "df2 = df.copy()\ndf2['new'] = 1"
    # The export binds the new name and the input stays as it was.
    namespace = assert_export_matches(keeper, df)
    assert "new" not in namespace["df"].columns


def test_renamed_step_without_placeholders_binds_the_new_name_at_the_end(keeper, df):
    class OwnNames(DropMissingRows):
        name = None

        def get_code(self):
            return "df = df.dropna()"  # written with the DataFrame's own name

    step = execute(OwnNames(frame_keeper=keeper), new_name="clean")
    assert step.result["code"] == f"df = df.dropna()\n{DF_NEW} = {DF_OLD}"
    assert len(step.result["result_df"]) == 1
    assert_export_matches(keeper, df)


@pytest.mark.parametrize("new_name", ["df", "other"])
def test_code_that_binds_the_new_name_is_only_dedented(keeper, new_name):
    step = execute(DropMissingRows(frame_keeper=keeper), new_name=new_name)
    assert step.result["code"] == (
        f"\n{DF_NEW} = {DF_OLD}.dropna()\n{DF_NEW} = {DF_NEW}.reset_index(drop=True)\n"
    )


def test_step_that_keeps_the_name_keeps_its_code(keeper):
    step = execute(AddConstantColumn(frame_keeper=keeper))
    assert step.result["code"] == f"{DF_OLD}['new'] = 1"


@pytest.mark.parametrize("export_descriptions", [True, False])
def test_every_state_of_the_history_matches_its_exported_code(keeper, df, export_descriptions):
    from morvantis import config

    config.set_option("global.export_transformation_descriptions", export_descriptions)
    add = AddConstantColumn(frame_keeper=keeper)
    drop = DropMissingRows(frame_keeper=keeper)

    execute(add, new_name="with_new")  # renamed, in place
    assert_export_matches(keeper, df)
    execute(drop, new_name="clean")
    assert_export_matches(keeper, df)
    drop.new_df_name_input.value = "clean2"
    execute(drop)  # edit of the newest step
    assert_export_matches(keeper, df)
    keeper.undo()
    assert_export_matches(keeper, df)
    keeper.redo()
    assert_export_matches(keeper, df)
    keeper.undo()
    add.value_input.value = "7"
    execute(add)  # `add` is newest again: an update
    assert keeper.transformations == [add]
    assert_export_matches(keeper, df)
    execute(drop)  # was undone and dropped from the redo list: a new step
    assert keeper.transformations == [add, drop]
    namespace = assert_export_matches(keeper, df)
    assert namespace["clean2"]["new"].tolist() == [7]
    assert list(df.columns) == ["a", "b"]


# --- form and code preview -------------------------------------------------------


def test_form_fields_and_initial_values(keeper):
    step = AddConstantColumn(frame_keeper=keeper, extra=1)
    assert step.new_df_name_input.value == "df" and step.new_df_name_input.description == "New dataframe name"
    assert step.new_column_name_input.description == "New column name"
    assert step.column == "new" and step.new_column_name_input.value == "new"
    assert step.rename_df_group.children == (step.spacer, step.new_df_name_input)
    assert step.rename_column_group.children == (step.spacer, step.new_column_name_input)
    header, outlet = step.code_preview_group.children[1:]
    assert header.children[0] is step.code_preview_update_button and header.children[1].value == "<b>Code preview:</b>"
    # set_column in the constructor changed the column input: the preview follows
    assert outlet is step.code_preview_outlet and step.code_preview_outlet.value == preview("df['new'] = 1")
    assert step.execute_button.description == "Execute" and step.kwargs == {"extra": 1}


def test_set_content_wraps_widgets_spacer_and_execute_button_in_a_focus_box(keeper):
    from morvantis.widgets.focus_box import FocusBox

    step = AddConstantColumn(frame_keeper=keeper)
    window = Window()
    step.render_in(window)
    (focus_box,) = window.content_outlet.children
    assert isinstance(focus_box, FocusBox)
    (box,) = focus_box.children
    assert box.children == (step.value_input, step.rename_column_group, step.spacer, step.execute_button)
    step.set_content(key="ignored")
    assert window.content_outlet.children[0].children[0].children == (step.spacer, step.execute_button)


def preview(code):
    return "<code>" + html.escape(code) + "</code>"


def test_preview_follows_render_and_name_changes_and_is_escaped(keeper):
    step = AddConstantColumn(frame_keeper=keeper)
    step.code_preview_outlet.value = "stale"
    step.render_in(Window())
    assert step.code_preview_outlet.value == preview("df['new'] = 1")
    step.new_df_name_input.value = " df3 "
    assert step.code_preview_outlet.value == preview("df3 = df.copy()\ndf3['new'] = 1")
    step.new_column_name_input.value = "a<b>&"
    assert step.code_preview_outlet.value == "<code>df3 = df.copy()\ndf3[&#x27;a&lt;b&gt;&amp;&#x27;] = 1</code>"
    step.value_input.value = "2"  # a subclass input does not refresh the preview
    assert step.code_preview_outlet.value.endswith("= 1</code>")
    step.code_preview_update_button.test_click()
    assert step.code_preview_outlet.value.endswith("= 2</code>")


def test_incomplete_form_never_breaks_render_or_typing_but_refresh_raises(keeper, caplog):
    class Incomplete(AddConstantColumn):
        name = None

        def get_code(self):
            raise ValueError("incomplete")

    step = Incomplete(frame_keeper=keeper)
    step.render_in(Window())
    step.new_df_name_input.value = "x"
    step.new_column_name_input.value = "y"
    assert step.code_preview_outlet.value == ""
    with pytest.raises(ValueError, match="incomplete"):
        step.update_code_preview()  # what the refresh button calls
    # the click passes the error on to the widget's callback dispatcher
    with caplog.at_level(logging.WARNING):
        step.code_preview_update_button.test_click()
    assert "incomplete" in caplog.text


def test_execute_button_and_enter_run_the_step(keeper):
    step = AddConstantColumn(frame_keeper=keeper)
    step.execute_button.test_click()
    assert keeper.transformations == [step]
    step.value_input.value = "3"
    step.new_df_name_input.test_submit()
    assert step.result["result_df"]["new"].tolist() == [3, 3, 3]
    step.new_column_name_input.test_submit()
    assert len(keeper.transformations) == 1


def test_transformation_needs_a_frame_keeper():
    with pytest.raises(AttributeError):
        AddConstantColumn()
    with pytest.raises(ValueError, match=r"^DropMissingRows only accepts keyword arguments"):
        DropMissingRows(1, frame_keeper=None)


def test_transformation_built_from_a_dataframe_gets_its_own_frame_keeper(symbols, df):
    symbols["my_df"] = df
    step = AddConstantColumn(df=df, symbols=symbols)
    assert isinstance(step.frame_keeper, FrameKeeper) and step.get_name_of_df() == "my_df"


def test_displaying_a_transformation_shows_a_section_with_the_main_tab(keeper, monkeypatch):
    from morvantis.wrangler import Wrangler

    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    step = AddConstantColumn(frame_keeper=keeper)
    step._ipython_display_()
    (section,) = shown
    assert isinstance(section, panel_kinds.TabSection) and keeper.tab_section is section
    (window,) = section.tab_windows
    assert isinstance(window.view, Wrangler) and not window.tab.closable
    assert step.outlet is window.view.side_window_outlet and step.is_displayed()


def lowercase_form(keeper):
    from morvantis.transformation_plugins.text_column_ops import ToLowercase

    form = ToLowercase(frame_keeper=keeper)
    form.columns_input.value = ["b"]
    return form


def constant_column_form(keeper):
    return AddConstantColumn(frame_keeper=keeper)


class KeepsItsInputsOutOfSight(AddConstantColumn):
    """Keeps inputs it shows in a closure only, in a namespace object and
    deep in dicts."""

    name = None

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        note = ipywidgets.HTML("in a closure")
        self.parts = lambda: [note]
        self.names = types.SimpleNamespace(flag=ipywidgets.Checkbox(description="in a namespace"))
        self.deep = {"a": {"b": {"c": {"d": [ipywidgets.IntText(value=4)]}}}}
        self.more = functools.partial(list, [ipywidgets.FloatText(value=0.5)])
        self.last = lambda shown=ipywidgets.Label("a default"): shown

    def render(self):
        self.set_title("Add a constant column")
        self.set_content(*self.parts(), self.names.flag, self.deep["a"]["b"]["c"]["d"][0], *self.more(),
                         self.last(), self.value_input, self.rename_column_group)


def out_of_sight_form(keeper):
    return KeepsItsInputsOutOfSight(frame_keeper=keeper)


@pytest.mark.parametrize(
    ("make_form", "closings", "executed_first"),
    [
        (lowercase_form, 1, False),
        (lowercase_form, 3, False),
        (lowercase_form, 2, True),
        (constant_column_form, 1, False),
        (constant_column_form, 3, False),
        (out_of_sight_form, 2, False),
    ],
    ids=["closed once", "closed three times", "closed after it ran a step", "plug-in closed once",
         "plug-in closed three times", "plug-in keeping its inputs out of sight"],
)
def test_a_kept_form_shown_again_after_its_window_closed_opens_whole_and_runs(
    keeper, monkeypatch, usage_log, make_form, closings, executed_first
):
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    form = make_form(keeper)
    typed = form.new_df_name_input.value = "df_new"
    for closing in range(closings):
        form._ipython_display_()
        side = shown[-1].tab_windows[0].view.side_window_outlet
        assert side.displayed_views() == [form]
        if executed_first and closing == 0:
            form.execute()
            assert keeper.transformations == [form]
            keeper.undo()  # the form lives on in the redo list ...
            lowercase_form(keeper).execute()  # ... until a new step takes its place
        side.close_button.click()
        assert form.new_df_name_input.comm is None  # closed with its window
    before = len(keeper.transformations)
    form._ipython_display_()  # shown again, as a cell that holds only the variable
    side = shown[-1].tab_windows[0].view.side_window_outlet
    assert side.displayed_views() == [form] and not side.has_error()
    content = side.content_outlet.children
    assert content and all(widget.comm is not None for widget in tree_widgets(*content))
    assert form.new_df_name_input.value == typed  # what was typed stays
    form.execute_button.click()
    assert len(keeper.transformations) == before + 1
    assert keeper.transformations[-1] is form and keeper.get_current_df_name() == "df_new"
    assert [event.action for event in usage_log if event.kind == "error"] == []


class ShowsTheNotebooksCheckbox(AddConstantColumn):
    name = None
    shared = None  # the notebook's widget, set by the test

    def render(self):
        self.set_title("Add a constant column")
        self.set_content(self.shared, self.value_input, self.rename_column_group)


def test_a_kept_form_that_shows_a_widget_closed_meanwhile_says_so_in_its_side_window(keeper, monkeypatch):
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    monkeypatch.setattr(ShowsTheNotebooksCheckbox, "shared", ipywidgets.Checkbox())
    form = ShowsTheNotebooksCheckbox(frame_keeper=keeper)
    form._ipython_display_()
    shown[-1].tab_windows[0].view.side_window_outlet.close_button.click()
    assert ShowsTheNotebooksCheckbox.shared.comm is not None  # the notebook's, not the form's
    ShowsTheNotebooksCheckbox.shared.close()  # by the user
    form._ipython_display_()  # no error reaches the cell
    side = shown[-1].tab_windows[0].view.side_window_outlet
    assert side.has_error() and "cannot be shown again" in side.error_outlet.children[0].value


class FailsWhenShownAgain(AddConstantColumn):
    name = None

    def render(self):
        if "_shown" in self.__dict__:
            self.settings.width  # a fault of the plug-in's own, nothing closed
        self._shown = True
        super().render()


def test_a_kept_form_whose_render_fails_when_shown_again_shows_its_own_error(keeper, monkeypatch):
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    form = FailsWhenShownAgain(frame_keeper=keeper)
    form._ipython_display_()
    shown[-1].tab_windows[0].view.side_window_outlet.close_button.click()
    form._ipython_display_()
    side = shown[-1].tab_windows[0].view.side_window_outlet
    assert "settings" in side.error_outlet.children[0].value
    assert "cannot be shown again" not in side.error_outlet.children[0].value


class RendersANoteEachTime(AddConstantColumn):
    name = None

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.again = ipywidgets.Button(description="again")
        self.again.on_click(lambda _button: self.update())

    def render(self):
        self.note = ipywidgets.HTML("made in render")
        self.set_title("Add a constant column")
        self.set_content(self.note, self.again, self.value_input, self.rename_column_group)


def test_a_kept_form_shown_again_opens_what_it_keeps_not_what_earlier_renders_made(keeper, monkeypatch):
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    form = RendersANoteEachTime(frame_keeper=keeper)
    click = {"content": {"data": {"method": "custom", "content": {"event": "click"}}}, "buffers": []}
    counts = []
    for _ in range(4):
        form._ipython_display_()
        form.again._handle_msg(click)  # renders again
        shown[-1].tab_windows[0].view.side_window_outlet.close_button.click()
        form._ipython_display_()
        counts.append(len([widget for widget in tree_widgets(form) if widget.comm is not None]))
        shown[-1].tab_windows[0].view.side_window_outlet.close_button.click()
    assert counts[1:] == counts[2:] + counts[-1:]  # no growth from the second round on
    form._ipython_display_()
    assert form.note.comm is not None and form.value_input.comm is not None


# --- the asynchronous path -------------------------------------------------------------


def join_execute_threads(before):
    for thread in threading.enumerate():
        if thread.name == "morvantis-execute" and thread not in before:
            thread.join(timeout=10)
            assert not thread.is_alive()


@pytest.fixture
def async_mode(monkeypatch):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)


def test_async_execution_runs_in_the_background(async_mode, symbols, df):
    keeper = FrameKeeper(df, symbols, df_name="df")
    ran_on = []

    class Recording(DropMissingRows):
        name = None

        def get_result_df(self):
            ran_on.append(threading.current_thread())
            return super().get_result_df()

    step = Recording(frame_keeper=keeper)
    window = Window()
    step.render_in(window)
    ran_on.clear()
    before = list(threading.enumerate())
    step.execute()
    join_execute_threads(before)
    assert ran_on and all(thread is not threading.main_thread() for thread in ran_on)
    assert keeper.transformations == [step]


def test_async_exception_reaches_the_error_window_and_keeps_the_keeper(async_mode, symbols, df):
    keeper = FrameKeeper(df, symbols, df_name="df")
    step = Failing(frame_keeper=keeper)
    window = Window()
    step.render_in(window)
    before = list(threading.enumerate())
    step.execute()  # raises nothing
    join_execute_threads(before)
    notification_widget = window.error_outlet.children[0]
    assert notification_widget.value == "Custom: boom &lt;b&gt;"
    assert window.error_outlet.layout.display != "none"
    assert keeper.transformations == [] and step.result is None
    assert keeper.get_current_df() is keeper.df and list(df["a"].isna()) == [False, True, False]


def test_execute_passes_itself_and_its_arguments_on(keeper, monkeypatch):
    calls = []
    step = DropMissingRows(frame_keeper=keeper)
    monkeypatch.setattr(step, "_execute_internal", lambda *args, **kwargs: calls.append((args, kwargs)))
    step.execute(1, key=2)
    assert calls == [((step, 1), {"key": 2})]
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    monkeypatch.setattr(step, "_execute_asynchronously_and_with_error_catching",
                        lambda *args, **kwargs: calls.append(("async", args, kwargs)))
    step.execute(3)
    assert calls[-1] == ("async", (step, 3), {})
