"""Steps that leave the undo window really free their DataFrames."""
import gc
import weakref

import ipywidgets
import numpy as np
import pandas as pd
import pytest

from morvantis import config
from ipywidgets.widgets.widget import _instances as _registered
from morvantis.frame_keeper import FrameKeeper
from morvantis.transformation_plugins import multi_column_retype as mcr
from morvantis.transformations import column_type_changer as ctc
from morvantis.transformations import user_snippet as us
from tests.support import opened_since, wait_for_analysis_builds


def single_column_step(keeper, target):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column="value")
    step.test_set_target_dtype(target)
    return step


def bulk_step(keeper, target):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_column_names(["value"])
    step.test_set_target_dtype(target)
    return step


@pytest.mark.parametrize("make_step", [single_column_step, bulk_step])
def test_released_steps_free_their_dataframes(sync_mode, make_step):
    config.set_option("global.undo_levels", 1)
    df = pd.DataFrame({"value": np.arange(1000, dtype="int64")})
    keeper = FrameKeeper(df, {}, df_name="df")
    results = []
    for target in ["float64", "float32"] * 3:
        step = make_step(keeper, target)
        step.execute()
        results.append(weakref.ref(step.result["result_df"]))
    gc.collect()
    alive = [ref() is not None for ref in results]
    # The newest undo_levels + 1 steps keep their DataFrames; older ones are gone
    # although their step objects (with their selectors) are still listed.
    assert alive == [False, False, False, False, True, True]
    assert keeper.get_current_df()["value"].dtype == np.dtype("float32")


@pytest.mark.parametrize("code", ["df.assign(s{n}={n})", "df = df.assign(s{n}={n})"], ids=["expression", "statements"])
def test_snippet_steps_free_their_dataframes_too(sync_mode, code):
    config.set_option("global.undo_levels", 1)
    keeper = FrameKeeper(pd.DataFrame({"value": np.arange(1000)}), {}, df_name="df")
    steps, results = [], []  # the forms stay open, as in the interface
    for n in range(6):
        step = us.UserSnippet(frame_keeper=keeper)
        step.input_.value = code.format(n=n)
        step.execute()
        steps.append(step)
        results.append(weakref.ref(step.result["result_df"]))
    gc.collect()
    assert [ref() is not None for ref in results] == [False, False, False, False, True, True]
    assert list(keeper.get_current_df().columns) == ["value", *(f"s{n}" for n in range(6))]


# --- long sessions: steps, undos, redos and edits --------------------------------


class Session:
    """A FrameKeeper driven like a user would, with every step object kept (as
    open forms keep theirs) and a weak reference to every result made."""

    def __init__(self, undo_levels):
        config.set_option("global.undo_levels", undo_levels)
        self.df = pd.DataFrame({"value": np.arange(1000, dtype="int64")})
        self.keeper = FrameKeeper(self.df, {}, df_name="df")
        self.steps = []
        self.results = []
        self.turn = 0

    def _executed(self, step):
        self.turn += 1
        step.test_set_target_dtype(["float64", "float32", "int32", "int16"][self.turn % 4])
        step.execute()
        self.results.append(weakref.ref(step.result["result_df"]))

    def new_step(self):
        step = single_column_step(self.keeper, "float64")
        self.steps.append(step)
        self._executed(step)

    def edit_last(self):
        # As the "Edit last step" button allows: the input of the last step is kept.
        history = self.keeper.transformations
        if history and (len(history) == 1 or history[-2].result["result_df"] is not None):
            self._executed(history[-1])

    def undo(self):
        if self.keeper.undo_is_possible():
            self.keeper.undo()

    def redo(self):
        if self.keeper.redo_is_possible():
            self.keeper.redo()

    def alive(self):
        gc.collect()
        return sum(ref() is not None for ref in self.results)


@pytest.mark.parametrize("undo_levels", [1, 3])
def test_steps_dropped_from_the_redo_list_free_their_dataframes(sync_mode, undo_levels):
    session = Session(undo_levels)
    for _ in range(8):
        session.new_step()
        session.undo()
    assert session.alive() <= undo_levels + 2
    # The one undone step that redo would bring back still holds its result.
    undone = session.keeper.redo_transformations
    assert len(undone) == 1 and undone[0].result["result_df"] is not None
    session.redo()
    assert session.keeper.get_current_df() is session.results[-1]()
    # Every dropped step, although its object lives on, holds no DataFrame.
    assert all(step.result["result_df"] is None for step in session.steps[:-1])


@pytest.mark.parametrize("undo_levels", [1, 3])
@pytest.mark.parametrize("seed", range(3))
def test_any_session_keeps_at_most_the_undo_window(sync_mode, undo_levels, seed):
    rng = np.random.default_rng(seed)
    session = Session(undo_levels)
    actions = [session.new_step, session.undo, session.redo, session.edit_last]
    for _ in range(30):
        actions[rng.choice(len(actions), p=[0.4, 0.25, 0.2, 0.15])]()
        assert session.alive() <= undo_levels + 2
        # Whatever was dropped, the current DataFrame and undo still work.
        current = session.keeper.get_current_df()
        assert isinstance(current, pd.DataFrame)
        if session.keeper.undo_is_possible():
            assert isinstance(session.keeper.get_penultimate_df(), pd.DataFrame)


def test_a_step_undone_and_executed_again_keeps_its_new_result(sync_mode):
    session = Session(3)
    session.new_step()
    step = session.steps[-1]
    session.undo()
    # Its form is still open: executing it again makes it a new step, which
    # drops the redo list it stood in.
    session._executed(step)
    assert session.keeper.transformations == [step]
    assert step.result["result_df"] is session.keeper.get_current_df()
    assert session.results[-1]() is session.keeper.get_current_df()


# --- closing the interface ----------------------------------------------------


def _session_in_the_interface(df):
    """Build the interface of df and use it: two steps, an undo, a form left
    open and one opened and abandoned; return the root and weak references to
    what it made."""
    from morvantis.wrangler import create_dataframe_ui

    before = set(_registered)
    root = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    keeper = root.frame_keeper
    wrangler = keeper.wrangler
    for target in ["float32", "int32"]:
        wrangler.open_transformation(ctc.ColumnTypeChanger)
        (step,) = wrangler.side_window_outlet.displayed_views()
        step.test_set_column_name("value")
        step.test_set_target_dtype(target)
        step.execute_button.click()
    wrangler.undo_button.click()
    wrangler.open_transformation(mcr.MultiColumnRetype)  # left open
    abandoned = ctc.ColumnTypeChanger(frame_keeper=keeper, column="value")  # a form never shown
    made = set(_registered) - before
    refs = {
        "frame_keeper": weakref.ref(keeper),
        "wrangler": weakref.ref(wrangler),
        "abandoned form": weakref.ref(abandoned),
        "abandoned form's button": weakref.ref(abandoned.execute_button),
        "grid": weakref.ref(wrangler.grid),
        "side window": weakref.ref(wrangler.side_window_outlet),
        "undo button": weakref.ref(wrangler.undo_button),
        "steps view": weakref.ref(wrangler.steps_outlet.children[0]),
        "open form": weakref.ref(wrangler.side_window_outlet.displayed_views()[0]),
        **{f"result {i}": weakref.ref(step.result["result_df"]) for i, step in enumerate(
            keeper.transformations + keeper.redo_transformations)},
    }
    return root, refs, made


@pytest.mark.parametrize("how", ["root", "close_all"])
def test_closing_the_interface_frees_its_manager_copies_and_widgets(sync_mode, how):
    import ipywidgets

    df = pd.DataFrame({"value": np.arange(1000, dtype="int64")})
    root, refs, made = _session_in_the_interface(df)
    assert made and all(ref() is not None for ref in refs.values())
    if how == "root":
        root.close()
    else:
        ipywidgets.Widget.close_all()
    del root
    gc.collect()
    # A widget that is not closed stays registered, and so alive.
    assert [name for name, ref in refs.items() if ref() is not None] == []
    left = [_registered[key] for key in made & set(_registered)]
    assert left == []


def test_closing_visits_only_the_interface_however_many_other_widgets_are_open(sync_mode, monkeypatch):
    import ipywidgets

    from morvantis.widgets import _ownership

    visited = []
    owned_by = _ownership._owned_by
    monkeypatch.setattr(_ownership, "_owned_by", lambda obj: visited.append(obj) or owned_by(obj))

    def heap_walk(*objects):
        raise AssertionError("closing searched the whole heap")

    monkeypatch.setattr(gc, "get_referrers", heap_walk)
    df = pd.DataFrame({"value": np.arange(1000, dtype="int64")})
    counts = []
    for others in (0, 20_000):
        crowd = [ipywidgets.Layout() for _ in range(others)]
        root, _refs, made = _session_in_the_interface(df)
        visited.clear()
        root.close()
        counts.append(len(visited))
        assert not made & set(_registered)
        for widget in crowd:
            widget.close()
    assert counts[0] == counts[1] and counts[0] < 4 * len(made)


def test_closing_one_interface_leaves_another_working(sync_mode):
    df = pd.DataFrame({"value": np.arange(1000, dtype="int64")})
    first, _refs, _made = _session_in_the_interface(df)
    second, refs, made = _session_in_the_interface(df)
    first.close()
    gc.collect()
    assert made <= set(_registered)
    wrangler = second.frame_keeper.wrangler
    wrangler.redo_button.click()
    assert str(second.frame_keeper.get_current_df()["value"].dtype) == "int32"


@pytest.mark.parametrize("bulk", [False, True], ids=["one column", "bulk"])
def test_a_form_whose_column_changed_closes_with_the_interface(sync_mode, bulk):
    from morvantis.wrangler import create_dataframe_ui

    df = pd.DataFrame({"value": np.arange(100), "other": np.arange(100.0), "third": np.arange(100)})
    before = set(_registered)
    root = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
    keeper = root.frame_keeper
    step = mcr.MultiColumnRetype(frame_keeper=keeper) if bulk else ctc.ColumnTypeChanger(frame_keeper=keeper)
    for column in ["other", "third", "value"]:  # each choice makes a new selector
        if bulk:
            step.test_set_column_names([column])
        else:
            step.test_set_column_name(column)
    step.test_set_target_dtype("float32")
    step.execute()
    refs = [weakref.ref(keeper), weakref.ref(keeper.get_current_df())]
    root.close()
    del root, keeper, step
    gc.collect()
    assert [ref() for ref in refs] == [None, None]
    assert set(_registered) <= before


# --- interfaces closed after a failed step ------------------------------------------------


def _fail_in_custom_code(root):
    from tests.support import wait_until_idle

    wrangler = root.frame_keeper.wrangler
    for code in ("df.assign(good=1)", "raise ValueError('boom')"):
        wrangler.open_transformation(us.UserSnippet)
        form = wrangler.side_window_outlet.displayed_views()[-1]
        form.input_.value = code
        form.execute()
        wait_until_idle(root.frame_keeper)
    assert wrangler.side_window_outlet.has_error()


def _fail_in_the_plot_creator(root, monkeypatch):
    from morvantis.views.plot_creator import PlotCreator

    def failing_update(self):
        raise KeyError(f"no figure for {self.frame_keeper!r}")

    root.frame_keeper.wrangler.open_tab_view("morvantis.views.plot_creator", "PlotCreator")
    creator = next(window.view for window in root.tab_windows if isinstance(window.view, PlotCreator))
    monkeypatch.setattr(PlotCreator, "_update_figure", failing_update)
    creator.force_figure_update()


@pytest.mark.parametrize("fail", ["custom code", "plot creator"])
def test_an_interface_closed_after_a_failed_step_is_freed(background, usage_log, monkeypatch, fail):
    from morvantis.wrangler import create_dataframe_ui

    df = pd.DataFrame({"value": np.arange(1000)})
    before = set(_registered)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    keeper = weakref.ref(root.frame_keeper)
    if fail == "custom code":
        _fail_in_custom_code(root)
    else:
        _fail_in_the_plot_creator(root, monkeypatch)
    assert any(event.kind == "error" for event in usage_log)  # the error was logged
    root.close()
    del root
    gc.collect()
    assert keeper() is None  # the log's record of the error holds no frame of the interface
    assert [type(widget).__name__ for widget in (_registered[k] for k in set(_registered) - before)] == []


# --- interfaces closed after analysis views ------------------------------------------------

ANALYSIS_DF = pd.DataFrame(
    {
        "n": np.arange(40) % 7,
        "x": np.linspace(0.0, 1.0, 40),
        "t": list("abcd") * 10,
    }
)


def _build_every_page(root, before, threads):
    """Build what the interface shows, as a user clicking through it would:
    every page of every tab and accordion, once, and, once per kind, a
    glimpse row, a column's button and a predictor's details (each opens a
    new tab), three levels deep; returns the kinds clicked."""
    selected, clicked = set(), set()
    for _level in range(3):
        wait_for_analysis_builds(threads)
        acted = False
        for widget in opened_since(before):
            if widget.comm is None:
                continue
            if isinstance(widget, (ipywidgets.Tab, ipywidgets.Accordion)):
                for index in range(len(widget.children)):
                    if (widget.model_id, index) not in selected:
                        selected.add((widget.model_id, index))
                        widget.selected_index = index
                        acted = True
            kind = type(widget).__name__
            if isinstance(widget, ipywidgets.Button) and widget.description.startswith(("show '", "show details")):
                kind = widget.description[:6]
            if kind in ("GlimpseRow", "show '", "show d") and kind not in clicked:
                clicked.add(kind)
                widget.click()
                acted = True
        if not acted:
            break
    wait_for_analysis_builds(threads)
    return clicked


@pytest.mark.parametrize(
    "view, args",
    [
        ("explore", ()),  # glimpse, predictor patterns, correlations; a glimpse row's summary
        ("columns", ()),  # the column list; a column's summary
        ("column_summary", ("x",)),  # its tabs: the histogram, predictors and their details, relations
        ("column_summary", ("t",)),
        ("plot", ("t", "x")),  # a relation view
        ("predictors", ("n",)),
    ],
    ids=lambda value: "-".join(value) if isinstance(value, tuple) else value,
)
def test_an_interface_closed_after_its_analysis_views_were_built_is_freed(background, view, args):
    import threading

    from morvantis.viz import AnalysisView
    from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui

    df = ANALYSIS_DF.copy()
    threads = set(threading.enumerate())
    before = set(_registered)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    keeper = root.frame_keeper
    if view == "explore":
        keeper.wrangler.open_tab_view(*TAB_VIEWS[2][1:])
    else:
        root.add_tab(AnalysisView(view, view, args, frame_keeper=keeper, parent_tabs=root))
    clicked = _build_every_page(root, before, threads)
    assert len(root.tab_windows) >= 2 + bool(clicked)
    keeper_ref = weakref.ref(keeper)
    root.close()
    wait_for_analysis_builds(threads)
    del root, keeper
    gc.collect()
    assert keeper_ref() is None
    assert [type(widget).__name__ for widget in (_registered[k] for k in set(_registered) - before)] == []


# --- an interface a loader made ------------------------------------------------------------


@pytest.mark.parametrize("executions", [1, 2], ids=["executed once", "executed again"])
def test_an_interface_made_by_a_loader_is_freed_when_closed_or_replaced(background, executions):
    import threading
    import time

    import ipywidgets

    from morvantis.wrangler import TAB_VIEWS
    from tests.helper.test_loader import NumbersLoader
    from tests.support import IDLE_WAIT, wait_until_idle

    threads = set(threading.enumerate())
    box = ipywidgets.VBox()
    before = set(_registered)
    loader = NumbersLoader(symbols={}, parent_outlet=box)
    keepers = []
    for _ in range(executions):
        loader.execute()
        deadline = time.monotonic() + IDLE_WAIT
        while not (box.children and box.children[0].frame_keeper is loader.frame_keeper
                   and (not keepers or keepers[-1]() is not loader.frame_keeper)
                   and len(box.children[0].tab_windows) == 2):
            assert time.monotonic() < deadline, "the loader did not show its interface"
            time.sleep(0.01)
        section = box.children[0]
        keepers.append(weakref.ref(section.frame_keeper))
        section.tab_windows[1].view.open_tab_view(*TAB_VIEWS[2][1:])  # Explore
        wait_for_analysis_builds(threads)
        wait_until_idle(section.frame_keeper)
    section.close()
    wait_for_analysis_builds(threads)
    del section, loader
    gc.collect()
    assert [ref() is None for ref in keepers] == [True] * executions
    assert [type(widget).__name__ for widget in (_registered[k] for k in set(_registered) - before)] == []


@pytest.mark.parametrize("executions", [1, 2], ids=["its code runs", "one more waits its turn"])
def test_a_loader_whose_interface_closes_while_it_executes_again_builds_nothing(background, usage_log, executions):
    import threading
    import time

    from morvantis.helper.actions import queue_of
    from morvantis.plugins import DF_NEW
    from tests.helper.test_loader import CodeLoader
    from tests.support import IDLE_WAIT

    def wait_for(condition, what):
        deadline = time.monotonic() + IDLE_WAIT
        while not condition():
            assert time.monotonic() < deadline, what
            time.sleep(0.01)

    started, release = threading.Event(), threading.Event()
    symbols = {"started": started, "release": release}
    code = f"import pandas as pd\nstarted.set()\nrelease.wait({IDLE_WAIT})\n{DF_NEW} = pd.DataFrame({{'n': [1, 2]}})\n"
    box = ipywidgets.VBox()  # the caller's: it stays open, and empty
    threads, before = set(threading.enumerate()), set(_registered)
    loader = CodeLoader(code=code, symbols=symbols, parent_outlet=box)
    release.set()
    loader.execute()
    wait_for(lambda: not queue_of(loader).is_busy(), "the loader did not show its interface")
    section, keepers = box.children[0], [weakref.ref(loader.frame_keeper)]
    started.clear()
    release.clear()
    for _ in range(executions):
        loader.execute()
    try:
        assert started.wait(IDLE_WAIT)
        section.close()
    finally:
        release.set()
    wait_for(lambda: not queue_of(loader).is_busy(), "the loader's executions did not end")
    wait_for_analysis_builds(threads)
    keepers.append(weakref.ref(loader.frame_keeper))
    assert box.children == () and box.comm is not None
    assert [event.action for event in usage_log if event.kind == "error"] == []
    assert [type(widget).__name__ for widget in (_registered[k] for k in set(_registered) - before)] == []
    del section, loader
    gc.collect()
    assert [ref() is None for ref in keepers] == [True, True]


# --- views whose shown content was replaced ------------------------------------------

REPLACED_DF = pd.DataFrame(
    {
        "x": np.linspace(0.0, 1.0, 60),
        "n": np.arange(60) % 5,
        "t": list("abc") * 20,
        "many": [f"v{i % 40}" for i in range(60)],
        "gaps": [np.nan if i % 7 == 0 else float(i) for i in range(60)],
    }
)


def _opened(before, kind):
    return [widget for widget in (_registered[key] for key in set(_registered) - before if key in _registered)
            if type(widget).__name__ == kind and widget.comm is not None]


def _choose_other_columns(before, wait, times, same=False):
    """Choose another column in the second column dropdown, ``times`` times
    (with ``same``, every other time the column of the first dropdown)."""
    first, second = [dropdown for dropdown in _opened(before, "Singleselect") if dropdown.placeholder == "Choose column"]
    others = [column for column in REPLACED_DF.columns if column != first.value]
    for number in range(times):
        second.value = first.value if same and number % 2 == 0 else others[(number + 1) % len(others)]
        wait()


def _select_rows(before, wait, times):
    """Select one row after another in the grid of values whose rows open their subset."""
    (grid,) = [grid for grid in _opened(before, "PreviewGrid") if grid._selection_handlers.callbacks]
    for number in range(times):
        grid.grid.selections = [{"r1": number, "r2": number, "c1": 0, "c2": 0}]
        wait()


def _move_the_bins_slider(before, wait, times):
    (slider,) = [slider for slider in _opened(before, "IntSlider") if slider.description == "bins"]
    for number in range(times):
        slider.value = 3 + number
        wait()


# (view, its arguments, what replaces what it shows): each replacement makes
# new content the view never shows again.
REPLACEMENTS = {
    "comparison of the dropdowns' columns": ("bivariate_plot", (), _choose_other_columns),
    "comparison of a column with itself": (
        "bivariate_plot", (), lambda before, wait, times: _choose_other_columns(before, wait, times, same=True)),
    "subset of the selected values": ("cat_to_cat_uniques_table", ("many", "t"), _select_rows),
    "uniques table of the bins": ("numeric_to_cat_drilldown", ("x", "t"), _move_the_bins_slider),
    # The progress bar gives way to the report once, while the view builds.
    "missing values report": ("missing_values", ("gaps",), lambda before, wait, times: None),
}


@pytest.mark.parametrize(
    "case, times",
    [(case, times) for case in REPLACEMENTS for times in ((1, 4) if case != "missing values report" else (1,))],
)
def test_a_view_whose_content_was_replaced_leaves_nothing_open_and_frees_its_manager(background, case, times):
    import threading

    from morvantis.viz import AnalysisView
    from morvantis.wrangler import create_dataframe_ui

    view, args, replace = REPLACEMENTS[case]
    threads = set(threading.enumerate())
    before = set(_registered)
    df = REPLACED_DF.copy()
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    keeper = weakref.ref(root.frame_keeper)
    root.add_tab(AnalysisView(view, view, args, frame_keeper=root.frame_keeper, parent_tabs=root))
    wait_for_analysis_builds(threads)
    replace(before, lambda: wait_for_analysis_builds(threads), times)
    root.close()
    wait_for_analysis_builds(threads)
    del root
    gc.collect()
    assert [type(widget).__name__ for widget in opened_since(before)] == []
    assert keeper() is None


def test_a_large_histogram_redrawn_keeps_one_spinner_and_leaves_nothing_after_close(background):
    import threading

    from morvantis.trevik.binned_chart_widget import BinnedChartWidget
    from morvantis.viz import AnalysisView
    from morvantis.wrangler import create_dataframe_ui

    # More values than the interactive figure takes: a picture drawn in the
    # background, with a spinner in its loader meanwhile.
    df = pd.DataFrame({"x": np.random.default_rng(0).normal(size=150_000)})
    threads = set(threading.enumerate())
    before = set(_registered)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    root.add_tab(AnalysisView("column_summary", "x", ("x",), frame_keeper=root.frame_keeper, parent_tabs=root))
    wait_for_analysis_builds(threads)
    (histogram,) = [widget for widget in opened_since(before) if isinstance(widget, BinnedChartWidget)]
    assert histogram._state["plotting_backend"] == "seaborn"
    redraws = [
        lambda: setattr(histogram.bin_width_slider, "value", histogram.bin_width_slider.max / 2),
        lambda: histogram._zoom_histogram(None, (-1.0, 1.0)),
        lambda: histogram._zoom_histogram(None, (-0.5, 0.5)),
        lambda: histogram.undo_zoom_button.click(),
        lambda: histogram.reset_zoom_button.click(),
    ]
    counts = []
    for redraw in redraws:
        redraw()
        wait_for_analysis_builds(threads)
        assert histogram.loader_outlet.children == ()  # drawn: the spinner is out of sight
        counts.append(len(opened_since(before)))
    assert counts == [counts[0]] * len(redraws)
    del histogram
    root.close()
    wait_for_analysis_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []
