"""FrameKeeper: construction, step history with undo and redo, normalization of
awkward DataFrames, the steps view and the namespace services.

The live code export is tested in test_frame_keeper_export.py.
"""

import gc
import inspect
import time
import weakref

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

from morvantis import config, frame_keeper
from morvantis._types import CyFunctionType
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.utils import DF_NEW
from morvantis.setup import user_symbols


# --- Stand-ins for the objects the manager talks to ---------------------------------


class StepStub:
    """An executed step as the manager sees it: an object whose ``result`` is
    its result record. ``add_to`` records the outlets it was shown in."""

    def __init__(self, result_df=None, code="", description="step", old_df_name="df", new_df_name="df"):
        self.result = {
            "result_df": result_df,
            "description": description,
            "code": code,
            "type": "StepStub",
            "old_df_name": old_df_name,
            "new_df_name": new_df_name,
            "preview_columns_selection": None,
        }
        self.shown_in = []

    def add_to(self, outlet):
        self.shown_in.append(outlet)


class Grid:
    def __init__(self):
        self.messages = []

    def send(self, message):
        self.messages.append(message)


class Receiver:
    """A main tab or tab section: records its change notifications in
    ``log``; as a main tab, shows a step for editing in its side window."""

    def __init__(self, log, name):
        self.log = log
        self.name = name
        self.grid = Grid()
        self.side_window_outlet = f"{name} side window"

    def df_did_change(self):
        self.log.append(self.name)

    def _run_safely(self, action, source=None):
        action()

    def display_transformation(self, step, push=False):
        (step.add_to if push else step.render_in)(self.side_window_outlet)


def frame(**columns):
    return pd.DataFrame(columns or {"a": [1, 2, 3]})


def add_step(keeper, result_df=None, **record):
    """Hand a new step with ``result_df`` (default: a fresh frame) to ``keeper``."""
    step = StepStub(frame() if result_df is None else result_df, **record)
    keeper.update_transformation(step)
    return step


@pytest.fixture
def df():
    return frame()


@pytest.fixture
def keeper(df):
    return FrameKeeper(df, {"df": df})


@pytest.fixture
def undo_levels(monkeypatch):
    """Set "global.undo_levels" for managers created afterwards (any value)."""

    def set_levels(value):
        monkeypatch.setitem(config._values, "global.undo_levels", value)

    return set_levels


# --- Module ------------------------------------------------------------------------


def test_module_names_and_function_type():
    assert frame_keeper.LAST_LIST_ITEM == -1
    for function in (
        frame_keeper.updates_live_code_export,
        frame_keeper.remove_html_tags,
        FrameKeeper.__dict__["__init__"],
        FrameKeeper.undo_is_possible,
        FrameKeeper.update_transformation,
    ):
        assert type(function) is CyFunctionType
    assert str(inspect.signature(FrameKeeper.__init__)) == (
        "(self, df, symbols={}, setup_code=None, df_name=None, initial_user_code=None)"
    )
    assert "transformation history" in FrameKeeper.__doc__


def test_decorator_runs_the_operation_then_exports_and_returns_its_result():
    calls = []

    class Owner:
        def update_live_code_export(self):
            calls.append("export")

    def operation(self, *args, **kwargs):
        calls.append(("operation", args, kwargs))
        return "result"

    def failing(self):
        raise KeyError("boom")

    Owner.operation = frame_keeper.updates_live_code_export(operation)
    Owner.failing = frame_keeper.updates_live_code_export(failing)
    owner = Owner()
    assert owner.operation(1, key=2) == "result"
    assert calls == [("operation", (1,), {"key": 2}), "export"]
    with pytest.raises(KeyError):
        owner.failing()
    assert calls[-1] == "export" and len(calls) == 2
    assert Owner.operation.__name__ == "function_that_updates_live_code_export"


def test_public_methods_say_what_they_do_and_inner_functions_carry_python_qualnames():
    public = [name for name in vars(FrameKeeper) if not name.startswith("_")]
    assert len(public) > 20
    assert [name for name in public if not (getattr(FrameKeeper, name).__doc__ or "").strip()] == []
    assert "df_mask" in FrameKeeper.get_symbols_with_masked_df.__doc__
    assert FrameKeeper.undo.__qualname__ == (
        "updates_live_code_export.<locals>.function_that_updates_live_code_export"
    )
    assert frame_keeper.updates_live_code_export.__doc__ and frame_keeper.remove_html_tags.__doc__


# --- Construction and registration -------------------------------------------------


def test_df_alone_uses_the_notebook_namespace_and_keeps_the_shared_default_empty(df):
    shared_default = inspect.signature(FrameKeeper.__init__).parameters["symbols"].default
    keeper = FrameKeeper(df)
    assert keeper.symbols is user_symbols.get_user_symbols()
    assert keeper.symbols is not shared_default
    keeper.update_live_code_export()
    assert shared_default == {}


def test_a_non_empty_namespace_is_kept_by_reference(df):
    symbols = {"df": df}
    keeper = FrameKeeper(df, symbols)
    assert keeper.symbols is symbols
    add_step(keeper, new_df_name="df_clean")
    assert symbols["df_clean"] is keeper.get_current_df()


@pytest.mark.parametrize(
    "setup_code, stored",
    [("  import math \n\n", "import math\n"), ("", "\n"), (None, ""), ("\n \t", "\n")],
)
def test_setup_code_is_stripped_and_ends_with_one_line_break(df, setup_code, stored):
    assert FrameKeeper(df, {"df": df}, setup_code=setup_code)._setup_code == stored


@pytest.mark.parametrize("initial_user_code, stored", [(None, ""), ("", ""), ("df", "df")])
def test_initial_user_code(df, initial_user_code, stored):
    keeper = FrameKeeper(df, {"df": df}, initial_user_code=initial_user_code)
    assert keeper.get_initial_user_code() == stored


def test_fresh_manager_state(keeper, df):
    assert keeper.df is df and keeper._original_df is df
    assert keeper.transformations == [] and keeper.redo_transformations == []
    assert keeper.wrangler is None and keeper.tab_section is None
    assert keeper.original_df_preview_columns_selection is None
    assert keeper._original_df_name == "df"
    assert keeper.undo_levels == 3 and keeper.show_live_code_export is True
    assert not keeper._df_was_normalized() and keeper._renamed_column_names is None


def test_positional_and_keyword_arguments(df):
    keeper = FrameKeeper(df, {"x": 1}, "import math", "data", "data")
    assert (keeper._setup_code, keeper._original_df_name, keeper.get_initial_user_code()) == (
        "import math\n",
        "data",
        "data",
    )
    keeper = FrameKeeper(df=df, symbols={"x": 1}, df_name="")
    assert keeper._original_df_name == ""  # stored unchanged, no guess


def test_name_is_guessed_with_the_callers_object_even_when_it_is_normalized():
    series = pd.Series([1, 2], name="amount")
    symbols = {"other": 1, "sales": series}
    keeper = FrameKeeper(series, symbols)
    assert keeper._original_df_name == "sales"
    assert keeper._original_df is series and keeper.df is not series
    assert isinstance(series, pd.Series) and series.name == "amount"  # untouched


def test_unknown_object_gets_a_fresh_name_that_overwrites_no_user_variable(df):
    symbols = {"df": "a user text"}
    keeper = FrameKeeper(df, symbols)
    assert keeper._original_df_name != "df" and keeper._original_df_name not in symbols
    keeper.update_live_code_export()
    assert symbols["df"] == "a user text"


def test_a_normalized_dataframe_is_copied_and_the_callers_frame_stays_as_it_was():
    original = pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("a", 1), ("a", 1)]))
    keeper = FrameKeeper(original, {"original": original})
    assert list(keeper.df.columns) == ["a_1", "a_1_2"]
    assert isinstance(original.columns, pd.MultiIndex)


@pytest.mark.parametrize("value", [0, -1, 1.5, "3", True, None])
def test_undo_levels_below_one_or_not_an_integer_are_refused_at_construction(df, undo_levels, value):
    undo_levels(value)
    with pytest.raises(ValueError, match='"global.undo_levels" must be an integer of at least 1'):
        FrameKeeper(df, {"df": df})


def test_options_are_read_once_at_construction(df):
    keeper = FrameKeeper(df, {"df": df})
    config.set_option("global.undo_levels", 7)
    config.set_option("global.show_live_code_export", False)
    assert keeper.undo_levels == 3 and keeper.show_live_code_export is True


def test_a_later_registration_replaces_the_earlier_one(keeper):
    log = []
    first, second, tab = Receiver(log, "first"), Receiver(log, "second"), Receiver(log, "tab")
    keeper.register_tab_section(first)
    keeper.register_tab_section(second)
    keeper.register_wrangler(tab)
    keeper.undo()
    assert log == ["tab", "second"]
    keeper.register_wrangler(None)
    keeper.register_tab_section(None)
    keeper.undo()
    assert log == ["tab", "second"]


def test_constructor_refuses_objects_that_are_not_frames():
    with pytest.raises(AttributeError):
        FrameKeeper([1, 2, 3], {"x": 1})
    with pytest.raises(TypeError):
        FrameKeeper(frame(), 5)  # a namespace without a length


# --- Normalization: the initial DataFrame ------------------------------------------

FLAGS = (
    "_converted_to_frame",
    "_flattened_columns",
    "_did_reset_index",
    "_turned_column_names_into_strings",
    "_renamed_duplicate_columns",
)


def flags_of(keeper):
    return tuple(name for name in FLAGS if getattr(keeper, name))


@pytest.mark.parametrize(
    "obj, flags, columns",
    [
        (pd.DataFrame({"a": [1, 2]}), (), ["a"]),
        (pd.DataFrame({"a": [1, 2, 3]}, index=[3, 7, 9]), (), ["a"]),
        (pd.DataFrame({"a": range(6)}).iloc[2:], (), ["a"]),
        (pd.DataFrame({"a": [1, 2]}, index=pd.Index([3, 7], name="id")), ("_did_reset_index",), ["id", "a"]),
        (pd.DataFrame({"a": [1, 2]}, index=pd.RangeIndex(2, name="row")), ("_did_reset_index",), ["row", "a"]),
        (pd.DataFrame({"a": [1, 2]}, index=[0.5, 1.5]), ("_did_reset_index",), ["index", "a"]),
        (pd.DataFrame({"a": [1, 2]}, index=["x", "y"]), ("_did_reset_index",), ["index", "a"]),
        (pd.DataFrame({"a": [1, 2]}, index=pd.date_range("2021-01-01", periods=2)), ("_did_reset_index",), ["index", "a"]),
        (pd.DataFrame({"a": [1, 2]}, index=pd.MultiIndex.from_tuples([(1, "x"), (2, "y")])), ("_did_reset_index",), ["level_0", "level_1", "a"]),
        (pd.DataFrame([[1, 2]], columns=[1, 2]), ("_turned_column_names_into_strings",), ["1", "2"]),
        (pd.DataFrame([[1, 2, 3]], columns=["a", "a", "a"]), ("_renamed_duplicate_columns",), ["a", "a_2", "a_3"]),
        (
            pd.DataFrame([[1, 2, 3]], columns=pd.MultiIndex.from_tuples([("a", "x"), ("a", "y"), ("b", "")])),
            ("_flattened_columns",),
            ["a_x", "a_y", "b_"],
        ),
        (pd.DataFrame([[1]], columns=pd.MultiIndex.from_tuples([(2020, 1)])), ("_flattened_columns",), ["2020_1"]),
        (
            pd.DataFrame([[1, 2]], columns=pd.MultiIndex.from_tuples([("a", "b_c"), ("a_b", "c")])),
            ("_flattened_columns", "_renamed_duplicate_columns"),
            ["a_b_c", "a_b_c_2"],
        ),
        (
            pd.DataFrame([[1, 2]], columns=pd.Index([1, "1"], dtype=object)),
            ("_turned_column_names_into_strings", "_renamed_duplicate_columns"),
            ["1", "1_2"],
        ),
        (pd.Series([1, 2], name="v"), ("_converted_to_frame",), ["v"]),
        (pd.Series([1, 2]), ("_converted_to_frame", "_turned_column_names_into_strings"), ["0"]),
    ],
)
def test_initial_normalization(obj, flags, columns):
    before = obj.copy()
    keeper = FrameKeeper(obj, {"obj": obj})
    assert flags_of(keeper) == flags
    assert list(keeper.df.columns) == columns
    assert keeper._df_was_normalized() is bool(flags)
    assert keeper._df_needs_normalization(obj) is bool(flags)
    assert (keeper.df is obj) is (not flags)
    if "_did_reset_index" in flags:
        assert isinstance(keeper.df.index, pd.RangeIndex) and keeper.df.index.name is None
    # The caller's object never changes.
    if isinstance(obj, pd.Series):
        pd.testing.assert_series_equal(obj, before)
    else:
        pd.testing.assert_frame_equal(obj, before)


def test_renamed_column_names_hold_the_complete_new_list():
    obj = pd.DataFrame([[1, 2, 3]], columns=["a", "b", "a"])
    keeper = FrameKeeper(obj, {"obj": obj})
    assert keeper._renamed_column_names == ["a", "b", "a_2"]


@pytest.mark.parametrize(
    "labels, unique",
    [
        (["a", "a", "a"], ["a", "a_2", "a_3"]),
        (["a", "a", "a_2"], ["a", "a_2", "a_2_2"]),
        (["a_2", "a", "a"], ["a_2", "a", "a_3"]),
        (["b", "a", "b", "a"], ["b", "a", "b_2", "a_2"]),
        (["a", "a_2", "a", "a"], ["a", "a_2", "a_3", "a_4"]),
        (["a", "a", "a_3", "a", "a"], ["a", "a_2", "a_3", "a_4", "a_5"]),
        ([True, 1, True, 1], [True, "1_2", "True_2", "1_3"]),
        ([], []),
    ],
)
def test_create_unique_column_names(keeper, labels, unique):
    assert keeper.create_unique_column_names(labels) == unique
    assert keeper.has_duplicate_list_entries(labels) is (labels != unique)


def test_many_equal_labels_are_made_unique_quickly():
    obj = pd.DataFrame(np.zeros((1, 30_000)), columns=["x"] * 30_000)
    start = time.perf_counter()
    keeper = FrameKeeper(obj, {"obj": obj})
    assert time.perf_counter() - start < 2
    assert list(keeper.df.columns[:3]) == ["x", "x_2", "x_3"] and keeper.df.columns[-1] == "x_30000"


# An index whose name is already a column label: pandas' reset_index() refuses
# to move it, so it is moved under "<name>_index".
@pytest.mark.parametrize(
    "obj, columns",
    [
        (pd.DataFrame({"a": [1, 2], "b": [3, 4]}, index=pd.Index([7, 8], name="a")), ["a_index", "a", "b"]),
        (
            pd.DataFrame({"a": [1, 2], "a_index": [3, 4]}, index=pd.Index([7, 8], name="a")),
            ["a_index_2", "a", "a_index"],
        ),
        (pd.DataFrame({"index": [1], "level_0": [2]}, index=["x"]), ["level_0_index", "index", "level_0"]),
        (
            pd.DataFrame({"k": [1, 2]}, index=pd.MultiIndex.from_tuples([(1, 2), (3, 4)], names=["k", "j"])),
            ["k_index", "j", "k"],
        ),
        (
            pd.DataFrame({"v": [1, 2]}, index=pd.MultiIndex.from_tuples([(1, 2), (3, 4)], names=["k", "k"])),
            ["k", "k_index", "v"],
        ),
        (pd.Series([1, 2], name="a", index=pd.Index([5, 6], name="a")), ["a_index", "a"]),
    ],
)
def test_index_named_like_a_column_is_moved_under_a_clear_unique_name(obj, columns):
    keeper = FrameKeeper(obj, {"obj": obj})
    assert list(keeper.df.columns) == columns
    assert keeper._did_reset_index
    moved = keeper.df[columns[0]].tolist()
    assert moved == list(obj.index.get_level_values(0))


# --- Normalization: step results ---------------------------------------------------


def normalized_record(keeper, result_df, code="CODE"):
    record = StepStub(result_df, code=code, description="Desc").result
    keeper._maybe_normalize_transformation(record)
    return record


def code_lines(record):
    return record["code"].split("\n")[1:]


def test_step_result_that_needs_no_normalization_is_left_as_it_was(keeper):
    result_df = frame()
    record = normalized_record(keeper, result_df)
    assert record["result_df"] is result_df and record["code"] == "CODE" and record["description"] == "Desc"


def test_unnamed_series_result_becomes_a_frame_with_a_text_label(keeper):
    record = normalized_record(keeper, pd.Series([1, 2]))
    assert list(record["result_df"].columns) == ["0"]
    assert code_lines(record) == [
        f"{DF_NEW} = {DF_NEW}.to_frame()",
        f"{DF_NEW}.columns = [str(column) for column in {DF_NEW}.columns]",
    ]
    assert record["description"] == "Desc and, afterwards, normalized dataframe"


def test_step_result_that_needs_all_five_normalizations(keeper):
    # to_frame() of a Series named with a tuple gives multi-level labels; the
    # index named with the integer 5 becomes a column beside the label "5".
    series = pd.Series([1, 2], name=("5",), index=pd.Index([0.5, 1.5], name=5))
    record = normalized_record(keeper, series)
    assert list(record["result_df"].columns) == ["5", "5_2"]
    assert code_lines(record) == [
        f"{DF_NEW} = {DF_NEW}.to_frame()",
        f"{DF_NEW}.columns = ['_'.join([str(index) for index in multi_index]) for multi_index in {DF_NEW}.columns.ravel()]",
        f"{DF_NEW} = {DF_NEW}.reset_index()",
        f"{DF_NEW}.columns = [str(column) for column in {DF_NEW}.columns]",
        f"{DF_NEW}.columns = ['5', '5_2']",
    ]
    assert record["description"] == "Desc and, afterwards, normalized dataframe"


def test_step_normalization_never_changes_a_frame_already_stored(keeper):
    result_df = pd.DataFrame([[1, 2]], columns=["a", "a"], index=pd.Index([4], name="i"))
    record = normalized_record(keeper, result_df)
    assert list(result_df.columns) == ["a", "a"] and result_df.index.name == "i"
    assert list(record["result_df"].columns) == ["i", "a", "a_2"]


def test_step_index_named_like_a_column_writes_code_that_moves_it(keeper):
    result_df = pd.DataFrame({"a": [1, 2]}, index=pd.Index([7, 8], name="a"))
    record = normalized_record(keeper, result_df)
    assert code_lines(record) == [f"{DF_NEW} = {DF_NEW}.rename_axis(index='a_index').reset_index()"]
    assert list(record["result_df"].columns) == ["a_index", "a"]


def test_failing_step_normalization_keeps_the_history_and_exports_nothing(keeper, monkeypatch):
    log = []
    tab = Receiver(log, "tab")
    keeper.register_wrangler(tab)
    first = add_step(keeper)
    keeper.undo()
    assert keeper.redo_transformations == [first]
    log.clear()
    tab.grid.messages.clear()
    monkeypatch.setattr(pd.DataFrame, "reset_index", lambda self, *a, **k: (_ for _ in ()).throw(RuntimeError("no")))
    bad = StepStub(pd.DataFrame({"a": [1]}, index=["x"]))
    with pytest.raises(RuntimeError):
        keeper.update_transformation(bad)
    assert keeper.transformations == [] and keeper.redo_transformations == []
    assert log == [] and tab.grid.messages == []
    assert bad.result["description"] == "step"


# --- Step history ------------------------------------------------------------------


def released(keeper):
    return [step.result["result_df"] is None for step in keeper.transformations]


def test_undo_window_releases_the_step_that_leaves_it(keeper):
    steps = [add_step(keeper) for _ in range(4)]
    assert released(keeper) == [False] * 4
    steps.append(add_step(keeper))
    assert released(keeper) == [True, False, False, False, False]
    steps.append(add_step(keeper))
    assert released(keeper) == [True, True, False, False, False, False]
    assert steps[0].result["code"] == "" and steps[0].result["new_df_name"] == "df"


def test_executing_the_newest_step_again_updates_it_in_place(keeper):
    log = []
    keeper.register_wrangler(Receiver(log, "tab"))
    steps = [add_step(keeper) for _ in range(4)]
    keeper.undo()
    newest = steps[2]
    newest.result = dict(newest.result, result_df=frame(b=[1]))
    keeper.update_transformation(newest)
    assert keeper.transformations == steps[:3] and keeper.redo_transformations == []
    assert released(keeper) == [False] * 3
    assert list(keeper.get_current_df().columns) == ["b"]
    assert log == ["tab"] * 6
    assert len(keeper.wrangler.grid.messages) == 6


def test_an_older_step_executed_again_is_appended_without_releasing_the_newest(keeper):
    first = add_step(keeper)
    for _ in range(3):
        add_step(keeper)
    first.result = dict(first.result, result_df=frame(again=[1]))
    keeper.update_transformation(first)
    assert keeper.transformations[0] is first and keeper.transformations[-1] is first
    assert list(keeper.get_current_df().columns) == ["again"]


def test_undo_and_redo_move_one_step_between_the_lists(keeper, df):
    a, b = add_step(keeper, new_df_name="a"), add_step(keeper, new_df_name="b")
    assert keeper.get_penultimate_df() is a.result["result_df"]
    assert keeper.get_penultimate_df_name() == "a"
    keeper.undo()
    assert keeper.transformations == [a] and keeper.redo_transformations == [b]
    assert keeper.get_penultimate_df() is df and keeper.get_penultimate_df_name() == "df"
    keeper.undo()
    assert keeper.get_current_df() is df and keeper.get_current_df_name() == "df"
    assert keeper.redo_is_possible()
    keeper.redo()
    keeper.redo()
    assert keeper.transformations == [a, b] and keeper.redo_transformations == []
    assert keeper.get_current_df() is b.result["result_df"] and keeper.get_current_df_name() == "b"
    add_step(keeper)
    keeper.undo()
    add_step(keeper)
    assert not keeper.redo_is_possible()


def test_undo_and_redo_on_empty_lists_still_notify_and_export(keeper):
    log = []
    keeper.register_wrangler(Receiver(log, "tab"))
    keeper.register_tab_section(Receiver(log, "section"))
    keeper.undo()
    keeper.redo()
    assert log == ["tab", "section", "tab", "section"]
    assert len(keeper.wrangler.grid.messages) == 2


def test_without_receivers_every_change_still_works(keeper):
    add_step(keeper)
    keeper.undo()
    keeper.redo()
    assert len(keeper.transformations) == 1


def test_notification_failure_stops_before_the_section_and_the_export(keeper):
    log = []

    class Broken(Receiver):
        def df_did_change(self):
            raise RuntimeError("tab failed")

    keeper.register_wrangler(Broken(log, "tab"))
    keeper.register_tab_section(Receiver(log, "section"))
    step = StepStub(frame())
    with pytest.raises(RuntimeError, match="tab failed"):
        keeper.update_transformation(step)
    assert keeper.transformations == [step] and log == [] and keeper.wrangler.grid.messages == []


def test_undo_is_possible_counts_the_undone_steps(keeper):
    assert not keeper.undo_is_possible()
    for _ in range(4):
        add_step(keeper)
    for _ in range(3):
        assert keeper.undo_is_possible()
        keeper.undo()
    assert not keeper.undo_is_possible()


# Two undos, a new step, then undo as often as offered: the step that would
# become the newest has given up its DataFrame, so no undo reaches it.
@pytest.mark.parametrize("levels", [1, 2, 3])
def test_undo_never_reaches_a_released_step(df, undo_levels, levels):
    undo_levels(levels)
    keeper = FrameKeeper(df, {"df": df})
    for _ in range(levels + 3):
        add_step(keeper)
    keeper.undo()
    keeper.undo()
    add_step(keeper)
    for _ in range(levels + 3):
        if keeper.undo_is_possible():
            assert keeper.get_penultimate_df() is not None
        keeper.undo()
        assert isinstance(keeper.get_current_df(), pd.DataFrame)
    assert not keeper.undo_is_possible()
    current = keeper.get_current_df()
    keeper.undo()  # called without asking: still nothing is exposed
    assert keeper.get_current_df() is current


def test_try_to_move_ignores_an_empty_origin(keeper):
    target = []
    keeper._try_to_move_last_item_to_another_list(origin=[], target=target)
    keeper._try_to_move_last_item_to_another_list(origin=[1, 2], target=target)
    assert target == [2]


def test_is_new_transformation_compares_by_identity(keeper):
    step = add_step(keeper)
    twin = StepStub(step.result["result_df"])
    twin.result = step.result
    assert not keeper.is_new_transformation(step)
    assert keeper.is_new_transformation(twin)


def test_preview_columns_selection_follows_the_steps(keeper):
    keeper.set_preview_columns_selection(["a"])
    first = add_step(keeper)
    assert keeper.get_preview_columns_selection() is None
    keeper.set_preview_columns_selection(["b"])
    assert first.result["preview_columns_selection"] == ["b"]
    add_step(keeper)
    keeper.set_preview_columns_selection(["c"])
    keeper.undo()
    assert keeper.get_preview_columns_selection() == ["b"]
    keeper.undo()
    assert keeper.get_preview_columns_selection() == ["a"]


def test_set_initial_user_code_stores_none(keeper):
    keeper.set_initial_user_code(None)
    assert keeper.get_initial_user_code() is None


def test_readers_raise_key_error_for_an_incomplete_record(keeper):
    step = add_step(keeper)
    del step.result["new_df_name"]
    with pytest.raises(KeyError):
        keeper.get_current_df_name()


def live_frames(refs):
    gc.collect()
    return sum(ref() is not None for ref in refs)


@pytest.mark.parametrize("levels", [1, 3])
@pytest.mark.parametrize("show_live_code_export", [True, False])
def test_the_undo_window_holds_at_most_undo_levels_plus_one_results(df, undo_levels, levels, show_live_code_export):
    undo_levels(levels)
    config.set_option("global.show_live_code_export", show_live_code_export)
    keeper = FrameKeeper(df, {"df": df})
    refs = []
    for number in range(12):
        result_df = pd.DataFrame({"v": np.arange(1000) + number})
        refs.append(weakref.ref(result_df))
        keeper.update_transformation(StepStub(result_df))
        del result_df
        assert live_frames(refs) == min(number + 1, levels + 1)
    for _ in range(levels):
        keeper.undo()
    assert live_frames(refs) == levels + 1


# --- Steps view --------------------------------------------------------------------


def rows(widget):
    out = []
    for child in widget.children:
        if isinstance(child, widgets.Button):
            out.append(("button", child.description, child.icon))
        else:
            out.append(child.value)
    return out


def test_nothing_to_show(keeper):
    widget = keeper.render_steps()
    assert type(widget) is widgets.HTML
    assert widget.value == "Currently, there is nothing to show. Please add some transformations"


def test_normalization_only_lists_the_applied_normalizations():
    obj = pd.Series([1, 2], index=["x", "y"])
    keeper = FrameKeeper(obj, {"obj": obj})
    assert rows(keeper.render_steps()) == [
        "<b>Automatic dataframe normalization:</b>",
        "Normalize series via converting to dataframe",
        "Normalize row index via reset",
        "Normalize column names via converting them into strings",
    ]


def test_normalization_rows_follow_the_order_of_the_normalizations():
    obj = pd.DataFrame([[1, 2, 3]], columns=pd.MultiIndex.from_tuples([(1, "a"), (1, "a"), (2, "b")]), index=[0.5])
    keeper = FrameKeeper(obj, {"obj": obj})
    assert rows(keeper.render_steps()) == [
        "<b>Automatic dataframe normalization:</b>",
        "Normalize columns via flattening multi-index columns",
        "Normalize row index via reset",
        "Normalize column names via renaming duplicate names",
    ]


def test_steps_only_lists_descriptions_and_the_edit_button(keeper):
    add_step(keeper, description="Dropped <b>a</b>")
    add_step(keeper, description="Renamed")
    add_step(keeper, description="Undone")
    keeper.undo()
    assert rows(keeper.render_steps()) == ["Dropped <b>a</b>", "Renamed", ("button", "Edit last step", "pencil")]


def test_normalization_and_steps_show_both_headers():
    obj = pd.DataFrame([[1]], columns=[7])
    keeper = FrameKeeper(obj, {"obj": obj})
    add_step(keeper, description="Step one")
    assert rows(keeper.render_steps()) == [
        "<b>Automatic dataframe normalization:</b>",
        "Normalize column names via converting them into strings",
        "<b>Manual user transformations:</b>",
        "Step one",
        ("button", "Edit last step", "pencil"),
    ]


def test_no_edit_button_once_undo_is_not_possible(df, undo_levels):
    undo_levels(1)
    keeper = FrameKeeper(df, {"df": df})
    add_step(keeper, description="A")
    add_step(keeper, description="B")
    keeper.undo()
    assert rows(keeper.render_steps()) == ["A"]


def test_step_normalization_shows_in_the_description(keeper):
    add_step(keeper, pd.Series([1, 2], name="s"), description="Picked column")
    assert rows(keeper.render_steps())[0] == "Picked column and, afterwards, normalized dataframe"


def test_normalization_rows_carry_no_text_from_the_data():
    obj = pd.DataFrame([[1, 2]], columns=["<script>x</script>", "<script>x</script>"], index=["<i>r</i>"])
    keeper = FrameKeeper(obj, {"obj": obj})
    assert not any("script" in row or "<i>" in row for row in rows(keeper.render_steps()))


def test_edit_last_step_logs_then_opens_the_last_step_in_the_side_window(keeper, usage_log, sync_mode):
    log = []
    keeper.register_wrangler(Receiver(log, "tab"))
    add_step(keeper)
    button = keeper.render_steps().children[-1]
    newer = add_step(keeper)
    assert len(button._click_handlers.callbacks) == 2
    button.test_click()
    assert newer.shown_in == ["tab side window"]
    event = usage_log[-1]
    assert (event.kind, event.category, event.location, event.action) == (
        "action",
        "general",
        "HistoryView",
        "click edit last transformation button",
    )


def test_edit_last_step_does_nothing_once_no_step_can_be_edited(keeper, usage_log):
    keeper.register_wrangler(Receiver([], "tab"))
    step = add_step(keeper)
    button = keeper.render_steps().children[-1]
    keeper.undo()
    button.test_click()  # no step left
    assert step.shown_in == []
    assert usage_log[-1].action == "click edit last transformation button"
    keeper._open_edit_last_transformation("ignored", key="ignored")
    assert step.shown_in == []


def test_edit_last_step_never_opens_a_step_whose_input_was_released(df, undo_levels):
    undo_levels(1)
    keeper = FrameKeeper(df, {"df": df})
    keeper.register_wrangler(Receiver([], "tab"))
    for _ in range(3):
        add_step(keeper)
    button = keeper.render_steps().children[-1]
    keeper.undo()  # the newest step's input (the first step) was released
    assert keeper.transformations[0].result["result_df"] is None
    button.test_click()
    assert all(step.shown_in == [] for step in keeper.transformations)


def test_a_stale_edit_button_opens_the_last_step_while_its_input_is_kept_even_if_undo_is_not(df, undo_levels, sync_mode):
    undo_levels(1)
    keeper = FrameKeeper(df, {"df": df})
    keeper.register_wrangler(Receiver([], "tab"))
    first = add_step(keeper)
    second = add_step(keeper)
    button = keeper.render_steps().children[-1]
    keeper.undo()  # the undo window is used up; the first step stands on the initial DataFrame
    assert not keeper.undo_is_possible()
    button.test_click()
    assert first.shown_in == ["tab side window"] and second.shown_in == []
    keeper.redo()  # the second step stands again on the first step's kept result
    button.test_click()
    assert second.shown_in == ["tab side window"]


# --- Namespace services ------------------------------------------------------------


def test_user_imported_compares_objects_by_identity(df):
    import math as maths

    keeper = FrameKeeper(df, {"maths": maths, "pi": maths.pi})
    assert keeper.user_imported(maths)
    assert not keeper.user_imported(np)
    assert not keeper.user_imported(3.141592653589793)  # equal, not the same object
    assert not keeper.user_imported(None)
    keeper.symbols["nothing"] = None
    assert keeper.user_imported(None)
    keeper.symbols.clear()
    assert not keeper.user_imported(maths)


def test_symbols_with_masked_df(keeper, df):
    masked = keeper.get_symbols_with_masked_df()
    assert masked == {"df": df} and masked is not keeper.symbols
    assert keeper.get_symbols_with_masked_df(None)["df"] is df
    step = add_step(keeper, new_df_name="clean")
    mask = frame(m=[1])
    masked = keeper.get_symbols_with_masked_df(mask)
    assert masked["clean"] is mask and masked["df"] is keeper.symbols["df"]
    masked["new"] = 1
    del masked["df"]
    assert "new" not in keeper.symbols and "df" in keeper.symbols
    assert keeper.get_symbols_with_masked_df()["clean"] is step.result["result_df"]
