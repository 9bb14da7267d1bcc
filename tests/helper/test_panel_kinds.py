"""Viewable and TabViewable: construction, outlets, the render lifecycle, lazy
re-rendering on tab selection and display on their own."""

import ipywidgets as widgets
import pandas as pd
import pytest

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import panel_kinds
from morvantis.helper.error import MorvantisError
from morvantis.helper.gui_outlets import Window, WindowToBeOverriden
from morvantis.helper.panel_kinds import TabSection, TabViewable, Viewable


class RecordingOutlet:
    """An outlet that records what the view asks of it."""

    def __init__(self, displays=True, visible=True):
        self.calls = []
        self.displays = displays
        self.visible = visible

    def __getattr__(self, name):
        def record(*args):
            self.calls.append((name, *args))

        return record

    def does_display(self, view):
        self.calls.append(("does_display", view))
        return self.displays

    def is_visible(self):
        self.calls.append(("is_visible",))
        return self.visible

    def names(self):
        return [call[0] for call in self.calls]


class Counting(TabViewable):
    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.renders = []

    def render(self, *args, **kwargs):
        self.renders.append((args, kwargs))
        self.set_title("Counting")
        self.set_content(widgets.HTML("content"))


@pytest.fixture
def keeper():
    return FrameKeeper(pd.DataFrame({"a": [1, 2]}), {"x": 1}, df_name="df")


# --- construction ------------------------------------------------------------------


class Derived(TabViewable):
    pass


@pytest.mark.parametrize("cls", [Viewable, TabViewable, Derived])
def test_positional_argument_is_refused_naming_the_class(cls):
    with pytest.raises(ValueError) as info:
        cls(pd.DataFrame(), df=pd.DataFrame())
    name = cls.__name__
    assert str(info.value) == f"{name} only accepts keyword arguments, e.g. {name}(df=df)"


@pytest.mark.parametrize("df, type_text", [([1], "<class 'list'>"), ("text", "<class 'str'>")])
def test_df_that_is_no_dataframe_is_refused(df, type_text):
    with pytest.raises(ValueError) as info:
        Viewable(df=df)
    assert str(info.value) == (
        "The df keyword-argument needs to be a pandas.DataFrame or None but it is a " + type_text
    )


def test_df_builds_a_frame_keeper_and_wins_over_a_given_one(keeper):
    class SubFrame(pd.DataFrame):
        pass

    df = SubFrame({"a": [1]})
    view = TabViewable(df=df, frame_keeper=keeper, symbols={"mine": df}, parent_tabs="tabs", other=2)
    assert isinstance(view.frame_keeper, FrameKeeper) and view.frame_keeper is not keeper
    assert view.frame_keeper.df is df and view.frame_keeper.get_current_df_name() == "mine"
    assert view.kwargs == {"other": 2} and view.parent_tabs == "tabs" and view._df_is_outdated is False
    assert view.get_df() is df


def test_views_without_symbols_share_one_default_map(monkeypatch):
    handed = []

    class RecordingKeeper:
        def __init__(self, df, symbols):
            handed.append(symbols)

    import morvantis.frame_keeper

    monkeypatch.setattr(morvantis.frame_keeper, "FrameKeeper", RecordingKeeper)
    Viewable(df=pd.DataFrame())
    Viewable(df=pd.DataFrame())
    assert handed[0] is handed[1] and handed[0] == {}


def test_view_without_frame_keeper_works_but_has_no_df():
    view = Viewable()
    assert view.frame_keeper is None and view.kwargs == {}
    assert view.outlet is Viewable.outlet and isinstance(Viewable.outlet, WindowToBeOverriden)
    with pytest.raises(MorvantisError) as info:
        view.get_df()
    assert str(info.value) == "get_df() is not available because this viewable does not have a DataframeManager"
    assert view.is_displayed() is False and view.is_visible() is False
    view.set_title("t")
    view.hide()
    view.update()
    assert view.get_exception_message(ValueError()) is None
    with pytest.raises(NotImplementedError):
        view.render()


# --- outlets and the render lifecycle -------------------------------------------------------


def test_render_in_registers_renders_logs_and_calls_back_in_order(usage_log):
    order = []

    class View(Viewable):
        def render(self, *args, **kwargs):
            order.append(("render", args, kwargs, list(outlet.names())))

    outlet = RecordingOutlet()
    view = View()
    view.on_did_render(lambda rendered: order.append(("callback", rendered is view, len(usage_log))))
    view.render_in(outlet, 1, key="v")
    assert order == [("render", (1,), {"key": "v"}, ["show_view"]), ("callback", True, 1)]
    assert outlet.names() == ["show_view", "show"] and view.outlet is outlet
    (event,) = usage_log
    assert (event.kind, event.category, event.source, event.action) == ("view", "views", view, "render view")


class Plain(Viewable):
    def render(self, *args, **kwargs):
        self.rendered_with = (args, kwargs)


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda view, outlet: view.add_to(outlet, 1, key=2), "push_view"),
        (lambda view, outlet: view.render_in(outlet, 1, key=2), "show_view"),
        (lambda view, outlet: view.render_in(outlet, 1, push=True, key=2), "push_view"),
    ],
)
def test_push_or_show_and_arguments_reach_render(call, expected):
    view = Plain()
    outlet = RecordingOutlet()
    call(view, outlet)
    assert outlet.calls[0] == (expected, view) and outlet.names()[-1] == "show"
    assert view.rendered_with == ((1,), {"key": 2})


def test_add_to_refuses_a_push_keyword():
    with pytest.raises(TypeError, match="push"):
        Counting().add_to(RecordingOutlet(), push=False)


def test_failing_render_shows_nothing_and_runs_no_callback(usage_log):
    class Broken(Viewable):
        def render(self):
            raise RuntimeError("broken")

    outlet = RecordingOutlet()
    view = Broken()
    called = []
    view.on_did_render(called.append)
    with pytest.raises(RuntimeError):
        view.render_in(outlet)
    assert view.outlet is outlet and outlet.names() == ["show_view"]
    assert called == [] and list(usage_log) == []


def test_update_renders_only_while_displayed(usage_log):
    view = Counting()
    outlet = RecordingOutlet(displays=False)
    view.outlet = outlet
    called = []
    view.on_did_render(called.append)
    view.update()
    assert view.renders == [] and called == [] and list(usage_log) == []
    outlet.displays = True
    view.update()
    assert view.renders == [((), {})] and called == [view] and len(usage_log) == 1
    assert "show" not in outlet.names() and "show_view" not in outlet.names()


def test_callbacks_can_be_removed():
    view = Counting()
    called = []
    view.on_did_render(called.append)
    view.on_did_render(called.append, remove=True)
    view.render_in(Window())
    assert called == []


def test_set_content_and_visibility_go_to_the_outlet():
    view = Viewable()
    outlet = RecordingOutlet(displays=False, visible=True)
    view.outlet = outlet
    first, second = widgets.HTML("1"), widgets.HTML("2")
    view.set_content(first, second, ignored=True)
    view.set_content()
    (_, box), (_, empty) = outlet.calls
    assert isinstance(box, widgets.VBox) and box.children == (first, second) and empty.children == ()
    assert view.is_visible() is False and "is_visible" not in outlet.names()
    outlet.displays = True
    assert view.is_visible() is True


# --- TabViewable ------------------------------------------------------------------------


def test_tab_view_renders_once_per_change_on_selection(usage_log):
    view = Counting()
    view.render_in(Window())
    view.renders.clear()
    usage_log.clear()
    called = []
    view.on_did_render(called.append)
    view.tab_got_selected()
    assert view.renders == []
    view.df_did_change()
    view.df_did_change()
    view.tab_got_selected()
    view.tab_got_selected()
    assert view.renders == [((), {})]
    assert called == [] and list(usage_log) == []  # render alone, no lifecycle


def test_failed_re_render_is_tried_again_on_the_next_selection():
    class Flaky(Counting):
        fail = True

        def render(self, *args, **kwargs):
            if self.fail:
                raise RuntimeError("not yet")
            super().render()

    view = Flaky()
    view.df_did_change()
    with pytest.raises(RuntimeError):
        view.tab_got_selected()
    assert view._df_is_outdated is True
    view.fail = False
    view.tab_got_selected()
    assert view.renders == [((), {})] and view._df_is_outdated is False


def test_update_leaves_the_view_outdated():
    view = Counting()
    view.render_in(Window())
    view.df_did_change()
    view.update()
    assert view._df_is_outdated is True


def test_tab_view_set_content_marks_its_box():
    view = Counting()
    outlet = RecordingOutlet()
    view.outlet = outlet
    first = widgets.HTML("1")
    view.set_content(first, key="ignored")
    view.set_content()
    (_, box), (_, empty) = outlet.calls
    assert box.children == (first,) and empty.children == ()
    for b in (box, empty):
        assert "morvantis-min-height-for-tab-viewables" in b._dom_classes


def test_render_in_a_window_renders_and_in_a_section_adds_a_closable_tab(keeper):
    window = Window()
    view = Counting(frame_keeper=keeper)
    view.render_in(window)
    assert window.does_display(view) and view.renders == [((), {})]
    with pytest.raises(TypeError):
        view.render_in(window, 1)

    section = TabSection(keeper)
    other = Counting(frame_keeper=keeper, parent_tabs=section)
    other.render_in(section)
    (tab_window,) = section.tab_windows
    assert tab_window.view is other and other.outlet is tab_window and tab_window.tab.closable
    with pytest.raises(AttributeError):
        Counting().render_in(object())


def test_displaying_a_tab_view_adds_the_main_tab_and_itself(keeper, monkeypatch):
    from morvantis.wrangler import Wrangler

    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    view = Counting(frame_keeper=keeper)
    view._ipython_display_()
    (section,) = shown
    main, own = section.tab_windows
    assert isinstance(main.view, Wrangler) and main.view.parent_tabs is section
    assert own.view is view and section.active_window is own
    assert not main.tab.closable and not own.tab.closable


def test_displaying_a_tab_view_without_frame_keeper_fails(monkeypatch):
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    with pytest.raises(AttributeError):
        Counting()._ipython_display_()
    assert shown == []
