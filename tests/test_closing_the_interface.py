"""A closed interface is finished: the actions that waited their turn do not
run, nothing is built on it afterwards, and no widget it made, or makes while
an action or its build ends, stays open."""

import collections
import importlib
import random
import threading
import time
import types

import ipywidgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

import morvantis as mvx
from morvantis import _environment, _ui_builder, config
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import panel_kinds
from morvantis.helper.actions import ActionQueue, queue_of
from morvantis.helper.gui_outlets import Window
from morvantis.loaders.sample_frame import SampleFrame
from morvantis.plugins import DF_NEW, DF_OLD, LoaderPlugin, TransformationPlugin
from morvantis.setup import user_symbols
from morvantis.transformations import user_snippet as us
from morvantis.trevik.base import css_spinner
from morvantis.widgets import _ownership
from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui
from tests.support import opened_since, wait_for_analysis_builds, wait_until_idle


def wait_until(condition, timeout=60, message="timed out"):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, message
        time.sleep(0.01)


# --- the queue -----------------------------------------------------------------------


def test_a_closed_queue_drops_what_waits_and_runs_then_after_the_running_action(background):
    queue, ran = ActionQueue(), []
    release = threading.Event()
    queue.submit(lambda: (ran.append("running"), release.wait(60)))
    waiting = [queue.submit(ran.append, f"waiting {n}") for n in range(3)]
    wait_until(lambda: ran == ["running"])
    queue.close(then=lambda: ran.append("then"))
    assert all(not ticket.is_alive() for ticket in waiting)  # nobody waits for them
    later = queue.submit(ran.append, "submitted after the close")
    assert not later.is_alive()
    release.set()
    wait_until(lambda: not queue.is_busy())
    assert ran == ["running", "then"]


@pytest.mark.parametrize("asynchronous", [True, False], ids=["background", "synchronous"])
def test_a_closed_idle_queue_runs_nothing_after(monkeypatch, asynchronous):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", not asynchronous)
    queue, ran = ActionQueue(), []
    queue.close(then=lambda: ran.append("then"))  # nothing ran, nothing to close after
    queue.submit(ran.append, "after")
    assert ran == [] and not queue.is_busy()


# --- closing while a step runs -----------------------------------------------------------


def test_closing_while_a_step_runs_drops_the_queued_ones_and_builds_nothing(background):
    config.set_option("global.undo_levels", 10)
    df = pd.DataFrame({"t": ["a", "b"]})
    symbols = {"df": df}
    before = set(_instances)
    root = create_dataframe_ui(df, symbols, df_name="df")
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    started = threading.Event()
    release = threading.Event()
    symbols["started"], symbols["release"] = started, release

    slow = us.UserSnippet(frame_keeper=keeper)
    slow.input_.value = "(started.set(), release.wait(60), df.assign(slow=1))[2]"
    slow.execute()
    assert started.wait(60)
    queued = us.UserSnippet(frame_keeper=keeper)
    queued.input_.value = "df.assign(queued=2)"
    queued.execute()  # waits its turn behind the slow step
    wrangler.undo_button.click()
    root.close()
    release.set()
    wait_until(lambda: not queue_of(keeper).is_busy(), message="the queue did not end")

    # The step that ran at the close ended; none of those that waited ran.
    assert list(symbols[keeper.get_current_df_name()].columns) == ["t", "slow"]
    assert [step is slow for step in keeper.transformations] == [True]
    assert queued.result is None
    # The steps view was not rebuilt on the closed interface, and whatever the
    # ending step made is closed.
    assert opened_since(before) == []


# --- "Edit last step" and forms during and after the close -----------------------------


@pytest.mark.parametrize("edit", ["waits its turn", "has started"])
def test_an_edit_of_the_last_step_during_the_close_never_starts_or_ends_without_an_error(
    background, monkeypatch, usage_log, capfd, edit
):
    df = pd.DataFrame({"t": ["a", "b"]})
    started, release = threading.Event(), threading.Event()
    symbols = {"df": df, "started": started, "release": release}
    # The worker has gone past the action that ran at the close: it started
    # the edit, or the close's second pass after that action.
    moved_on, edit_started, edit_goes_on = threading.Event(), threading.Event(), threading.Event()
    edits = []
    open_edit = FrameKeeper._open_edit_last_transformation

    def watched_edit(keeper, *args, **kwargs):
        edits.append(keeper)
        moved_on.set()
        if edit == "has started":
            edit_started.set()
            assert edit_goes_on.wait(60)
        return open_edit(keeper, *args, **kwargs)

    monkeypatch.setattr(FrameKeeper, "_open_edit_last_transformation", watched_edit)
    close_again = getattr(_ui_builder, "_close_again", None)

    def watched_close_again(*args):
        moved_on.set()
        return close_again(*args)

    monkeypatch.setattr(_ui_builder, "_close_again", watched_close_again, raising=False)
    before = set(_instances)
    root = create_dataframe_ui(df, symbols, df_name="df")
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    first = us.UserSnippet(frame_keeper=keeper)
    first.input_.value = "df.assign(first=1)"
    first.execute()
    wait_until_idle(keeper)
    edit_button = wrangler.steps_outlet.children[0].children[-1]
    assert edit_button.description == "Edit last step"

    if edit == "waits its turn":
        # A step runs, the edit waits behind it, and the close takes long (as
        # on a large interface): the step ends while the close still runs.
        slow = us.UserSnippet(frame_keeper=keeper)
        slow.input_.value = "(started.set(), release.wait(60), df.assign(slow=1))[2]"
        slow.execute()
        assert started.wait(60)
        edit_button.click()
        close_tree = _ownership.close_tree

        def slow_close_tree(widget, keep=frozenset()):
            if threading.current_thread() is threading.main_thread() and not release.is_set():
                release.set()
                assert moved_on.wait(60), "the worker did not go on after the step"
            return close_tree(widget, keep)

        monkeypatch.setattr(_ownership, "close_tree", slow_close_tree)
        root.close()
    else:
        edit_button.click()
        assert edit_started.wait(60)
        root.close()
        edit_goes_on.set()
    wait_until(lambda: not queue_of(keeper).is_busy(), message="the queue did not end")

    assert len(edits) == (0 if edit == "waits its turn" else 1)
    assert [event.action for event in usage_log if event.kind == "error"] == []
    assert "Error in a morvantis background task" not in capfd.readouterr().err
    assert [type(widget).__name__ for widget in opened_since(before)] == []


@pytest.mark.parametrize("asynchronous", [True, False], ids=["background", "synchronous"])
@pytest.mark.parametrize("closed_by", ["its close control", "another form opened"])
def test_a_form_whose_window_closed_it_runs_nothing_when_its_execute_is_clicked(
    monkeypatch, usage_log, capfd, asynchronous, closed_by
):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", not asynchronous)
    df = pd.DataFrame({"t": ["a", "b"]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    side = wrangler.side_window_outlet
    wrangler.open_transformation(us.UserSnippet)
    (closed,) = side.displayed_views()
    closed.input_.value = "df.assign(closed=1)"
    if closed_by == "its close control":
        side.close_button.click()
    else:
        wrangler.open_transformation(us.UserSnippet)
    assert closed.input_.comm is None  # the window closed the form it dropped
    closed.execute_button.click()  # from code: the page cannot click it any more
    wait_until_idle(keeper)
    assert keeper.transformations == [] and list(keeper.get_current_df().columns) == ["t"]

    # An open form runs as before, and its step opens again for editing.
    wrangler.open_transformation(us.UserSnippet)
    form = side.displayed_views()[-1]
    form.input_.value = "df.assign(open=1)"
    form.execute_button.click()
    wait_until_idle(keeper)
    assert list(keeper.get_current_df().columns) == ["t", "open"]
    wrangler.steps_outlet.children[0].children[-1].click()  # "Edit last step"
    wait_until_idle(keeper)
    assert side.displayed_views()[-1] is form and form.input_.comm is not None
    assert [event.action for event in usage_log if event.kind == "error"] == []
    assert "Error in a morvantis background task" not in capfd.readouterr().err
    root.close()


@pytest.mark.parametrize("shown_first", [True, False], ids=["shown in the interface", "never shown"])
def test_a_kept_form_of_a_closed_interface_shown_again_says_it_closed(sync_mode, monkeypatch, usage_log, shown_first):
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    df = pd.DataFrame({"t": ["a", "b"]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    form = us.UserSnippet(frame_keeper=root.frame_keeper)
    if shown_first:
        root.frame_keeper.wrangler.display_transformation(form)
    root.close()
    form._ipython_display_()  # the variable's cell run again: no widget error
    side = shown[-1].tab_windows[0].view.side_window_outlet
    assert side.displayed_views() == [] and side.has_error()
    assert "closed with its interface" in side.error_outlet.children[0].value
    assert form.input_.comm is None and root.frame_keeper.transformations == []


# --- what the user holds -------------------------------------------------------------------

PIVOT, PLOT = TAB_VIEWS[0], TAB_VIEWS[1]


def pivot_window(root):
    """Open a Pivot table in the interface ``root``; return its tab's window."""
    root.frame_keeper.wrangler.open_tab_view(*PIVOT[1:])
    window = root.tab_windows[-1]
    assert type(window.view).__name__ == PIVOT[2]
    return window


@pytest.mark.parametrize(
    "closed",
    [
        "a Pivot table tab",
        "the interface that showed a Pivot table",
        "a loader's interface that showed a Pivot table",
        "a loader's interface replaced by its next execution",
    ],
)
def test_closing_leaves_open_what_the_user_holds_in_the_namespace(background, monkeypatch, closed):
    """The notebook's namespace holds a slider the user made, another
    DataFrame's interface and the interface the close concerns; none of them
    is the closed view's to close."""
    threads = set(threading.enumerate())
    df = pd.DataFrame({"a": [1, 2, 3, 4], "t": list("xyxy")})
    other_df = pd.DataFrame({"b": [1.5, 2.5]})
    symbols = {"mvx": mvx, "df": df, "other_df": other_df, "slider": ipywidgets.IntSlider(value=3)}
    symbols["other_ui"] = create_dataframe_ui(other_df, symbols, df_name="other_df")
    held = [symbols["slider"], symbols["other_ui"]]
    held_widgets = [*_instances.values()]  # theirs, and what was open before
    before = set(_instances)
    if closed.startswith("a loader's"):
        # The sample-data loader as a notebook shows it: its code runs in the
        # notebook's namespace.
        monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: symbols)
        shown = []
        monkeypatch.setattr(panel_kinds, "display", shown.append)
        loader = SampleFrame()
        loader._ipython_display_()
        (loader_window,) = shown

        def executed():
            keeper = loader.frame_keeper
            loader.execute()
            wait_until(lambda: loader.frame_keeper is not keeper and not queue_of(loader).is_busy())
            return loader.frame_keeper.tab_section

        symbols["ui"] = executed()
    else:
        symbols["ui"] = create_dataframe_ui(df, symbols, df_name="df")
    window = pivot_window(symbols["ui"])
    wait_for_analysis_builds(threads)

    left_open = []  # what the package made that stays open, the pivot table closed
    if closed == "a Pivot table tab":
        window.tab.test_close()
        left_open = _ownership.tree_widgets(symbols["ui"])
        assert window.view not in left_open
    elif closed == "a loader's interface replaced by its next execution":
        replaced = symbols["ui"]
        symbols["ui"] = executed()
        assert replaced.comm is None  # the loader's, though the user holds it
        left_open = [loader_window, *_ownership.tree_widgets(symbols["ui"])]
    else:
        symbols["ui"].close()
    wait_until_idle(symbols["ui"].frame_keeper)
    wait_for_analysis_builds(threads)

    assert [type(widget).__name__ for widget in held_widgets if widget.comm is None] == []
    assert symbols["slider"].value == 3
    assert not {id(widget) for widget in left_open} - set(map(id, opened_since(before)))  # all open
    kept = {id(widget) for widget in left_open}
    assert [type(widget).__name__ for widget in opened_since(before) if id(widget) not in kept] == []
    # The interfaces left open work on.
    for ui in [symbols["other_ui"], *([symbols["ui"]] if left_open else [])]:
        wrangler = ui.frame_keeper.wrangler
        wrangler.open_transformation(us.UserSnippet)
        assert wrangler.side_window_outlet.displayed_views()[-1].input_.comm is not None
    for part in [*held, *left_open[:1]]:
        part.close()


SHARED = None  # a widget of this module, set by the test that uses it


class KeepsWhatTheUserMade(TransformationPlugin):
    """A plug-in (no name: never offered) that keeps, beside the input it
    makes, the notebook's slider, a widget of its own module and the main tab
    and root of another DataFrame's interface, and reads the slider for its
    code."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.users_slider = self.frame_keeper.symbols["slider"]
        self.controls = [SHARED, ipywidgets.Text(value="made by the form")]
        (other_interface,) = self.frame_keeper.symbols["interfaces"]
        self.linked = (other_interface.frame_keeper.wrangler, other_interface)

    def render(self):
        self.set_title("Add the slider's value")
        self.set_content(self.controls[1], self.execute_button)

    def get_description(self):
        return "Add the slider's value"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(n={self.users_slider.value})"


def _run_plug_in(df, symbols, plug_in):
    """An interface of ``df`` that ran one step of ``plug_in``: the interface and the plug-in's form."""
    root = create_dataframe_ui(df, symbols, df_name="df")
    wrangler = root.frame_keeper.wrangler
    wrangler.open_transformation(plug_in)
    form = wrangler.side_window_outlet.displayed_views()[-1]
    form.execute()
    wait_until_idle(root.frame_keeper)
    return root, form


def test_a_plug_in_closes_what_it_made_and_not_what_the_user_made(background, monkeypatch):
    monkeypatch.setitem(globals(), "SHARED", ipywidgets.Dropdown(options=["a"]))
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df, "slider": ipywidgets.IntSlider(value=7)}
    other_ui = create_dataframe_ui(df.copy(), symbols, df_name="other")
    symbols["interfaces"] = [other_ui]  # in no variable of its own
    others = _ownership.tree_widgets(other_ui)
    root, form = _run_plug_in(df, symbols, KeepsWhatTheUserMade)
    assert root.frame_keeper.get_current_df()["n"].tolist() == [7, 7]
    made = form.controls[1]
    root.close()
    wait_until_idle(root.frame_keeper)
    assert (symbols["slider"].comm is not None, SHARED.comm is not None, made.comm is None) == (True, True, True)
    assert [type(widget).__name__ for widget in others if widget.comm is None] == []
    for widget in (SHARED, symbols["slider"], other_ui):
        widget.close()


class UserPanel:
    """An object of the user's code that keeps a widget in an attribute."""

    def __init__(self):
        self.slider = ipywidgets.IntSlider(value=4)


# Where the notebook keeps the slider a plug-in reads, and how the plug-in
# reaches it from the namespace.
HELD_INSIDE = {
    "a list": (lambda: [ipywidgets.IntSlider(value=4)], lambda held: held[0]),
    "a dict": (lambda: {"slider": ipywidgets.IntSlider(value=4)}, lambda held: held["slider"]),
    "a tuple in a dict": (lambda: {"row": (ipywidgets.IntSlider(value=4),)}, lambda held: held["row"][0]),
    "an object's attribute": (UserPanel, lambda held: held.slider),
}


class ReadsANestedSlider(TransformationPlugin):
    """A plug-in (no name: never offered) that keeps the slider the notebook
    holds inside its variable ``controls``."""

    reach = None  # set by the test

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.slider = type(self).reach(self.frame_keeper.symbols["controls"])
        self.own_input = ipywidgets.Text(value="made by the form")

    def render(self):
        self.set_title("Add the slider's value")
        self.set_content(self.own_input, self.execute_button)

    def get_description(self):
        return "Add the slider's value"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(n={self.slider.value})"


@pytest.mark.parametrize("held_inside", HELD_INSIDE)
def test_a_plug_in_leaves_open_a_widget_the_user_keeps_inside_a_variable(background, monkeypatch, held_inside):
    make, reach = HELD_INSIDE[held_inside]
    monkeypatch.setattr(ReadsANestedSlider, "reach", staticmethod(reach))
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df, "controls": make()}
    slider = reach(symbols["controls"])
    root, form = _run_plug_in(df, symbols, ReadsANestedSlider)
    assert root.frame_keeper.get_current_df()["n"].tolist() == [4, 4]
    root.close()
    wait_until_idle(root.frame_keeper)
    assert (slider.comm is not None, form.own_input.comm is None) == (True, True)
    slider.close()


# What a plug-in's form owns is what was made for it (in its constructor, its
# render, its methods and the handlers of its own widgets), wherever it keeps
# it; what the notebook made is the notebook's, wherever the form keeps or
# shows it. Each plug-in below names both in ``users`` and ``own``.


class ShowsTheNotebooksSlider(TransformationPlugin):
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.slider = self.frame_keeper.symbols["slider"]

    def render(self):
        self.set_title("Add the slider's value")
        self.set_content(self.slider, self.execute_button)

    def users(self):
        return [self.slider]

    def own(self):
        return [self.execute_button, self.new_df_name_input]

    def get_description(self):
        return "Add the slider's value"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(n={self.slider.value})"


class KeepsItsInputsInADict(ShowsTheNotebooksSlider):
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.inputs = {"add": ipywidgets.IntText(value=1), "more": {"mul": (ipywidgets.IntText(value=2),)}}
        self.kept = {"the notebook's": self.slider}

    def render(self):
        self.set_title("Add")
        self.set_content(self.inputs["add"], self.execute_button)

    def own(self):
        return [self.inputs["add"], self.inputs["more"]["mul"][0], *super().own()]


class MakesInRenderAndInItsHandlers(ShowsTheNotebooksSlider):
    def render(self):
        self.set_title("Add rows")
        self.rows = ipywidgets.VBox([ipywidgets.Text(value="row 0"), self.slider])
        self.add_row = ipywidgets.Button(description="Add a row")
        # A handler that is no method of the form: what it makes is the form's all the same.
        self.add_row.on_click(lambda _button: setattr(
            self.rows, "children", (*self.rows.children, ipywidgets.Text(value="another row"))))
        self.set_content(self.rows, self.add_row, self.execute_button)

    def own(self):
        return [*self.add_row_and_rows(), *super().own()]

    def add_row_and_rows(self):
        return [self.add_row, *(child for child in self.rows.children if child is not self.slider)]


class KeepsItInAHelperObject(ShowsTheNotebooksSlider):
    class Panel:
        def __init__(self, slider):
            self.controls = [slider, ipywidgets.Dropdown(options=["a", "b"])]

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.panel = self.Panel(self.slider)

    def render(self):
        self.set_title("Add")
        self.set_content(ipywidgets.HBox(self.panel.controls), self.execute_button)

    def own(self):
        return [self.panel.controls[1], *super().own()]


class KeepsItWhereNoWalkLooks(ShowsTheNotebooksSlider):
    """Keeps its widgets deep in dicts, in a deque, in a namespace object, in
    a handler's closure only, behind a property made at first read; shows
    only one of them."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.deep = {"a": {"b": {"c": {"d": [ipywidgets.Text(value="five levels down")]}}}}
        self.queue = collections.deque([ipywidgets.Text(value="in a deque")])
        self.names = types.SimpleNamespace(note=ipywidgets.Text(value="in a namespace"))
        detail = ipywidgets.Text(value="in a closure")
        self.toggle = ipywidgets.ToggleButton()
        self.toggle.observe(lambda _change: detail.value, "value")
        self.closure_only = detail.__repr__  # only for the test's own look

    @property
    def lazy(self):
        if "_lazy" not in self.__dict__:
            self._lazy = ipywidgets.Text(value="made at first read")
        return self._lazy

    def render(self):
        self.set_title("Add")
        self.set_content(self.toggle, self.lazy, self.execute_button)

    def own(self):
        return [self.deep["a"]["b"]["c"]["d"][0], self.queue[0], self.names.note, self.closure_only.__self__,
                self.lazy, self.toggle, *super().own()]


class Parts:
    """Parts of a form written apart from it, as a mixin of the notebook's."""

    def render(self):
        self.set_title("Add")
        self.extra = ipywidgets.FloatText(value=1.5)
        self.set_content(self.slider, self.extra, self.execute_button)

    def own(self):
        return [self.extra, *ShowsTheNotebooksSlider.own(self)]


class RendersFromAMixin(Parts, ShowsTheNotebooksSlider):
    pass


FORM_PATTERNS = [ShowsTheNotebooksSlider, KeepsItsInputsInADict, MakesInRenderAndInItsHandlers,
                 KeepsItInAHelperObject, KeepsItWhereNoWalkLooks, RendersFromAMixin]
CLICK = {"content": {"data": {"method": "custom", "content": {"event": "click"}}}, "buffers": []}


@pytest.mark.parametrize("plug_in", FORM_PATTERNS, ids=lambda cls: cls.__name__)
@pytest.mark.parametrize("closed_by", ["its side window", "the interface, after its step ran"])
def test_a_plug_in_form_closes_what_was_made_for_it_and_never_the_notebooks_widgets(background, plug_in, closed_by):
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df, "slider": ipywidgets.IntSlider(value=5)}
    before = set(_instances)
    root = create_dataframe_ui(df, symbols, df_name="df")
    wrangler = root.frame_keeper.wrangler
    wrangler.open_transformation(plug_in)
    form = wrangler.side_window_outlet.displayed_views()[-1]
    if isinstance(form, MakesInRenderAndInItsHandlers):
        form.add_row._handle_msg(CLICK)  # a click on the page
        assert len(form.rows.children) == 3
    if closed_by == "its side window":
        wrangler.side_window_outlet.close_button.click()
    else:
        form.execute()
        wait_until_idle(root.frame_keeper)
        assert root.frame_keeper.get_current_df()["n"].tolist() == [5, 5]
        root.close()
        wait_until_idle(root.frame_keeper)
    assert [widget.comm is None for widget in form.users()] == [False] * len(form.users())
    assert [type(widget).__name__ for widget in form.own() if widget.comm is not None] == []
    root.close()
    wait_until_idle(root.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []  # the slider was made before
    assert symbols["slider"].comm is not None and symbols["slider"].layout.comm is not None
    symbols["slider"].close()


class CountedList(list):
    """A list of the notebook's that counts how often it is read."""

    reads = 0

    def __iter__(self):
        type(self).reads += 1
        return super().__iter__()

    def __len__(self):
        type(self).reads += 1
        return super().__len__()


def test_a_widget_the_user_made_on_a_thread_of_theirs_is_never_the_forms(background):
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df, "slider": ipywidgets.IntSlider(value=5)}
    root = create_dataframe_ui(df, symbols, df_name="df")
    wrangler = root.frame_keeper.wrangler
    wrangler.open_transformation(MakesInRenderAndInItsHandlers)
    form = wrangler.side_window_outlet.displayed_views()[-1]
    made = []
    thread = threading.Thread(target=lambda: made.append(ipywidgets.IntProgress(value=3)))
    thread.start()
    thread.join()
    form.add_row._handle_msg(CLICK)
    own = form.own()
    form.rows.children = (*form.rows.children, made[0])  # the form shows it
    wrangler.side_window_outlet.close_button.click()
    root.close()
    wait_until_idle(root.frame_keeper)
    assert (made[0].comm is not None, symbols["slider"].comm is not None) == (True, True)
    assert [type(widget).__name__ for widget in own if widget.comm is not None] == []
    made[0].close()
    symbols["slider"].close()


class OpensAPivotTable(ShowsTheNotebooksSlider):
    def render(self):
        self.set_title("Pivot")
        self.open = ipywidgets.Button(description="Open a Pivot table")
        self.open.on_click(lambda _button: self.frame_keeper.wrangler.open_tab_view(*PIVOT[1:]))
        self.set_content(self.open, self.execute_button)


def test_a_tab_a_plug_in_form_opens_is_the_interfaces(background):
    df = pd.DataFrame({"a": [1, 2], "b": ["x", "y"]})
    symbols = {"df": df, "slider": ipywidgets.IntSlider()}
    root = create_dataframe_ui(df, symbols, df_name="df")
    wrangler = root.frame_keeper.wrangler
    wrangler.open_transformation(OpensAPivotTable)
    form = wrangler.side_window_outlet.displayed_views()[-1]
    form.open._handle_msg(CLICK)
    window = root.tab_windows[-1]
    assert type(window.view).__name__ == PIVOT[2]
    wrangler.side_window_outlet.close_button.click()
    assert form.open.comm is None
    assert [type(widget).__name__ for widget in _ownership.tree_widgets(window) if widget.comm is None] == []
    root.close()
    wait_until_idle(root.frame_keeper)
    symbols["slider"].close()


class LoadsNumbers(LoaderPlugin):
    """A loader plug-in that shows the notebook's slider and keeps its inputs in a dict."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.inputs = {"rows": ipywidgets.IntText(value=2), "note": ipywidgets.Text()}

    def render(self):
        self.set_title("Numbers")
        self.set_content(self.symbols["slider"], self.inputs["rows"], self.new_df_name_group, self.execute_button)

    def get_code(self):
        return f"import pandas as pd\n{DF_NEW} = pd.DataFrame({{'n': range({self.inputs['rows'].value})}})"


def test_a_loader_plug_in_closes_what_it_made_without_reading_the_notebooks_variables(background, monkeypatch):
    monkeypatch.setattr(CountedList, "reads", 0)
    symbols = {"slider": ipywidgets.IntSlider(value=2), "data": CountedList([[1.0] * 10] * 10)}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: symbols)
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    before = set(_instances)
    loader = LoadsNumbers()
    loader._ipython_display_()
    loader.execute()
    wait_until(lambda: loader.frame_keeper is not None and not queue_of(loader).is_busy())
    assert list(symbols[loader._get_new_df_name()]["n"]) == [0, 1]
    section = loader.frame_keeper.tab_section
    section.close()
    wait_until_idle(loader.frame_keeper)
    _ownership.close_tree(loader)  # as its window's close control does
    assert CountedList.reads == 0
    assert symbols["slider"].comm is not None
    assert [type(widget).__name__ for widget in opened_since(before)] == []
    symbols["slider"].close()


def test_a_plug_in_form_is_closed_without_reading_the_notebooks_variables(background, monkeypatch):
    monkeypatch.setattr(CountedList, "reads", 0)
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df, "slider": ipywidgets.IntSlider(value=2), "data": CountedList([[1.0] * 10] * 10)}
    symbols["nested"] = {"inside": CountedList([1, 2, 3])}
    root = create_dataframe_ui(df, symbols, df_name="df")
    wrangler = root.frame_keeper.wrangler
    for _ in range(2):  # two forms of one plug-in: each closes what it made
        wrangler.open_transformation(KeepsItsInputsInADict)
        form = wrangler.side_window_outlet.displayed_views()[-1]
        form.execute()
        wait_until_idle(root.frame_keeper)
    first, second = root.frame_keeper.transformations
    wrangler.steps_outlet.children[0].children[-1].click()  # "Edit last step": the second form again
    wait_until_idle(root.frame_keeper)
    assert wrangler.side_window_outlet.displayed_views() == [second]
    root.close()
    wait_until_idle(root.frame_keeper)
    assert CountedList.reads == 0
    assert [type(w).__name__ for form in (first, second) for w in form.own() if w.comm is not None] == []
    assert symbols["slider"].comm is not None
    symbols["slider"].close()


# Plug-ins that make forms, views and looks for others, re-render, or make
# widgets in a generator: each widget closes with whoever shows or holds it.


class PlugInBase(TransformationPlugin):
    """A plug-in with a button ``act`` whose click runs ``clicked``."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.act = ipywidgets.Button(description="act")
        self.act.on_click(self.clicked)

    def render(self):
        self.set_title("Acts")
        self.set_content(self.act, self.execute_button)

    def clicked(self, _button):
        pass

    def get_description(self):
        return "acts"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(n=1)"


class MakesAnotherForm(PlugInBase):
    """Shows the input of another plug-in's form it made."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.inner = ShowsTheNotebooksSlider(frame_keeper=self.frame_keeper)

    def render(self):
        self.set_title("Outer")
        self.set_content(self.inner.new_df_name_input, self.execute_button)


class ShowsASnippetForm(PlugInBase):
    def clicked(self, _button):
        self.shown = us.UserSnippet(frame_keeper=self.frame_keeper)
        self.frame_keeper.wrangler.display_transformation(self.shown)


class RestylesTheNotebooksSlider(PlugInBase):
    def clicked(self, _button):
        self.frame_keeper.symbols["slider"].layout = {"width": "300px"}
        self.frame_keeper.symbols["slider"].style = {"handle_color": "red"}


class RendersAgainOnEachClick(PlugInBase):
    def clicked(self, _button):
        self.update()


class MakesInAGenerator(PlugInBase):
    def later(self):
        try:
            yield ipywidgets.Text(value="made when resumed")
        finally:
            self.at_the_end = ipywidgets.Text(value="made when closed")

    def clicked(self, _button):
        # The first click starts it, the second closes it.
        if "pending" not in self.__dict__:
            self.pending = self.later()
            self.made = next(self.pending)
        else:
            self.pending.close()


class UndoesFromItsHandler(PlugInBase):
    def clicked(self, _button):
        self.frame_keeper.undo()


class GroupsTheOpenPivotTable(PlugInBase):
    def clicked(self, _button):
        pivot = self.frame_keeper.tab_section.tab_windows[-1].view
        pivot.config_search.value = importlib.import_module(PIVOT[1]).Rows
        pivot.config_items[-1].columns_list.value = ["b"]


def open_plug_in(root, plug_in):
    wrangler = root.frame_keeper.wrangler
    wrangler.open_transformation(plug_in)
    return wrangler.side_window_outlet.displayed_views()[-1]


@pytest.mark.parametrize("asynchronous", [True, False], ids=["background", "synchronous"])
def test_what_a_plug_in_makes_for_others_stays_theirs(monkeypatch, asynchronous):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", not asynchronous)
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df, "slider": ipywidgets.IntSlider()}
    before = set(_instances)
    root = create_dataframe_ui(df, symbols, df_name="df")
    wrangler, side = root.frame_keeper.wrangler, root.frame_keeper.wrangler.side_window_outlet

    # A form made by a form's code closes with it.
    counts = []
    for _ in range(3):
        open_plug_in(root, MakesAnotherForm)
        side.close_button.click()
        counts.append(len(_instances))
    assert counts[0] == counts[-1]

    # A form that a form's handler shows in the side window is the window's.
    form = open_plug_in(root, ShowsASnippetForm)
    form.act._handle_msg(CLICK)
    assert side.displayed_views()[-1] is form.shown and form.shown.input_.comm is not None
    form.shown.input_.value = "df.assign(shown=1)"
    form.shown.execute()
    wait_until_idle(root.frame_keeper)
    assert "shown" in root.frame_keeper.get_current_df().columns

    # A layout or style a form gives to the notebook's slider is the slider's.
    form = open_plug_in(root, RestylesTheNotebooksSlider)
    form.act._handle_msg(CLICK)
    side.close_button.click()
    assert symbols["slider"].layout.comm is not None and symbols["slider"].style.comm is not None

    # The steps list and the tabs a form's handler has refreshed are the interface's.
    wrangler.open_tab_view(*PLOT[1:])
    form = open_plug_in(root, UndoesFromItsHandler)
    form.execute()
    wait_until_idle(root.frame_keeper)
    form = open_plug_in(root, UndoesFromItsHandler)
    form.act._handle_msg(CLICK)
    wait_until_idle(root.frame_keeper)
    side.close_button.click()
    _ownership.close_tree(form)  # as when the user shows it again and closes it
    assert [type(widget).__name__ for widget in _ownership.tree_widgets(wrangler.steps_outlet, *root.tab_windows)
            if widget.comm is None] == []

    root.close()
    wait_until_idle(root.frame_keeper)
    looks = {id(symbols["slider"].layout), id(symbols["slider"].style)}  # the slider's now
    assert [type(widget).__name__ for widget in opened_since(before) if id(widget) not in looks] == []
    symbols["slider"].close()


def test_the_tabs_a_plug_in_works_stay_whole_after_it_closes(sync_mode):
    df = pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "x"]})
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wrangler = root.frame_keeper.wrangler
    wrangler.open_tab_view(*PIVOT[1:])
    pivot_window = root.tab_windows[-1]
    form = open_plug_in(root, GroupsTheOpenPivotTable)
    form.act._handle_msg(CLICK)
    assert "index=['b']" in pivot_window.view.get_code()
    wrangler.side_window_outlet.close_button.click()
    assert [type(widget).__name__ for widget in _ownership.tree_widgets(pivot_window) if widget.comm is None] == []
    pivot = pivot_window.view
    pivot.config_search.value = importlib.import_module(PIVOT[1]).Columns  # the user goes on in the tab
    pivot.config_items[-1].columns_list.value = ["a"]
    assert "<table" in pivot.pivot_outlet.children[0].value
    root.close()
    wait_until_idle(root.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


def test_a_plug_in_that_renders_again_or_resumes_a_generator_leaves_nothing(background):
    df = pd.DataFrame({"a": [1, 2]})
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    form = open_plug_in(root, RendersAgainOnEachClick)
    counts = []
    for _ in range(4):
        form.act._handle_msg(CLICK)
        counts.append(len(_instances))
    assert counts[0] == counts[-1]  # the window's boxes of each render close with it
    form = open_plug_in(root, MakesInAGenerator)
    form.act._handle_msg(CLICK)
    form.act._handle_msg(CLICK)
    root.close()
    wait_until_idle(root.frame_keeper)
    assert form.made.comm is None and form.at_the_end.comm is None
    assert [type(widget).__name__ for widget in opened_since(before)] == []


def test_a_plug_in_form_closed_while_a_histogram_it_shows_is_built_leaves_nothing(background, monkeypatch):
    binned = importlib.import_module("morvantis.trevik.binned_chart_widget")
    stand_in = _held(binned.BinnedChartWidget._init_fig_widget, "after")
    monkeypatch.setattr(binned.BinnedChartWidget, "_init_fig_widget", stand_in)

    class ShowsAHistogram(PlugInBase):
        def render(self):
            self.set_title("Histogram")
            self.histogram = binned.BinnedChartWidget(self.get_df(), "a", frame_keeper=self.frame_keeper)
            self.set_content(self.histogram, self.execute_button)

    df = pd.DataFrame({"a": [float(n) for n in range(200)]})
    threads, before = set(threading.enumerate()), set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wait_until_idle(root.frame_keeper)
    before_the_form = set(_instances)
    form = open_plug_in(root, ShowsAHistogram)
    try:
        assert stand_in.started.wait(60)
        root.frame_keeper.wrangler.side_window_outlet.close_button.click()
    finally:
        stand_in.release.set()
    wait_for_analysis_builds(threads)
    # The build ended on widgets that stayed open under it, then closed them.
    assert not any("Error" in str(getattr(widget, "value", "")) for widget in _ownership.tree_widgets(form.histogram))
    assert [type(widget).__name__ for widget in opened_since(before_the_form)] == []
    root.close()
    wait_until_idle(root.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


# --- a long session ---------------------------------------------------------------------


def long_session(root, rng, actions):
    """Run ``actions`` random actions; return every form the session opened."""
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    number, forms = 0, []
    kinds = ["step", "step", "undo", "redo", "edit", "pivot", "plot", "explore", "undo-then-step"]
    for _ in range(actions):
        kind = rng.choice(kinds)
        if kind == "undo-then-step" and not wrangler.undo_button.disabled:
            wrangler.undo_button.click()  # the new step then discards the undone one
        if kind in ("step", "undo-then-step"):
            number += 1
            wrangler.open_transformation(us.UserSnippet)
            form = wrangler.side_window_outlet.displayed_views()[-1]
            forms.append(form)
            form.input_.value = f"df.assign(s{number}={number})"
            form.execute()
        elif kind == "undo" and not wrangler.undo_button.disabled:
            wrangler.undo_button.click()
        elif kind == "redo" and not wrangler.redo_button.disabled:
            wrangler.redo_button.click()
        elif kind == "edit" and keeper.undo_is_possible():
            wrangler.steps_outlet.children[0].children[-1].click()  # "Edit last step"
            wrangler.side_window_outlet.displayed_views()[-1].execute()
        elif kind in ("pivot", "plot", "explore"):
            _label, module, class_name = TAB_VIEWS[["pivot", "plot", "explore"].index(kind)]
            wrangler.open_tab_view(module, class_name)
    return forms


def assert_discarded_forms_are_closed(root, forms):
    """The forms of steps that no longer stand in the history or the redo
    list, and that the side window does not show, are closed already."""
    keeper, side = root.frame_keeper, root.frame_keeper.wrangler.side_window_outlet
    kept = [*keeper.transformations, *keeper.redo_transformations, *side.displayed_views()]
    discarded = [form for form in forms if not any(form is other for other in kept)]
    assert [form for form in discarded if form.input_.comm is not None] == []
    return discarded


@pytest.mark.parametrize("seed", range(2))
def test_a_long_session_leaves_nothing_open_after_close(sync_mode, seed):
    config.set_option("global.undo_levels", 5)
    df = pd.DataFrame({"a": range(20), "b": [1.5] * 20, "t": list("xyzw") * 5})
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    forms = long_session(root, random.Random(seed), 60)
    assert len(root.frame_keeper.transformations) > 0 and len(root.tab_windows) > 2
    assert assert_discarded_forms_are_closed(root, forms)  # some were discarded, and closed then
    root.close()
    left = opened_since(before)
    assert [type(widget).__name__ for widget in left] == []


class SlowForm(us.UserSnippet):
    """A custom-code form whose render takes a while: it lets the queued
    actions go on first (until the queue is idle, a moment at most)."""

    def render(self, *args, **kwargs):
        queue = queue_of(self.frame_keeper)
        deadline = time.monotonic() + 0.05
        while queue.is_busy() and time.monotonic() < deadline:
            time.sleep(0.002)
        return super().render(*args, **kwargs)


def action_storm(root, rng, actions):
    """Click ``actions`` random actions as fast as they come, the queue
    working in the background: steps, failing steps, undo, redo, "Edit last
    step" and forms opened (some slow to render). Returns the forms that were
    gone before the user's next click, as (action number, what happened)."""
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    side = wrangler.side_window_outlet
    gone, opened = [], None  # the form opened last, that no later click may have closed yet

    def next_click(number):
        nonlocal opened
        if opened is not None and not (side.does_display(opened) and opened.input_.comm is not None):
            gone.append((number, "gone before the next click"))
        opened = None

    def open_form(number):
        nonlocal opened
        next_click(number)
        form_class = rng.choice([us.UserSnippet, SlowForm])
        wrangler.open_transformation(form_class)
        shown = side.displayed_views()
        if not shown or type(shown[-1]) is not form_class or shown[-1].input_.comm is None:
            gone.append((number, "not shown whole"))
            return None
        opened = shown[-1]
        return opened

    for number in range(actions):
        kind = rng.choice(["step", "step", "failing step", "undo", "redo", "edit", "open", "open", "pause"])
        if kind in ("step", "failing step"):
            form = open_form(number)
            if form is not None:
                pause = rng.choice([0, 0.005, 0.02])
                form.input_.value = (
                    f"(__import__('time').sleep({pause}), df.assign(s{number}={number}))[1]"
                    if kind == "step" else f"raise ValueError('fails {number}')"
                )
                next_click(number)
                form.execute()
        elif kind == "undo" and not wrangler.undo_button.disabled:
            next_click(number)
            wrangler.undo_button.click()
        elif kind == "redo" and not wrangler.redo_button.disabled:
            next_click(number)
            wrangler.redo_button.click()
        elif kind == "edit":
            # "Edit last step" as the steps view shows it now (the view may
            # not show an action that still runs yet).
            buttons = [child for child in getattr(wrangler.steps_outlet.children[0], "children", ())
                       if isinstance(child, ipywidgets.Button)]
            if buttons:
                next_click(number)
                buttons[-1].click()  # in turn with the actions before it
                wait_until_idle(keeper)
                form = side.displayed_views()[-1] if side.displayed_views() else None
                if any(form is step for step in keeper.transformations):
                    form.input_.value = f"df.assign(e{number}={number})"
                    form.execute()  # the edit runs in the background
        elif kind == "open":
            open_form(number)
        elif kind == "pause":
            wait_until_idle(keeper)
    next_click(actions)
    return gone


@pytest.mark.parametrize("seed", range(3))
def test_a_storm_of_clicks_shows_forms_whole_keeps_those_just_opened_and_leaves_nothing_open(
    background, monkeypatch, capfd, seed
):
    config.set_option("global.undo_levels", 5)
    shown = []
    show_error = Window.show_error

    def recorded(window, message_html, source=None):
        shown.append(message_html)
        show_error(window, message_html, source=source)

    monkeypatch.setattr(Window, "show_error", recorded)
    monkeypatch.setattr(_environment, "SHOW_RAW_EXCEPTIONS", True)
    df = pd.DataFrame({"a": range(20), "t": list("xyzw") * 5})
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    gone = action_storm(root, random.Random(seed), 150)
    wait_until_idle(root.frame_keeper)

    # Only the failing steps' own errors show; every form opened stood whole
    # until the user's next click.
    assert [message for message in shown if "ValueError</b>: fails" not in message] == []
    assert shown  # the failing steps' errors
    assert gone == []
    root.close()
    wait_until_idle(root.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []
    assert "Traceback" not in capfd.readouterr().err


def test_editing_the_last_step_again_and_again_keeps_no_widget_per_edit(sync_mode):
    df = pd.DataFrame({"t": ["a", "b"]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wrangler = root.frame_keeper.wrangler
    step = us.UserSnippet(frame_keeper=root.frame_keeper)
    step.input_.value = "df.assign(x=1)"
    step.execute()
    counts = []
    for _ in range(4):
        wrangler.steps_outlet.children[0].children[-1].click()
        wrangler.side_window_outlet.displayed_views()[-1].execute()
        counts.append(len(_instances))
    assert counts[1:] == counts[:-1]
    root.close()


# --- the analysis views of Explore ------------------------------------------------------

EXPLORE = TAB_VIEWS[2]
EXPLORE_DF = pd.DataFrame({"a": range(20), "b": [1.5] * 20, "t": list("xyzw") * 5})


def hold_build(monkeypatch, part):
    """Make the glimpse of Explore wait halfway, on its build's thread, until
    the returned ``release`` is set; ``started`` is set when it waits.
    "glimpse": the view waits before it makes its table (its loading text
    shows); "glimpse table": the table waits after its first two rows;
    "exact counts": the table of a large frame, whose rows show a sample's
    counts first, waits before the exact counts of its last row."""
    modules = importlib.import_module("morvantis.trevik.__modules__")
    started, release = threading.Event(), threading.Event()

    def wait_here():
        started.set()
        release.wait(60)

    if part == "glimpse":
        make_reducer = modules.ColumnsReducer

        def held(*args, **kwargs):
            wait_here()
            return make_reducer(*args, **kwargs)

        monkeypatch.setattr(modules, "ColumnsReducer", held)
    else:
        uniques = modules.GlimpseTable.uniques

        def held(self, df, column):
            if column == "t" and (part == "glimpse table" or len(df.index) > 10000):
                wait_here()
            return uniques(self, df, column)

        monkeypatch.setattr(modules.GlimpseTable, "uniques", held)
    return started, release


@pytest.mark.parametrize("part", ["glimpse", "glimpse table", "exact counts"])
def test_analysis_views_that_end_their_build_after_the_close_are_closed(background, monkeypatch, part):
    df = EXPLORE_DF
    if part == "exact counts":
        df = pd.DataFrame({"a": range(20_000), "t": list("xyzw") * 5_000})
    threads = set(threading.enumerate())
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    started, release = hold_build(monkeypatch, part)
    try:
        root.frame_keeper.wrangler.open_tab_view(*EXPLORE[1:])
        assert started.wait(60)
        root.close()
    finally:
        release.set()
    wait_for_analysis_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


def loading_texts_since(before):
    """The analysis views' loading texts (not the windows' own loaders)."""
    return [widget for widget in opened_since(before) if isinstance(widget, ipywidgets.HTML) and css_spinner() in widget.value]


@pytest.mark.parametrize("with_column_summary", [False, True], ids=["explore", "explore and a column summary"])
def test_analysis_tabs_close_their_loading_texts_and_leave_nothing_after_close(background, with_column_summary):
    threads = set(threading.enumerate())
    before = set(_instances)
    root = create_dataframe_ui(EXPLORE_DF, {"df": EXPLORE_DF}, df_name="df")
    root.frame_keeper.wrangler.open_tab_view(*EXPLORE[1:])
    wait_for_analysis_builds(threads)
    if with_column_summary:
        rows = [widget for widget in opened_since(before) if type(widget).__name__ == "GlimpseRow"]
        assert len(rows) == 3
        rows[0].click()  # opens the summary of the column "a" in a tab of its own
        wait_for_analysis_builds(threads)
        assert len(root.tab_windows) == 3
    # Built: the loading texts gave way to the views and closed then.
    assert loading_texts_since(before) == []
    root.close()
    assert [type(widget).__name__ for widget in opened_since(before)] == []


@pytest.mark.parametrize("opened", ["form", *(label for label, _module, _name in TAB_VIEWS)])
def test_nothing_is_built_on_a_closed_interface(sync_mode, usage_log, opened):
    df = pd.DataFrame({"a": range(5), "t": list("xyzxy")})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wrangler = root.frame_keeper.wrangler
    root.close()
    before = set(_instances)
    if opened == "form":
        wrangler.open_transformation(us.UserSnippet)
    else:
        _label, module, class_name = next(view for view in TAB_VIEWS if view[0] == opened)
        wrangler.open_tab_view(module, class_name)
    assert [type(widget).__name__ for widget in opened_since(before)] == []
    assert [event for event in usage_log if event.kind == "error"] == []


# --- a column summary opened from the glimpse ------------------------------------------------


def built_explore(df):
    """An interface of ``df`` with Explore opened and built; returns the
    root, the glimpse rows, the threads and registry keys from before."""
    threads = set(threading.enumerate())
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    root.frame_keeper.wrangler.open_tab_view(*EXPLORE[1:])
    wait_for_analysis_builds(threads)
    rows = [widget for widget in opened_since(before) if type(widget).__name__ == "GlimpseRow"]
    assert len(rows) == len(df.columns)
    return root, rows, threads, before


def _held(original, when, only=lambda *args: True):
    """A stand-in for the method ``original`` that waits, "before" or "after"
    it runs, until its ``release`` is set (``started`` is set when it waits),
    for the calls that ``only`` accepts."""

    def held(self, *args, **kwargs):
        if not only(*args):
            return original(self, *args, **kwargs)
        if when == "before":
            held.started.set()
            assert held.release.wait(60)
        result = original(self, *args, **kwargs)
        if when == "after":
            held.started.set()
            assert held.release.wait(60)
        return result

    held.started, held.release = threading.Event(), threading.Event()
    return held


@pytest.mark.parametrize(
    "clicked, holder, method, when",
    [
        # The summary's histogram, built in the background: not begun yet;
        ("a", "BinnedChartWidget", "init_embeddable", "before"),
        # its inputs and figure made, not yet its buttons and the boxes that
        # show them all;
        ("a", "BinnedChartWidget", "_init_fig_widget", "after"),
        # all made, about to show them.
        ("a", "BinnedChartWidget", "_update_code_export", "before"),
        ("a", "BinnedChartWidget", "set_content", "before"),
        # Explore's glimpse: the column reducer made, not yet shown.
        (None, "ColumnsReducer", "__init__", "after"),
    ],
)
def test_what_a_build_makes_while_the_interface_closes_is_closed_when_it_ends(
    background, monkeypatch, clicked, holder, method, when
):
    modules = importlib.import_module("morvantis.trevik.__modules__")
    binned = importlib.import_module("morvantis.trevik.binned_chart_widget")
    holder = getattr(modules, holder, None) or getattr(binned, holder)
    # Of set_content, the call that shows what the build made, not its loading text.
    stand_in = _held(getattr(holder, method), when, only=lambda *args: method != "set_content" or len(args) > 1)
    if clicked is None:
        monkeypatch.setattr(holder, method, stand_in)
        threads, before = set(threading.enumerate()), set(_instances)
        root = create_dataframe_ui(EXPLORE_DF, {"df": EXPLORE_DF}, df_name="df")
        root.frame_keeper.wrangler.open_tab_view(*EXPLORE[1:])
    else:
        root, rows, threads, before = built_explore(EXPLORE_DF)
        monkeypatch.setattr(holder, method, stand_in)
        next(row for row in rows if row._name == clicked).click()
    try:
        assert stand_in.started.wait(60)
        root.close()
    finally:
        stand_in.release.set()
    wait_for_analysis_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


@pytest.mark.parametrize("column", ["a", "t"])
def test_a_glimpse_row_clicked_after_the_close_builds_nothing(background, column):
    root, rows, threads, before = built_explore(EXPLORE_DF)
    tabs = len(root.tab_windows)
    root.close()
    after_close = set(_instances)
    next(row for row in rows if row._name == column).click()
    wait_for_analysis_builds(threads)
    assert len(root.tab_windows) == tabs
    assert [type(widget).__name__ for widget in opened_since(after_close)] == []


# --- results made in the background while the interface closes ------------------------


def _off_the_kernel_thread(*args):
    return threading.current_thread() is not threading.main_thread()


def _pivot_table_evaluated(root, monkeypatch):
    """A pivot table whose evaluation, in the background, waits; returns
    the stand-in that holds it."""
    import morvantis.views.crosstab_panel as cp

    root.frame_keeper.wrangler.open_tab_view(*TAB_VIEWS[0][1:])
    (view,) = [window.view for window in root.tab_windows if isinstance(window.view, cp.CrosstabPanel)]
    view.test_set_rows(["t"])
    stand_in = _held(cp.CrosstabPanel.get_code, "before", only=_off_the_kernel_thread)
    monkeypatch.setattr(cp.CrosstabPanel, "get_code", stand_in)
    view.test_set_columns(["b"])
    return stand_in


def _figure_drawn(root, monkeypatch):
    """A plot creator whose figure, made in the background, waits."""
    import morvantis.views.chart_maker_settings as cms
    from morvantis.views.plot_creator import PlotCreator

    root.frame_keeper.wrangler.open_tab_view("morvantis.views.plot_creator", "PlotCreator")
    (creator,) = [window.view for window in root.tab_windows if isinstance(window.view, PlotCreator)]
    stand_in = _held(cms.ResultRenderer._try_to_render_code, "before")
    monkeypatch.setattr(cms.ResultRenderer, "_try_to_render_code", stand_in)
    x, y = creator.configs[:2]
    y.singleselect.value = "b"
    x.singleselect.value = "a"
    return stand_in


def _histogram_picture_failing(root, monkeypatch):
    """The picture of a large column's histogram, drawn again in the
    background, waits and then fails: its error takes the spinner's place."""
    import seaborn

    from morvantis.trevik.binned_chart_widget import BinnedChartWidget
    from morvantis.viz import AnalysisView

    threads = set(threading.enumerate())
    before = set(_instances)
    root.add_tab(AnalysisView("column_summary", "big", ("big",), frame_keeper=root.frame_keeper, parent_tabs=root))
    wait_for_analysis_builds(threads)
    (histogram,) = [widget for widget in opened_since(before) if isinstance(widget, BinnedChartWidget)]

    def failing_picture(*args, **kwargs):
        failing_picture.started.set()
        assert failing_picture.release.wait(60)
        raise ValueError("no picture")

    failing_picture.started, failing_picture.release = threading.Event(), threading.Event()
    monkeypatch.setattr(seaborn, "distplot", failing_picture)
    histogram._zoom_histogram(None, (-1.0, 1.0))
    return failing_picture


@pytest.mark.parametrize("hold", [_pivot_table_evaluated, _figure_drawn, _histogram_picture_failing],
                         ids=["pivot table", "plot creator figure", "histogram picture"])
def test_what_a_view_makes_in_the_background_after_the_close_is_closed(background, monkeypatch, hold):
    import numpy as np

    df = pd.DataFrame({"a": range(60), "b": [i % 7 for i in range(60)], "t": list("xyz") * 20})
    if hold is _histogram_picture_failing:
        df = pd.DataFrame({"big": np.random.default_rng(0).normal(size=150_000)})
    threads = set(threading.enumerate())
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    stand_in = hold(root, monkeypatch)
    try:
        assert stand_in.started.wait(60)
        root.close()
    finally:
        stand_in.release.set()
    wait_for_analysis_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


# --- content replaced while the interface closes -----------------------------------------

REPLACING_DF = pd.DataFrame(
    {
        "x": [i / 59 for i in range(60)],
        "t": list("abc") * 20,
        "many": [f"v{i % 40}" for i in range(60)],
    }
)


def _opened_of_kind(before, kind):
    return [widget for widget in opened_since(before) if type(widget).__name__ == kind and widget.comm is not None]


def _rows_selected(before, view):
    (grid,) = [grid for grid in _opened_of_kind(before, "PreviewGrid") if grid._selection_handlers.callbacks]
    return lambda: setattr(grid.grid, "selections", [{"r1": 1, "r2": 1, "c1": 0, "c2": 0}])


def _bins_moved(before, view):
    (slider,) = [slider for slider in _opened_of_kind(before, "IntSlider") if slider.description == "bins"]
    return lambda: setattr(slider, "value", slider.value + 1)


def _other_column_chosen(before, view):
    first, second = [box for box in _opened_of_kind(before, "Singleselect") if box.placeholder == "Choose column"]
    other = next(column for column in REPLACING_DF.columns if column not in (first.value, second.value))
    return lambda: setattr(second, "value", other)


def _view_rendered_again(before, view):
    return view.render


# A replacement that began on another thread before the close and ends after
# it: what it made is shown by nothing and must close.
@pytest.mark.parametrize(
    "view_name, args, replacement",
    [
        ("cat_to_cat_uniques_table", ("many", "t"), _rows_selected),
        ("numeric_to_cat_drilldown", ("x", "t"), _bins_moved),
        ("bivariate_plot", (), _other_column_chosen),
        ("column_summary", ("t",), _view_rendered_again),
    ],
    ids=["rows selected in a uniques table", "bins of a drilldown", "columns of a comparison", "a tab rendered again"],
)
def test_content_that_replaces_a_views_content_as_the_interface_closes_is_closed(
    background, view_name, args, replacement
):
    from morvantis.viz import AnalysisView

    threads = set(threading.enumerate())
    before = set(_instances)
    root = create_dataframe_ui(REPLACING_DF.copy(), {}, df_name="df")
    view = AnalysisView(view_name, view_name, args, frame_keeper=root.frame_keeper, parent_tabs=root)
    root.add_tab(view)
    wait_for_analysis_builds(threads)
    replace = replacement(before, view)
    root.close()
    replace()
    wait_for_analysis_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []
