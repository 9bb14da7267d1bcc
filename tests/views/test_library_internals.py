"""The private parts of ipywidgets and plotly that the package relies on (see
cpp/views/chart_maker_settings/library_internals.cpp and
morvantis/views/_replaced_figures.py) are still what it expects: a pinned
version that renames or changes them fails here, by name."""

import json

import ipywidgets
import pandas as pd
import plotly.express as px
import plotly.graph_objects as go
import plotly.io as pio
import pytest

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.gui_outlets import Window
from morvantis.views import _replaced_figures
from morvantis.views.plot_creator import PlotCreator


@pytest.mark.parametrize("owner, name", [
    (go.Figure, "_grid_str"), (go.Figure, "_grid_ref"), (go.Figure, "_data_objs"), (go.Figure, "_data_defaults"),
    (go.Figure, "_layout_obj"), (go.Figure, "_data"), (go.Figure, "_layout"),
    (go.FigureWidget, "_data_objs"), (go.FigureWidget, "_layout_obj"),
])
def test_plotly_figures_keep_the_parts_a_figure_is_taken_over_by(owner, name):
    figure = owner(px.scatter(x=[1, 2], y=[3, 4]))
    assert hasattr(figure, name), f"plotly {owner.__name__} has no {name} any more"
    assert figure.data[0]._parent is figure and figure.layout._parent is figure


def test_ipywidgets_keeps_the_parts_the_fast_send_uses():
    widget = ipywidgets.IntSlider()
    assert callable(widget._send) and isinstance(widget._property_lock, dict)
    assert set(widget.get_state(key="value")) == {"value"}
    widget.close()


def test_plotly_reports_a_drawn_figure_in_the_watched_state():
    trait = go.FigureWidget.class_traits()[_replaced_figures.DRAWN_REPORT]
    assert trait.metadata.get("sync") is True


def test_ipywidgets_counts_the_views_of_a_figure_only_when_asked():
    # None: the page counts no views; a number: it reports every view it
    # shows or drops.
    trait = go.FigureWidget.class_traits()[_replaced_figures.VIEW_COUNT]
    assert trait.metadata.get("sync") is True and trait.allow_none
    assert ipywidgets.Widget.class_traits()[_replaced_figures.VIEW_COUNT].default_value is None


def test_a_taken_over_figure_shows_what_plotly_s_own_widget_shows(sync_mode):
    df = pd.DataFrame({"a": [3, 1, 2], "b": [0.5, 1.5, 2.5], "c": list("xyx")})
    creator = PlotCreator(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    creator.render_in(Window())
    x, y = creator.configs
    x.singleselect.value, y.singleselect.value = "a", "b"
    (shown,) = creator.result_renderer.result_outlet.children
    namespace = {"df": df, "px": px, "pd": pd}
    exec(creator.result_renderer.final_code, namespace)
    reference = go.FigureWidget(namespace[creator.result_renderer.result_name])

    def plain(widget):
        state = json.loads(pio.to_json(widget))
        for trace in state["data"]:
            trace.pop("uid", None)
        return state

    assert plain(shown) == plain(reference)
    assert all(trace._parent is shown for trace in shown.data) and shown.layout._parent is shown
