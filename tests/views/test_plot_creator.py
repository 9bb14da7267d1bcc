"""The plot creator host: figure types, the assembled code and the tab."""

import json
import threading
import time

import comm
import ipywidgets
import pandas as pd
import plotly.graph_objects as go
import pytest

import morvantis.views.chart_maker_settings as cms
from morvantis import config
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.gui_outlets import Window
from morvantis.views import _replaced_figures as replaced_figures
from morvantis.views.plot_creator import KEYWORD_OF, PlotCreator, available_figure_types
from morvantis.widgets import Block
from morvantis.widgets._ownership import close_tree

QUOTED = 'it\'s "q"'


@pytest.fixture
def plot_creator(sync_mode):
    config.set_option("plotly.row_limit", 40)
    df = pd.DataFrame({"a": range(60), "b": [i % 7 for i in range(60)], QUOTED: list("xyz") * 20})
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    creator = PlotCreator(frame_keeper=keeper)
    creator.render_in(Window())
    return creator


def without_uids(figure):
    data = json.loads(figure.to_json())
    for trace in data["data"]:
        trace.pop("uid", None)
    return data


def choose(creator, figure_type):
    creator.figure_type_select.value = figure_type
    for config_ in creator.configs:
        if isinstance(config_, cms.XAxis):
            config_.singleselect.value = "a"
        elif isinstance(config_, cms.YAxisWithSingleColumn):
            config_.singleselect.value = "b"
        elif isinstance(config_, cms.YAxisWithMultipleColumns):
            config_.columns.value = ["b"]
        elif isinstance(config_, cms.SingleDataframeColumnKwarg):
            config_.singleselect.value = "a"
        elif isinstance(config_, cms.MultipleDataframeColumnsKwarg):
            config_.columns.value = ["a", "b"]
    if cms.Color in figure_type.get_all_supported_configs():
        creator.config_got_selected(cms.Color)
        creator.configs[-1].singleselect.value = QUOTED


EXPRESS_TYPES = [t for t in available_figure_types() if t.function_name is not None]


@pytest.mark.parametrize("figure_type", EXPRESS_TYPES, ids=lambda t: t.function_name)
def test_copied_code_gives_the_shown_figure(plot_creator, figure_type):
    choose(plot_creator, figure_type)
    code = plot_creator.result_renderer.code_outlet.children[0].children[0].copy_string
    # The sample is drawn once, and the plotting call takes it; a line plot
    # sorts the sample by its x column.
    sort = ".sort_values(by=['a'], ascending=[True])" if figure_type.function_name == "line" else ""
    assert f"\nplotted_df = df.sample(n=40, replace=False, random_state=42).sort_index(){sort}\n" in code
    assert f"fig = px.{figure_type.function_name}(plotted_df, " in code
    namespace = {"df": plot_creator.frame_keeper.get_current_df()}
    exec(code, namespace)
    (shown,) = plot_creator.result_renderer.result_outlet.children
    assert isinstance(shown, go.FigureWidget)
    assert without_uids(go.Figure(namespace["fig"])) == without_uids(shown)


def test_supported_configurations(plot_creator):
    types = {t.function_name: t for t in available_figure_types()}
    scatter = types["scatter"].get_all_supported_configs()
    assert cms.YAxisWithSingleColumn in scatter and cms.YAxisWithMultipleColumns not in scatter
    assert cms.Sampling in scatter and cms.Color in scatter
    assert all(getattr(cls, "kwarg", "") != "TO BE OVERRIDEN" or cls.__name__ in KEYWORD_OF for cls in scatter)
    assert cms.Color not in types["density_heatmap"].get_all_supported_configs()
    assert cms.YAxisWithMultipleColumns in types["line"].get_all_supported_configs()


def test_line_plot_turns_y_into_a_multi_select(plot_creator):
    x, y = plot_creator.configs
    y.singleselect.value = "b"
    line = next(t for t in plot_creator.figure_types if t.function_name == "line")
    plot_creator.figure_type_select.value = line
    new_y = plot_creator.configs[1]
    assert isinstance(new_y, cms.YAxisWithMultipleColumns) and new_y.columns.value == ["b"]
    assert new_y in plot_creator.configs_outlet.children and y not in plot_creator.configs_outlet.children


def test_empty_y_survives_the_change_to_a_line_plot(plot_creator):
    line = next(t for t in plot_creator.figure_types if t.function_name == "line")
    plot_creator.figure_type_select.value = line
    assert plot_creator.configs[1].columns.value == []


def test_selector_offers_each_class_once(plot_creator):
    offered = plot_creator.config_selector.config_type.options
    assert cms.Color in offered and cms.XAxis not in offered
    plot_creator.config_got_selected(cms.Color)
    assert cms.Color not in plot_creator.config_selector.config_type.options
    color = plot_creator.configs[-1]
    color.delete_button.click()
    assert color not in plot_creator.configs and cms.Color in plot_creator.config_selector.config_type.options


def test_dataframe_change_and_refresh(plot_creator):
    keeper = plot_creator.frame_keeper
    keeper.df["c"] = 1.0
    plot_creator.df_did_change()
    assert plot_creator.df_is_outdated and plot_creator.df_outdated_note.children[0].children[0].children
    x = plot_creator.configs[0]
    assert x.show_needs_to_be_refreshed_label and "c" not in x.singleselect.options
    plot_creator.refresh_ui()
    assert not plot_creator.df_is_outdated and "c" in x.singleselect.options
    assert not x.show_needs_to_be_refreshed_label


def test_host_callback_error_shows_escaped(plot_creator):
    class Failing(cms.Configuration):
        def init_configuration(self):
            raise RuntimeError("<b>bad</b>")

    plot_creator.config_got_selected(Failing)
    (shown,) = plot_creator.result_renderer.result_outlet.children
    assert "&lt;b&gt;bad&lt;/b&gt;" in shown.value and "<b>" not in shown.value


def test_create_plot_button_adds_a_closable_tab(sync_mode):
    from morvantis.wrangler import create_dataframe_ui

    df = pd.DataFrame({"a": [1, 2]})
    section = create_dataframe_ui(df, {"df": df}, df_name="df")
    (wrangler_window,) = section.tab_windows
    (button,) = [b for b in wrangler_window.view.tab_view_buttons if b.description == "Create plot"]
    button.click()
    assert [type(w.view).__name__ for w in section.tab_windows] == ["Wrangler", "PlotCreator"]


class RecordingComm(comm.base_comm.BaseComm):
    """A comm that keeps what it would send to the front end."""

    def __init__(self, **kwargs):
        self.sent = []
        super().__init__(**kwargs)

    def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
        self.sent.append((msg_type, data, [bytes(buffer) for buffer in buffers or []]))


def as_sent(message):
    msg_type, data, buffers = message
    return msg_type, json.loads(json.dumps(data, default=str)), buffers


@pytest.mark.parametrize("hover", [["when", "raw"], ["small"]], ids=["dates-and-bytes", "typed"])
def test_shown_figure_sends_what_ipywidgets_would(sync_mode, monkeypatch, hover):
    # The shown widget takes the buffers out of its state in C++; its messages
    # must be the ones that ipywidgets' own send_state gives: typed arrays as
    # buffers, bytes values as buffers too, dates and texts in the state.
    monkeypatch.setattr(ipywidgets.comm, "create_comm", lambda **kwargs: RecordingComm(**kwargs))
    df = pd.DataFrame({"a": [3, 1, 2, 5], "b": [0.5, 1.5, 2.5, 3.5], "c": list("xxyy"),
                       "when": pd.date_range("2024-01-01", periods=4), "raw": [b"ab", b"c", b"", b"d"],
                       "small": pd.Series([1, 2, 3, 4], dtype="float32")})
    creator = PlotCreator(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    creator.render_in(Window())
    x, y = creator.configs
    x.singleselect.value, y.singleselect.value = "a", "b"
    for block, value in ((cms.Color, "c"), (cms.HoverInfoColumns, hover)):
        creator.config_got_selected(block)
        getattr(creator.configs[-1], "singleselect" if isinstance(value, str) else "columns").value = value
    (shown,) = creator.result_renderer.result_outlet.children
    assert isinstance(shown, go.FigureWidget), getattr(shown, "outputs", shown)
    last = {}  # the last update of each part of the state, as sent
    for message in shown.comm.sent:
        if message[0] == "comm_msg":
            last[tuple(message[1]["state"])] = as_sent(message)
    assert last[("_data",)][2], "the typed arrays go as buffers"
    shown.comm.sent.clear()
    for key in last:
        ipywidgets.Widget.send_state(shown, key)
    assert [as_sent(message) for message in shown.comm.sent] == list(last.values())


def test_missing_values_of_a_nullable_hover_column_go_as_null(sync_mode, monkeypatch):
    # pandas' NA has no JSON form: in a kernel the whole figure would fail to send.
    monkeypatch.setattr(ipywidgets.comm, "create_comm", lambda **kwargs: RecordingComm(**kwargs))
    df = pd.DataFrame({"a": [3, 1, 2, 5], "b": [0.5, 1.5, 2.5, 3.5],
                       "count": pd.array([1, None, 3, None], dtype="Int64")})
    creator = PlotCreator(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    creator.render_in(Window())
    x, y = creator.configs
    x.singleselect.value, y.singleselect.value = "a", "b"
    creator.config_got_selected(cms.HoverInfoColumns)
    creator.configs[-1].columns.value = ["count"]
    (shown,) = creator.result_renderer.result_outlet.children
    assert isinstance(shown, go.FigureWidget), getattr(shown, "outputs", shown)
    (data,) = [message[1]["state"]["_data"] for message in shown.comm.sent
               if message[0] == "comm_msg" and "_data" in message[1].get("state", {})][-1:]
    sent = json.loads(json.dumps(data, allow_nan=False))  # no default: plain JSON only
    assert [row[0] for row in sent[0]["customdata"]] == [1, None, 3, None]


# --- widgets over time ----------------------------------------------------------


def open_widgets():
    return len(ipywidgets.widgets.widget._instances)


@pytest.mark.parametrize("show_code", [True, False])
def test_redrawing_keeps_a_bounded_set_of_widgets_and_closes_what_it_replaced(plot_creator, monkeypatch, show_code):
    monkeypatch.setattr(cms, "SHOW_CODE", show_code)
    x, y = plot_creator.configs[:2]
    y.singleselect.value = "b"
    renderer = plot_creator.result_renderer
    # A figure, the notice that asks for x, an error output, in turns.
    updates = [
        lambda: setattr(x.singleselect, "value", "a"),
        lambda: setattr(x.singleselect, "value", None),
        lambda: renderer.show_code_result("fig = 1 / 0", "fig"),
        lambda: setattr(x.singleselect, "value", QUOTED),
    ]
    counts, replaced = [], []
    for number in range(32):
        shown_before = renderer.result_outlet.children
        updates[number % len(updates)]()
        replaced += [widget for widget in shown_before if widget not in renderer.result_outlet.children]
        counts.append(open_widgets())
    # No page draws the figures here: the replaced ones wait, at most WAITING_LIMIT of them.
    assert counts[-1] == counts[15]  # the same after 16 updates as after 32
    (shown,) = renderer.result_outlet.children
    assert isinstance(shown, go.FigureWidget) and shown.comm is not None
    # Every result shown before is closed; the renderer's own parts stay open.
    waiting = renderer._replaced_figures.waiting()
    assert len(waiting) == replaced_figures.WAITING_LIMIT and all(figure.comm is not None for figure in waiting)
    assert replaced and all(widget.comm is None for widget in replaced
                            if widget is not renderer.loading_note and widget not in waiting)
    assert renderer.loading_note.comm is not None and renderer.big_spacer.comm is not None
    code_parts = [renderer.copy_button, renderer.code_toggle, renderer.code_buttons, renderer.code_view]
    assert all(part.comm is not None for part in code_parts)
    assert renderer.code_outlet.children[0] is renderer.code_buttons
    assert renderer.copy_button.copy_string == renderer.final_code


def _toggle_figure_type(creator, number):
    types = {t.function_name: t for t in available_figure_types()}
    # A line plot's y takes several columns: the y block is replaced each time.
    creator.figure_type_select.value = types["line" if number % 2 else "scatter"]


def _add_and_remove_color(creator, number):
    creator.config_got_selected(cms.Color)
    creator.configs[-1].delete_button.click()


def _change_and_refresh(creator, number):
    creator.frame_keeper.df[f"new{number}"] = 1.0
    creator.df_did_change()
    creator.refresh_ui()


@pytest.mark.parametrize("action", [_toggle_figure_type, _add_and_remove_color, _change_and_refresh])
def test_the_form_keeps_a_bounded_set_of_widgets_however_often_it_changes(plot_creator, action):
    x, y = plot_creator.configs[:2]
    x.singleselect.value, y.singleselect.value = "a", "b"
    blocks = []
    counts = []
    for number in range(12):
        before = list(plot_creator.configs)
        action(plot_creator, number)
        blocks += [block for block in before if block not in plot_creator.configs]
        counts.append(open_widgets())
    assert counts[-1] == counts[replaced_figures.WAITING_LIMIT + 1]  # once the replaced figures wait in full
    # A block the form dropped is closed with its parts, shown or not.
    for block in blocks:
        assert block.comm is None and block.delete_button.comm is None
        assert block.needs_to_be_refreshed_label.comm is None
    assert all(block.comm is not None for block in plot_creator.configs)
    assert isinstance(plot_creator.result_renderer.result_outlet.children[0], go.FigureWidget)


def report_drawn(figure):
    """What the page sends once it drew the figure."""
    figure.set_state({replaced_figures.DRAWN_REPORT: {"layout_delta": {}, "layout_edit_id": 0}})


def report_views(figure, count):
    """What the page sends when it shows or drops a view of the figure, once
    it was asked to count them."""
    figure.set_state({replaced_figures.VIEW_COUNT: count})


def test_a_replaced_figure_closes_once_the_page_drew_it_and_dropped_it(plot_creator):
    # A figure closed while the page draws it makes the page fail on its
    # report; one closed before the page reported dropping its view puts
    # "No such comm" into the log console.
    renderer = plot_creator.result_renderer
    x, y = plot_creator.configs[:2]
    y.singleselect.value = "b"
    x.singleselect.value = "a"
    (drawn,) = renderer.result_outlet.children
    assert drawn._view_count is None  # shown: the page counts no views
    report_drawn(drawn)
    x.singleselect.value = QUOTED
    assert drawn._view_count == 0  # taken out: the page counts from none
    assert drawn.comm is not None and renderer._replaced_figures.waiting() == [drawn]
    report_views(drawn, -1)
    assert drawn.comm is None and renderer._replaced_figures.waiting() == []
    (drawing,) = renderer.result_outlet.children
    x.singleselect.value = "a"
    report_views(drawing, -1)
    assert drawing.comm is not None and renderer._replaced_figures.waiting() == [drawing]
    report_drawn(drawing)
    assert drawing.comm is None and renderer._replaced_figures.waiting() == []
    # Closing the view closes the figures still waiting, and the one shown,
    # of which the page counts no views.
    (last,) = renderer.result_outlet.children
    x.singleselect.value = QUOTED
    (shown,) = renderer.result_outlet.children
    assert last.comm is not None and shown._view_count is None
    close_tree(renderer)
    assert last.comm is None and shown.comm is None and renderer._replaced_figures.waiting() == []


# What the page reports about a figure after the view took it out, in turn:
# the figure closes at the last report, not before.
@pytest.mark.parametrize("reports", [
    [("views", -1), ("drawn",)],
    [("drawn",), ("views", -1)],
    [("drawn",), ("views", 1), ("views", 0)],
], ids=["dropped-then-drawn", "drawn-then-dropped", "shown-after-the-count-began"])
def test_a_replaced_figure_waits_for_every_report(plot_creator, reports):
    renderer = plot_creator.result_renderer
    x, y = plot_creator.configs[:2]
    y.singleselect.value = "b"
    x.singleselect.value = "a"
    (figure,) = renderer.result_outlet.children
    x.singleselect.value = QUOTED
    for number, report in enumerate(reports):
        assert figure.comm is not None, f"closed before report {number}"
        if report[0] == "drawn":
            report_drawn(figure)
        else:
            report_views(figure, report[1])
    assert figure.comm is None and renderer._replaced_figures.waiting() == []


class SharedRecordingComm(comm.base_comm.BaseComm):
    """A comm that adds what it would send to the front end to one list."""

    sent = []

    def publish_msg(self, msg_type, data=None, metadata=None, buffers=None, **keys):
        self.sent.append((self.comm_id, msg_type, data))


def test_the_page_counts_views_of_a_figure_from_before_it_is_taken_out(sync_mode, monkeypatch):
    # The page drops the figure's view as the new children reach it: asked to
    # count only after that, it would report nothing.
    monkeypatch.setattr(ipywidgets.comm, "create_comm", lambda **kwargs: SharedRecordingComm(**kwargs))
    monkeypatch.setattr(SharedRecordingComm, "sent", [])
    df = pd.DataFrame({"a": [3, 1, 2], "b": [0.5, 1.5, 2.5]})
    creator = PlotCreator(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    creator.render_in(Window())
    x, y = creator.configs
    x.singleselect.value, y.singleselect.value = "a", "b"
    outlet = creator.result_renderer.result_outlet
    (figure,) = outlet.children
    SharedRecordingComm.sent.clear()
    x.singleselect.value = "b"
    updates = [(comm_id, set(data["state"])) for comm_id, msg_type, data in SharedRecordingComm.sent
               if msg_type == "comm_msg" and data.get("method") == "update"]
    counting = updates.index((figure.model_id, {replaced_figures.VIEW_COUNT}))
    taken_out = updates.index((outlet.model_id, {"children"}))
    assert counting < taken_out


def test_the_page_reports_a_drawn_figure_in_the_state_watched_for_it():
    # The name is plotly's: a pinned version that renames it fails here.
    trait = go.FigureWidget.class_traits()[replaced_figures.DRAWN_REPORT]
    assert trait.metadata.get("sync") is True


def test_a_block_that_cannot_take_over_its_family_members_choice_is_closed(plot_creator):
    # The x axis shows a column the DataFrame lost; the line plot's x axis,
    # which offers only the current columns, cannot take it over.
    x, y = plot_creator.configs[:2]
    x.singleselect.value, y.singleselect.value = "a", "b"
    plot_creator.frame_keeper.df.drop(columns="a", inplace=True)
    plot_creator.df_did_change()
    before = set(ipywidgets.widgets.widget._instances)
    plot_creator.figure_type_select.value = next(t for t in available_figure_types() if t.function_name == "line")
    assert plot_creator.configs[0] is x and x.comm is not None  # the block stays as it was
    made = [ipywidgets.widgets.widget._instances[key] for key in set(ipywidgets.widgets.widget._instances) - before]
    assert [type(widget).__name__ for widget in made if isinstance(widget, cms.Configuration)] == []


class _WatchedLock:
    """A block's lock that tells when a render waits for it."""

    def __init__(self, lock):
        self._lock = lock
        self.waiting = threading.Event()

    def acquire(self):
        if not self._lock.acquire(blocking=False):
            self.waiting.set()
            self._lock.acquire()
        return True

    def release(self):
        self._lock.release()


def test_a_block_rendered_on_two_threads_at_once_keeps_one_set_of_widgets(plot_creator, monkeypatch):
    # A step that changed the DataFrame renders a block on its thread while
    # the user's choice renders it on the kernel's: what the block shows is
    # what it keeps, and every other widget made for it is closed.
    from morvantis.widgets._ownership import tree_widgets

    x = plot_creator.configs[0]
    lock = x._content_lock = _WatchedLock(getattr(x, "_content_lock", threading.RLock()))
    started, release = threading.Event(), threading.Event()
    show = Block.set_content

    def held(block, widget):
        if threading.current_thread().name == "first":
            started.set()
            assert release.wait(60)
        show(block, widget)

    monkeypatch.setattr(Block, "set_content", held)
    before = set(ipywidgets.widgets.widget._instances)
    first = threading.Thread(target=x.render, name="first")
    second = threading.Thread(target=x.render, name="second")
    first.start()
    assert started.wait(60)
    second.start()
    deadline = time.monotonic() + 60
    while second.is_alive() and not lock.waiting.is_set():
        assert time.monotonic() < deadline, "the second render neither ended nor waited"
        time.sleep(0.01)
    release.set()
    first.join(60)
    second.join(60)
    assert not first.is_alive() and not second.is_alive()
    (row,) = x.children
    assert row.comm is not None
    made = [ipywidgets.widgets.widget._instances[key] for key in set(ipywidgets.widgets.widget._instances) - before]
    kept = {id(widget) for widget in tree_widgets(x)}
    assert [type(widget).__name__ for widget in made if id(widget) not in kept] == []
