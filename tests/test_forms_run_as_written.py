"""How a plug-in's form tells what it makes stays out of everyone's way:
loading the package changes nothing of ipywidgets, another library's widget
construction callback goes on being called, the user's classes run as they
were written, and what a form's code opens for itself or for others stays
theirs."""

import dataclasses
import functools
import inspect
import pkgutil
import subprocess
import sys
import textwrap
import threading
import weakref

import IPython.display
import ipywidgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

import morvantis
import morvantis as mvx
from morvantis import _ui_builder
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin
from morvantis.widgets import _ownership
from morvantis.wrangler import create_dataframe_ui
from tests.support import opened_since, wait_for_analysis_builds, wait_until_idle
from tests.test_closing_the_interface import CLICK, KeepsItsInputsInADict, PlugInBase, open_plug_in

Widget = ipywidgets.Widget


def test_loading_any_module_of_the_package_leaves_ipywidgets_as_it_was():
    modules = sorted(
        info.name for info in pkgutil.walk_packages(morvantis.__path__, "morvantis.")
        if ".labextension" not in info.name
    )
    script = textwrap.dedent(f"""
        import importlib, ipywidgets
        def theirs(widget):
            pass
        for callback in (None, theirs):
            ipywidgets.Widget.on_widget_constructed(callback)
            for name in {modules!r}:
                importlib.import_module(name)
            assert ipywidgets.Widget._widget_construction_callback is callback, name
        print("unchanged after", len({modules!r}), "modules")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "unchanged after" in done.stdout


class PassesNothingOn:
    """Another library's construction callback, as some set theirs: it keeps
    every widget made and calls nobody else."""

    def __init__(self):
        self.seen = []

    def __call__(self, widget):
        self.seen.append(widget)


@pytest.fixture
def opened(monkeypatch):
    """Every widget made from now on (recorded where each one opens)."""
    made = []
    open_widget = Widget.open

    def recorded(widget):
        made.append(widget)
        open_widget(widget)

    monkeypatch.setattr(Widget, "open", recorded)
    return made


@pytest.mark.parametrize("registered", ["before the first interface", "after the first interface"])
def test_another_librarys_construction_callback_is_called_and_the_form_still_closes_its_own(
    background, opened, registered
):
    original = Widget._widget_construction_callback
    theirs = PassesNothingOn()
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df, "slider": ipywidgets.IntSlider(value=5)}
    before = set(_instances)
    try:
        if registered.startswith("before"):
            Widget.on_widget_constructed(theirs)
        root = create_dataframe_ui(df, symbols, df_name="df")
        if registered.startswith("after"):
            Widget.on_widget_constructed(theirs)
        since = len(opened)
        form = open_plug_in(root, KeepsItsInputsInADict)
        wait_until_idle(root.frame_keeper)
        assert Widget._widget_construction_callback is theirs  # nothing of the package's while no form's code runs
        own = form.own()
        form.execute()
        wait_until_idle(root.frame_keeper)
        assert root.frame_keeper.get_current_df()["n"].tolist() == [5, 5]
        root.close()
        wait_until_idle(root.frame_keeper)
        assert Widget._widget_construction_callback is theirs
        seen = {id(widget) for widget in theirs.seen}
        assert [type(widget).__name__ for widget in opened[since:] if id(widget) not in seen] == []
        assert symbols["slider"].comm is not None and symbols["slider"].layout.comm is not None
        assert [type(widget).__name__ for widget in own if widget.comm is not None] == []
        assert [type(widget).__name__ for widget in opened_since(before) if widget is not symbols["slider"]
                and widget is not symbols["slider"].layout and widget is not symbols["slider"].style] == []
    finally:
        Widget.on_widget_constructed(original)
        symbols["slider"].close()


def test_a_library_that_sets_its_callback_while_a_forms_code_runs_keeps_it(background):
    original = Widget._widget_construction_callback
    theirs = PassesNothingOn()

    class SetsACallbackInItsRender(MakesWhenAsked):
        def render(self):
            Widget.on_widget_constructed(theirs)
            super().render()

    df = pd.DataFrame({"a": [1, 2]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    try:
        form = open_plug_in(root, SetsACallbackInItsRender)
        wait_until_idle(root.frame_keeper)
        assert Widget._widget_construction_callback is theirs
        form.act._handle_msg(CLICK)  # the form's code runs again: what it makes is told apart again
        made = ipywidgets.Text()  # the notebook's
        assert [widget for widget in theirs.seen if widget is made or widget is form.notes[0]] == [form.notes[0], made]
        assert Widget._widget_construction_callback is theirs
        root.close()
        wait_until_idle(root.frame_keeper)
        assert (form.notes[0].comm, made.comm is not None) == (None, True)
    finally:
        Widget.on_widget_constructed(original)
    made.close()


class PutsBackWhatItFound:
    """A library that sets its callback for a while, calls the one it found,
    and puts that one back when it is done."""

    def __init__(self):
        self.seen = []

    def __enter__(self):
        self.found = Widget._widget_construction_callback
        Widget.on_widget_constructed(self)
        return self

    def __call__(self, widget):
        self.seen.append(widget)
        if self.found is not None:
            self.found(widget)

    def __exit__(self, *_exc):
        Widget.on_widget_constructed(self.found)


def test_a_callback_of_the_package_that_a_library_puts_back_is_taken_away_when_the_package_runs(background):
    original = Widget._widget_construction_callback
    df = pd.DataFrame({"a": [1, 2]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    try:
        form = NoConstructorOfItsOwn(frame_keeper=root.frame_keeper)  # a cell makes it; nothing noticed its end
        with PutsBackWhatItFound() as library:
            made = ipywidgets.Text()
        assert made in library.seen and "_mvx_made" not in made.__dict__
        root.close()
        wait_until_idle(root.frame_keeper)
        assert Widget._widget_construction_callback is original
        assert form.execute_button.comm is None
    finally:
        Widget.on_widget_constructed(original)
    made.close()


# --- the user's classes run as they were written -----------------------------------


def down(self, depth=0):
    """How deep this method can call itself."""
    try:
        return self.down(depth + 1)
    except RecursionError:
        return depth


def twice(self, value):
    return 2 * value


class Plain:
    down = down
    twice = twice


class Mixin:
    """A mixin of the notebook's, used outside plug-ins too."""

    def label(self):
        return "mixed in"


def plug_in_body():
    return {
        "down": down,
        "twice": twice,
        "render": PlugInBase.render,
        "size": property(lambda self: 3),
        "made_by": classmethod(lambda cls: cls.__name__),
        "kind": staticmethod(lambda: "static"),
    }


def test_the_users_classes_are_not_rewritten_and_their_methods_run_as_on_a_plain_object(sync_mode):
    mixin_before = dict(vars(Mixin))
    body = plug_in_body()
    cls = type("AsWritten", (Mixin, PlugInBase), dict(body))
    assert [name for name, value in body.items() if vars(cls)[name] is not value] == []
    assert dict(vars(Mixin)) == mixin_before
    df = pd.DataFrame({"a": [1, 2]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    form = open_plug_in(root, cls)
    assert (form.size, form.made_by(), form.kind(), form.label(), form.twice(4)) == (3, "AsWritten", "static",
                                                                                      "mixed in", 8)
    # As deep as on a plain object (called from the same depth).
    depths = [(lambda obj: obj.down())(obj) for obj in (Plain(), form)]
    assert abs(depths[0] - depths[1]) <= 1, depths
    root.close()


def numbered(**options):
    """A plug-in written as a dataclass: its constructor is the generated one."""

    @dataclasses.dataclass(**options)
    class Numbered(TransformationPlugin):
        step: int = 1
        frame_keeper: object = None

        def __post_init__(self):
            super().__init__(frame_keeper=self.frame_keeper)
            self.note = ipywidgets.Text(value=f"adds {self.step}")

        def render(self):
            self.set_title("Numbered")
            self.set_content(self.note)

        def get_description(self):
            return "numbered"

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.assign(n={self.step})"

    return Numbered


NUMBERED = {"a dataclass": numbered(), "a dataclass without equality": numbered(eq=False)}


@pytest.mark.parametrize("written_as", NUMBERED)
def test_a_dataclass_plug_in_keeps_its_constructor_and_closes_what_it_made(background, written_as):
    numbered = NUMBERED[written_as]
    assert str(inspect.signature(numbered)) == "(step: int = 1, frame_keeper: object = None) -> None"
    df = pd.DataFrame({"a": [1, 2]})
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    form = open_plug_in(root, numbered)
    form.execute()
    wait_until_idle(root.frame_keeper)
    assert root.frame_keeper.get_current_df()["n"].tolist() == [1, 1]
    root.close()
    wait_until_idle(root.frame_keeper)
    assert form.note.comm is None
    assert [type(widget).__name__ for widget in opened_since(before)] == []


class MakesWhenAsked(PlugInBase):
    def note(self):
        made = ipywidgets.Text(value="asked for")
        self.__dict__.setdefault("notes", []).append(made)
        return made

    def clicked(self, _button):
        self.note()


@pytest.mark.parametrize("asked_by, closes", [("the page", True), ("the notebook", False)])
def test_a_method_is_the_forms_code_when_the_package_runs_it_and_the_notebooks_when_the_notebook_calls_it(
    background, asked_by, closes
):
    df = pd.DataFrame({"a": [1, 2]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    form = open_plug_in(root, MakesWhenAsked)
    if asked_by == "the page":
        form.act._handle_msg(CLICK)
    else:
        form.note()  # a cell calls it
    root.close()
    wait_until_idle(root.frame_keeper)
    assert form.notes[0].comm is None if closes else form.notes[0].comm is not None
    form.notes[0].close()


# --- what a form's code opens for others ---------------------------------------------


class OpensAnotherInterface(PlugInBase):
    def clicked(self, _button):
        other = pd.DataFrame({"b": [1, 2, 3]})
        symbols = self.frame_keeper.symbols
        symbols["other_ui"] = create_dataframe_ui(other, symbols, df_name="other")


def test_an_interface_a_forms_code_opens_is_its_own(background):
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {"df": df}
    before = set(_instances)
    root = create_dataframe_ui(df, symbols, df_name="df")
    form = open_plug_in(root, OpensAnotherInterface)
    form.act._handle_msg(CLICK)
    other_ui = symbols["other_ui"]
    whole = _ownership.tree_widgets(other_ui)
    root.frame_keeper.wrangler.side_window_outlet.close_button.click()
    root.close()
    wait_until_idle(root.frame_keeper)
    assert form.act.comm is None
    assert [type(widget).__name__ for widget in whole if widget.comm is None] == []
    # It works on.
    wrangler = other_ui.frame_keeper.wrangler
    wrangler.open_transformation(MakesWhenAsked)
    wait_until_idle(other_ui.frame_keeper)
    wrangler.side_window_outlet.displayed_views()[-1].execute()
    wait_until_idle(other_ui.frame_keeper)
    assert other_ui.frame_keeper.get_current_df()["n"].tolist() == [1, 1, 1]
    other_ui.close()
    wait_until_idle(other_ui.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


# --- constructors of every shape, and the code the package runs for a form --------


def passed_through(init):
    """A decorator of the user's, as most are written."""

    @functools.wraps(init)
    def wrapper(*args, **kwargs):
        return init(*args, **kwargs)

    return wrapper


class DecoratedConstructor(MakesWhenAsked):
    @passed_through
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.note()


class PartialMethodConstructor(MakesWhenAsked):
    def _made(self, notes, **kwargs):
        super().__init__(**kwargs)
        for _ in range(notes):
            self.note()

    __init__ = functools.partialmethod(_made, 1)


class BoundLater:
    """A decorator of the user's written as a descriptor: its result has no
    code of the constructor's."""

    def __init__(self, function):
        self.function = function

    def __get__(self, obj, cls=None):
        return functools.partial(self.function, obj)


class DescriptorConstructor(MakesWhenAsked):
    @BoundLater
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.note()


class NoConstructorOfItsOwn(TransformationPlugin):
    def render(self):
        self.set_title("Plain")
        self.set_content()

    def get_description(self):
        return "plain"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}"


def test_forms_made_by_a_decorated_constructor_or_in_one_comprehension_close_what_they_made(background):
    df = pd.DataFrame({"a": [1, 2]})
    before = set(_instances)
    first, second = (create_dataframe_ui(df, {"df": df}, df_name="df") for _ in range(2))
    shapes = [shape(frame_keeper=first.frame_keeper)
              for shape in (DecoratedConstructor, PartialMethodConstructor, DescriptorConstructor)]
    # A cell that makes one form for each interface in one expression.
    forms = [NoConstructorOfItsOwn(frame_keeper=root.frame_keeper) for root in (first, second)]
    kept = _ownership.tree_widgets(forms[1].execute_button, forms[1].new_df_name_input)
    first.close()
    wait_until_idle(first.frame_keeper)
    # Each made a note after super().__init__(), inside what wraps its constructor.
    assert [form.notes[0].comm for form in shapes] == [None] * len(shapes)
    assert [type(widget).__name__ for widget in kept if widget.comm is None] == []
    second.frame_keeper.wrangler.display_transformation(forms[1])
    forms[1].execute()
    wait_until_idle(second.frame_keeper)
    assert len(second.frame_keeper.transformations) == 1
    second.close()
    wait_until_idle(second.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


class ExplainsItsError(MakesWhenAsked):
    def get_code(self):
        raise ValueError("no code")

    def get_exception_message(self, exception):
        self.note()
        return f"explained: {exception}"


class ShowsAColumnSummary(PlugInBase):
    def clicked(self, _button):
        self.summary = mvx.column_summary(self.get_df(), "a")
        self.summary._ipython_display_()


def test_what_the_package_runs_for_a_form_is_the_forms_and_a_view_it_shows_on_its_own_is_not(
    background, monkeypatch
):
    shown = []
    monkeypatch.setattr(IPython.display, "display", lambda *objects, **kwargs: shown.extend(objects))
    df = pd.DataFrame({"a": [float(n) for n in range(40)]})
    threads, before = set(threading.enumerate()), set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    failing = open_plug_in(root, ExplainsItsError)
    failing.execute()
    wait_until_idle(root.frame_keeper)
    assert failing.notes  # the error window asked the form for its message
    form = open_plug_in(root, ShowsAColumnSummary)
    form.act._handle_msg(CLICK)
    wait_for_analysis_builds(threads)
    (section,) = shown
    open_before = [widget for widget in _ownership.tree_widgets(section) if widget.comm is not None]
    root.close()
    wait_until_idle(root.frame_keeper)
    assert failing.notes[0].comm is None
    assert [type(widget).__name__ for widget in open_before if widget.comm is None] == []
    _ui_builder.close_interface(section)
    wait_for_analysis_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


class Big:
    """A variable of the notebook's that should be freed when deleted."""


def test_making_a_form_takes_nothing_of_its_callers(background):
    df = pd.DataFrame({"a": [1, 2]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")

    def caller(make):
        big = Big()
        freed = weakref.ref(big)
        made = make(frame_keeper=root.frame_keeper)
        del big
        return made, freed() is None

    assert [caller(make)[1] for make in (DecoratedConstructor, NoConstructorOfItsOwn)] == [True, True]
    # A widget of the notebook's made by the same call as a form without a
    # constructor of its own stays the notebook's.
    form, slider = [cls(**kwargs) for cls, kwargs in [(NoConstructorOfItsOwn, {"frame_keeper": root.frame_keeper}),
                                                      (ipywidgets.IntSlider, {"value": 3})]]
    root.close()
    wait_until_idle(root.frame_keeper)
    assert (form.execute_button.comm, slider.comm is not None) == (None, True)
    slider.close()
