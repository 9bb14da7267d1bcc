"""The interactive histogram: its state, bin arithmetic, zoom history, code
export, plotly figure and static picture, and the faults it must not have
(echoed ranges taken as zooms, a flag left raised, crashes on odd input)."""

import math
import warnings

import ipywidgets
import matplotlib
import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest
import seaborn

from morvantis.frame_keeper import FrameKeeper
from morvantis.trevik import binned_chart_widget as module
from morvantis.trevik.binned_chart_widget import BinnedChartWidget

matplotlib.use("Agg")


@pytest.fixture(autouse=True)
def _sync(sync_mode):
    """Construction and figure updates run on the test's thread."""


def widget_of(values, column="price", **kwargs):
    return BinnedChartWidget(pd.DataFrame({column: values}), column, **kwargs)


@pytest.fixture
def w():
    """An integer column 0..97: limits 0 and 97, width 5.0, 20 bins, plotly."""
    return widget_of(np.arange(98))


def set_limits(widget, low, high):
    """Type both limits, then let the handler read them once."""
    state = widget._state
    state["rendering"] = True
    widget.min_value_input.value = low
    widget.max_value_input.value = high
    state["rendering"] = False
    widget._change_limits({"name": "value"})


def derived(widget, low, high, previous_bins=20):
    state = widget._state
    state["limit_min"], state["limit_max"], state["number_of_bins"] = low, high, previous_bins
    widget._calculate_and_set_new_derived_state()
    return state


# --------------------------------------------------------------- arithmetic


@pytest.mark.parametrize(
    "low, high, width, bins, largest, smallest",
    [
        (0, 97, 5.0, 20, 10, 1.0),
        (0, 11, 0.6, 19, 1.0, 0.1),
        (0.0, 0.37, 0.02, 19, 0.05, 0.005),
        (3, 4, 0.05, 20, 0.1, 0.01),
        (12.0, 48.0, 2.0, 18, 5.0, 0.5),
    ],
)
def test_derived_state_worked_examples(w, low, high, width, bins, largest, smallest):
    state = derived(w, low, high)
    assert (state["bin_width_value"], state["number_of_bins"]) == (width, bins)
    assert (state["bin_width_max"], state["bin_width_min"], state["bin_width_step"]) == (largest, smallest, smallest)
    assert isinstance(state["number_of_bins"], int)


@pytest.mark.parametrize("range_size", [10, 100, 1000, 0.001, 0.01])
def test_a_power_of_ten_gives_ten_bins_whichever_way_the_logarithm_falls(w, range_size):
    assert w._get_max_bin_width(range_size) == pytest.approx(range_size / 10, rel=1e-12)
    assert w._get_min_bin_width(range_size) == pytest.approx(range_size / 100, rel=1e-12)


def test_the_logarithm_is_ln_over_ln_10(w):
    # log(1000)/log(10) is 2.9999999999999996: magnitude 3, so 1.23456 on the
    # scale of 1000 keeps -1 places; 0.001 gives magnitude -2 (not -3).
    assert math.log(1000) / math.log(10) == 2.9999999999999996
    assert w.round_relatively(1234.5678, 1000) == 1230.0
    assert w.round_relatively(1.23456, 0.001) == 1.2346


@pytest.mark.parametrize(
    "target, relative, expected",
    [
        (1234.5678, None, 1200.0),
        (0.012345, None, 0.012),
        (5.0, None, 5.0),
        (1.23456, 0.001, 1.2346),
        (3.14159, 0, 3.14),
        (1234, None, 1200),
        (2.5, 1, 2.5),
        (0.125, 1, 0.12),  # ties to the even neighbour, as Python rounds
    ],
)
def test_round_relatively(w, target, relative, expected):
    result = w.round_relatively(target, relative)
    assert result == expected
    assert type(result) is type(target)


@pytest.mark.parametrize(
    "new_width, accepted, bins",
    [(3, True, 33), (200, True, 1), (0, False, 20), (-1, False, 20), (math.nan, False, 20), (math.inf, False, 20),
     (0.01, True, 9700), (0.0001, False, 20), (0.0097, True, 10000)],
)
def test_bin_width_handler(w, new_width, accepted, bins):
    w._change_bin_width({"new": new_width})
    state = w._state
    assert state["number_of_bins"] == bins
    assert state["bin_width_value"] == (new_width if accepted else 5.0)
    assert state["rendering_id"] == 1 and state["zoom_history"] == [[0, 97]]
    assert w.bin_width_input.value == state["bin_width_value"]  # a refused width is written back


@pytest.mark.parametrize(
    "low, high", [(50, 50), (60, 40), (math.nan, 40), (0, math.inf), (-math.inf, 40), (-1e308, 1e308)]
)
def test_refused_limits_change_nothing_and_show_the_old_ones(w, low, high):
    set_limits(w, low, high)
    state = w._state
    assert state["rendering_id"] == 1
    assert (state["limit_min"], state["limit_max"]) == (0, 97)
    assert (w.min_value_input.value, w.max_value_input.value) == (0, 97)
    assert state["zoom_history"] == [[0, 97]]


def test_typed_limits_become_floats_and_enter_the_history(w):
    set_limits(w, 12, 48)
    state = w._state
    assert (state["limit_min"], state["limit_max"]) == (12.0, 48.0)
    assert state["zoom_history"] == [[0, 97], [12.0, 48.0]] and not state["undo_zoom_disabled"]
    assert not w.undo_zoom_button.disabled
    w._undo_zoom(None)
    assert (state["limit_min"], state["limit_max"]) == (0, 97) and w.undo_zoom_button.disabled


# --------------------------------------------------------------- set-up


def test_after_set_up(w):
    state = w._state
    assert list(state) == [
        "series", "plotting_backend", "rendering_id", "undo_zoom_disabled", "zoom_history", "limit_min",
        "limit_max", "bin_width_value", "bin_width_min", "bin_width_max", "bin_width_step", "number_of_bins",
        "code_export", "rendering",
    ]
    assert state["rendering"] is False and state["rendering_id"] == 0
    assert state["zoom_history"] == [[0, 97]] and w.undo_zoom_button.disabled and not w.reset_zoom_button.disabled
    heading, buttons, relay, loader, figure, row = w.children
    assert heading.value == "<h4>Histogram</h4>"
    assert list(buttons.children) == [w.copy_code_button, w.undo_zoom_button, w.reset_zoom_button]
    assert buttons.layout.margin == "0 0 0 42px"
    assert relay is w.trigger and type(relay).__name__ == "KernelThreadRelay"
    assert loader is w.loader_outlet and loader.children == ()
    assert figure is w.fig_widget and isinstance(figure, go.FigureWidget)
    assert row.children == (w.limit_box, w.bin_width_box)
    assert (w.min_value_input.value, w.max_value_input.value, w.bin_width_input.value) == (0, 97, 5.0)
    slider = w.bin_width_slider
    assert (slider.min, slider.max, slider.step, slider.value) == (1.0, 10, 1.0, 5.0)
    assert w.min_value_input._dom_classes == ("morvantis-input", "morvantis-float-text", "morvantis-input-md")
    assert slider._dom_classes == ("morvantis-input-md", "morvantis-hide-label")
    assert isinstance(state["limit_min"], int)  # numpy scalars become Python numbers


def test_own_writes_never_run_a_handler(w):
    w._change_bin_width({"new": 3})
    assert w._state["rendering_id"] == 1  # the refresh's writes and the figure's echo took no number
    w._state["rendering"] = True
    w._change_bin_width({"new": 4})
    assert w._state["rendering_id"] == 1 and w._state["bin_width_value"] == 3


@pytest.mark.parametrize(
    "values, backend",
    [
        (np.r_[np.arange(100_000) % 50, [np.nan] * 5], "plotly"),
        (np.r_[np.arange(100_001) % 50, [np.nan] * 5], "seaborn"),
        ([0, 1_000_000_000], "plotly"),
        ([0, 1_000_000_001], "seaborn"),
    ],
)
def test_backend_thresholds(values, backend):
    assert widget_of(values)._state["plotting_backend"] == backend


@pytest.mark.parametrize("value", [7, 8])
def test_a_constant_column_gets_a_range_of_one(value):
    state = widget_of([value] * 5)._state
    assert (state["limit_min"], state["limit_max"]) == (value, value + 1)


def test_non_finite_values_are_dropped():
    w = widget_of([1.0, np.inf, 3.0, -np.inf, np.nan, 2.0])
    assert list(w._state["series"]) == [1.0, 3.0, 2.0]
    assert (w._state["limit_min"], w._state["limit_max"]) == (1.0, 3.0)


@pytest.mark.parametrize("values", [[np.nan, np.nan], [np.inf, -np.inf, np.nan], []])
def test_a_column_without_values_shows_a_clear_escaped_error(values):
    w = widget_of(pd.Series(values, dtype=float), column="<b>x</b>")
    (note,) = w.children
    assert "ValueError: The column &#x27;&lt;b&gt;x&lt;/b&gt;&#x27; has no finite values" in note.value
    with pytest.raises(ValueError, match="has no finite values"):
        w.init_embeddable(pd.DataFrame({"a": [np.nan]}), "a")


@pytest.mark.parametrize(
    "values, low, high",
    [([1e308, -1e308, 0.0, 5.0], "-1e+308", "1e+308"), ([1e308, 1.7e308], "1e+308", "1.7e+308"),
     ([-5e307, 5e307], "-5e+307", "5e+307")],
)
def test_values_near_the_largest_float_say_why_there_is_no_histogram(values, low, high):
    w = widget_of(values, column="v")
    (note,) = w.children
    assert note.value == (
        f'<pre class="morvantis-view-error">ValueError: The values of the column &#x27;v&#x27; run from {low} to '
        f"{high}, too close to the largest floating-point number (about 1.8e+308) to measure bins between them, "
        "so there is no histogram to draw.</pre>"
    )


@pytest.mark.parametrize(
    "values, widest", [([0.0, 8e20], int(1e20)), ([-4e307, 4e307], int(1e307))], ids=["8e20", "4e307"]
)
def test_huge_values_are_binned_and_drawn(values, widest):
    # a whole width beyond a 64-bit integer stays whole: the slider's bounds keep their order
    w = widget_of(values)
    assert w._state["bin_width_max"] == widest and type(w._state["bin_width_max"]) is int
    assert w.bin_width_slider.min < w.bin_width_slider.max
    assert w.loader_outlet.children == ()  # no error in the spinner's place
    assert w.fig_widget.outputs[0]["data"]["image/svg+xml"].startswith("<?xml")


# --------------------------------------------------------------- zoom history


def test_zoom_undo_example(w):
    w._zoom_histogram(None, [12.3456, 47.891])
    state = w._state
    assert (state["limit_min"], state["limit_max"], state["bin_width_value"], state["number_of_bins"]) == (
        12.0, 48.0, 2.0, 18)
    assert w.min_value_input.value == 12.0 and not w.undo_zoom_button.disabled
    w._undo_zoom(None)
    assert (state["limit_min"], state["limit_max"], state["bin_width_value"], state["number_of_bins"]) == (
        0, 97, 6.0, 17)
    assert state["zoom_history"] == [[0, 97]] and state["undo_zoom_disabled"] and w.undo_zoom_button.disabled


def test_zoom_rounds_on_the_scale_of_the_range(w):
    w._zoom_histogram(None, (0.51234, 0.5378))
    assert (w._state["limit_min"], w._state["limit_max"]) == (0.512, 0.538)


def test_history_state_table(w):
    state = w._state
    for xrange in ([10, 90], [10, 90], [20, 80], [30, 70]):
        w._zoom_histogram(None, xrange)
    assert state["zoom_history"] == [[0, 97], [10, 90], [20, 80], [30, 70]]  # the repeat added nothing
    w._change_bin_width({"new": 2})
    assert len(state["zoom_history"]) == 4
    for expected in ([20, 80], [10, 90]):
        w._undo_zoom(None)
        assert [state["limit_min"], state["limit_max"]] == expected and not state["undo_zoom_disabled"]
    w._undo_zoom(None)
    assert [state["limit_min"], state["limit_max"]] == [0, 97] and state["undo_zoom_disabled"]
    w._undo_zoom(None)  # one entry: nothing changes, the refresh still runs
    assert state["zoom_history"] == [[0, 97]] and state["rendering_id"] == 9


def test_reset_and_zooming_back_to_the_start(w):
    state = w._state
    w._zoom_histogram(None, [10, 90])
    w._zoom_histogram(None, [0, 97])  # equal to the bottom entry, not the top: pushed
    assert state["zoom_history"] == [[0, 97], [10, 90], [0, 97]] and not state["undo_zoom_disabled"]
    w._reset_zoom(None)
    assert state["zoom_history"] == [[0, 97]] and state["undo_zoom_disabled"]
    bins = state["number_of_bins"]
    w._reset_zoom(None)
    assert state["zoom_history"] == [[0, 97]] and state["number_of_bins"] == bins


@pytest.mark.parametrize("xrange", [[40, 40], [40.0, 40.0], [math.nan, 5], [60, 40], [None, 5], [-1e308, 1e308]])
def test_a_zoom_without_a_range_is_ignored(w, xrange):
    w._zoom_histogram(None, xrange)
    state = w._state
    assert (state["limit_min"], state["limit_max"], state["zoom_history"]) == (0, 97, [[0, 97]])
    assert state["rendering"] is False


# --------------------------------------------------------------- code export

EXAMPLE_START = """import seaborn as sns
sns.distplot(df['price'],
             bins=[0 + i*5.0 for i in range(21)], kde=False)"""
EXAMPLE_ZOOMED = """sns.distplot(df.loc[(df['price'] >= 12.0) & (df['price'] <= 48.0)]['price'],
             bins=[12.0 + i*2.0 for i in range(19)], kde=False)"""
EXAMPLE_PLOTLY = """import plotly.graph_objs as go
go.Figure(
    data=[go.Histogram(x=df['price'], xbins={"start": 12.0, "end": 50.0, "size": 2.0})],
    layout=go.Layout(title='Histogram of price', yaxis={"title": "Count"}, bargap=0.05),
    )"""


def keeper_for(df, **symbols):
    return FrameKeeper(df, {"df": df, **symbols}, df_name="df")


def test_the_three_example_texts():
    df = pd.DataFrame({"price": np.arange(98)})
    w = BinnedChartWidget(df, "price", frame_keeper=keeper_for(df))
    w._state["plotting_backend"] = "seaborn"
    w._update_code_export()
    assert w._state["code_export"] == EXAMPLE_START
    w.frame_keeper = keeper_for(df, my_seaborn=seaborn)  # any name bound to the module
    w._state.update(limit_min=12.0, limit_max=48.0, bin_width_value=2.0, number_of_bins=18)
    w._update_code_export()
    assert w._state["code_export"] == EXAMPLE_ZOOMED
    w.frame_keeper = keeper_for(df)
    w._state["plotting_backend"] = "plotly"
    w._update_code_export()
    assert w._state["code_export"] == EXAMPLE_PLOTLY
    w.frame_keeper = keeper_for(df, go=go)
    w._update_code_export()
    assert w._state["code_export"] == EXAMPLE_PLOTLY.split("\n", 1)[1]


def test_without_a_frame_keeper_the_code_names_df_and_imports(w):
    assert w.frame_keeper is None
    assert w._state["code_export"].startswith("import plotly.graph_objs as go\ngo.Figure(\n    data=[go.Histogram(x=df[")
    assert w.copy_code_button.copy_string == w._state["code_export"]


def test_a_constant_column_gets_the_row_filter_from_the_start():
    w = widget_of([7] * 5)
    w._state["plotting_backend"] = "seaborn"
    w._update_code_export()
    assert ".loc[(df['price'] >= 7) & (df['price'] <= 8)]" in w._state["code_export"]


@pytest.mark.parametrize("column", ['a"b', "it's", "x\\y", 3])
def test_awkward_column_names_give_valid_code(column):
    w = widget_of(np.arange(10.0), column=column)
    for backend in ("seaborn", "plotly"):
        w._state["plotting_backend"] = backend
        w._update_code_export()
        compile(w._state["code_export"], "<export>", "exec")
        assert f"df[{column!r}]" in w._state["code_export"]


def bar_heights(axes):
    return [patch.get_height() for patch in axes.patches]


def test_the_seaborn_code_gives_the_widgets_bins():
    df = pd.DataFrame({"price": np.random.default_rng(3).normal(50, 15, 2_000)})
    w = BinnedChartWidget(df, "price")
    w._zoom_histogram(None, [30.123, 71.456])
    w._state["plotting_backend"] = "seaborn"
    w._update_code_export()
    import matplotlib.pyplot as plt

    plt.figure()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        exec(w._state["code_export"], {"df": df})
    heights = bar_heights(plt.gca())
    plt.close("all")
    state = w._state
    edges = [state["limit_min"] + i * state["bin_width_value"] for i in range(state["number_of_bins"] + 1)]
    inside = df["price"][(df["price"] >= state["limit_min"]) & (df["price"] <= state["limit_max"])]
    assert heights == list(np.histogram(inside, edges)[0])


def test_the_plotly_code_gives_the_widgets_bins(w):
    w._zoom_histogram(None, [12.3456, 47.891])
    namespace = {"df": w.df}
    exec("figure = " + w._state["code_export"].split("\n", 1)[1], {"go": go}, namespace)
    trace = namespace["figure"].data[0]
    assert trace.xbins == w.histogram_trace.xbins
    assert list(trace.x) == list(w.histogram_trace.x)


# --------------------------------------------------------------- plotly figure


def test_the_figure_as_created_and_as_updated(w):
    state = w._state
    state.update(limit_min=0, limit_max=10, bin_width_value=1)
    w._init_fig_widget()
    figure = w.fig_widget
    assert w.histogram_trace is figure.data[0]
    assert (w.histogram_trace.xbins.start, w.histogram_trace.xbins.end, w.histogram_trace.xbins.size) == (-1, 11, 1)
    assert figure.layout.xaxis.range == (-1, 11)  # pinned: an automatic range would come back as a zoom
    assert figure.layout.yaxis.fixedrange and figure.layout.yaxis.title.text == "Count"
    assert (figure.layout.bargap, figure.layout.width, figure.layout.height) == (0.05, 500, 300)
    assert (figure.layout.margin.l, figure.layout.margin.r, figure.layout.margin.b, figure.layout.margin.t) == (0,) * 4
    w._update_figure_widget(state["rendering_id"])
    # the bins run on past the upper limit 10 to hold it; it lies on the left
    # edge of its bar, so the axis shows that bar too
    assert (w.histogram_trace.xbins.start, w.histogram_trace.xbins.end, w.histogram_trace.xbins.size) == (0, 11, 1)
    assert figure.layout.xaxis.range == (0, 11)


def test_an_echo_takes_no_number_and_a_zoom_does(w):
    state = w._state
    xaxis = w.fig_widget.layout.xaxis
    w._receive_xaxis_range(xaxis, (-5.0, 102.0))  # the pinned range reported when first shown
    assert state["rendering_id"] == 0 and state["zoom_history"] == [[0, 97]]
    w._zoom_histogram(xaxis, (12.3456, 47.891))
    assert state["rendering_id"] == 1  # the update's own write of [12, 48] came back and was dropped
    assert state["zoom_history"] == [[0, 97], [12.0, 48.0]] and state["bin_width_value"] == 2.0
    assert w.fig_widget.layout.xaxis.range == (12.0, 50.0)  # 48 on an edge: its bar is shown
    w._receive_xaxis_range(xaxis, (12, 50))
    assert state["rendering_id"] == 1
    w._receive_xaxis_range(xaxis, (20.0, 40.0))  # a real zoom
    assert state["rendering_id"] == 2 and state["zoom_history"][-1] == [20.0, 40.0]


def test_the_last_accepted_request_is_drawn(w):
    set_limits(w, 5, 60)
    w._change_bin_width({"new": 2.5})
    w._zoom_histogram(None, [10.0, 50.0])
    w._change_bin_width({"new": 4})
    state = w._state
    xbins = w.histogram_trace.xbins
    assert (xbins.start, xbins.end, xbins.size) == (10.0, 54.0, 4)  # the bar of 50 included
    assert w.fig_widget.layout.xaxis.range == (10.0, 54.0)
    assert w.copy_code_button.copy_string == state["code_export"]


def plotly_edges(xbins):
    """The bin edges plotly.js makes of a bin specification: from `start`, one
    `size` at a time, a bin for every edge below `end` less a millionth of a
    bin."""
    edges = [xbins["start"]]
    while edges[-1] < xbins["end"] - xbins["size"] / 1e6:
        edges.append(edges[-1] + xbins["size"])
    return edges


def plotly_counts(values, xbins):
    """The count of each bar plotly.js draws: a bin holds its left edge, not its
    right one (a value a billionth of a bin below an edge is on it); a value
    past the last bin is in none."""
    bins = len(plotly_edges(xbins)) - 1
    index = np.floor((np.asarray(values, dtype=float) - xbins["start"]) / xbins["size"] + 1e-9).astype(int)
    return np.bincount(index[(index >= 0) & (index < bins)], minlength=bins)


KS = [1, 2, 2, 3, 3, 3, 4, 4, 4, 4]


@pytest.mark.parametrize(
    "values, act, bars",
    [
        (KS, lambda w: w._change_bin_width({"new": 1}), [1, 2, 3, 4]),  # the upper limit on an edge
        (KS, lambda w: w._change_bin_width({"new": 2}), [3, 7]),  # a width that does not divide the range
        (KS, lambda w: w._change_bin_width({"new": 0.7}), [1, 2, 3, 0, 4]),
        (KS, lambda w: set_limits(w, 2, 3), None),  # typed limits, values beyond them in the data
        (np.linspace(0, 1, 101), lambda w: w._change_bin_width({"new": 0.1}), None),  # edges by float sums
        (np.arange(0, 3.01, 0.3), lambda w: w._change_bin_width({"new": 0.3}), None),
        (np.arange(98), lambda w: w._zoom_histogram(None, [12.3456, 47.891]), None),
        (np.arange(98), lambda w: set_limits(w, 10, 50), None),
        (np.random.default_rng(3).normal(50, 15, 500), lambda w: w._zoom_histogram(None, [30.123, 71.456]), None),
        (np.random.default_rng(4).normal(0, 1e-3, 500), lambda w: w._change_bin_width({"new": 2.5e-4}), None),
    ],
)
def test_every_value_within_the_limits_is_in_a_bar_that_shows(values, act, bars):
    w = widget_of(values)
    act(w)
    state = w._state
    xbins = w.histogram_trace.xbins.to_plotly_json()
    low, high = state["limit_min"], state["limit_max"]
    series = pd.Series(values)
    inside = series[(series >= low) & (series <= high)]
    counts = plotly_counts(inside, xbins)
    assert counts.sum() == len(inside)
    if bars is not None:
        assert list(counts) == bars
    # no empty bar past the one that holds the upper limit
    assert len(counts) == int(np.floor((high - xbins["start"]) / xbins["size"] + 1e-9)) + 1
    # the bar of the upper limit lies within the range shown, and the range
    # starts and ends at the limits unless that bar would be left outside
    edges = plotly_edges(xbins)
    axis_low, axis_high = w.fig_widget.layout.xaxis.range
    assert axis_low == low and edges[-2] < axis_high
    if axis_high != high:
        assert axis_high == pytest.approx(edges[-1]) and edges[-2] == pytest.approx(high, abs=xbins["size"] / 10)
    # the copied code bins the same way
    namespace = {}
    exec("figure = " + state["code_export"].split("\n", 1)[1], {"go": go, "df": w.df}, namespace)
    assert namespace["figure"].data[0].xbins.to_plotly_json() == xbins


def test_the_flag_is_lowered_after_an_exception(w):
    class Broken:
        def __setattr__(self, name, value):
            raise RuntimeError("cannot write")

        max = 10

    slider = w.bin_width_slider
    w.bin_width_slider = Broken()
    with pytest.raises(RuntimeError, match="cannot write"):
        w._change_bin_width({"new": 3})
    assert w._state["rendering"] is False
    w.bin_width_slider = slider
    w._change_bin_width({"new": 4})
    assert w._state["rendering_id"] == 2 and w.bin_width_input.value == 4


# --------------------------------------------------------------- static picture


@pytest.fixture
def big():
    """The seaborn backend: 100,001 values."""
    return widget_of(np.random.default_rng(1).normal(0, 1, 100_001))


class FakeSeaborn:
    """Records distplot's calls; `during` runs inside the drawing."""

    def __init__(self, during=None):
        self.calls = []
        self.during = during

    def distplot(self, data, bins, kde, ax):
        self.calls.append((data, bins, kde))
        if self.during:
            self.during()


def test_the_picture_after_set_up(big):
    assert isinstance(big.fig_widget, ipywidgets.Output) and not hasattr(big, "histogram_trace")
    (record,) = big.fig_widget.outputs
    assert list(record) == ["output_type", "data"] and record["output_type"] == "display_data"
    assert list(record["data"]) == ["image/svg+xml"] and record["data"]["image/svg+xml"].startswith("<?xml")
    assert big.loader_outlet.children == ()
    assert big.copy_code_button.copy_string == big._state["code_export"]


def test_a_stale_render_at_checkpoint_1_changes_nothing(big):
    before = big.fig_widget.outputs
    big._state["rendering_id"] = 5
    big._create_seaborn_svg(4)
    assert big.fig_widget.outputs is before and big.loader_outlet.children == ()


def newer_request(widget):
    def bump():
        widget._state["rendering_id"] += 1

    return bump


def test_a_render_stale_at_checkpoint_2_draws_nothing_and_keeps_the_spinner(big, monkeypatch):
    fake = FakeSeaborn()
    monkeypatch.setattr(module, "sns", fake)
    series = big._state["series"]
    bump = newer_request(big)

    class Bumping(pd.Series):
        def min(self, *args, **kwargs):  # read while the data are chosen
            bump()
            return series.min()

    big._state["series"] = Bumping(series)
    before = big.fig_widget.outputs
    big._create_seaborn_svg(big._state["rendering_id"])
    assert fake.calls == [] and big.fig_widget.outputs is before
    assert "Loading" in big.loader_outlet.children[0].value


def test_a_render_stale_at_checkpoint_3_shows_nothing(big, monkeypatch):
    fake = FakeSeaborn(during=newer_request(big))
    monkeypatch.setattr(module, "sns", fake)
    before = big.fig_widget.outputs
    big._update_figure_widget(big._state["rendering_id"])
    assert len(fake.calls) == 1 and big.fig_widget.outputs is before
    assert "Loading" in big.loader_outlet.children[0].value
    assert big.copy_code_button.copy_string == big._state["code_export"]  # the code is still handed on


def test_bin_edges_for_a_float_bin_count(big, monkeypatch):
    fake = FakeSeaborn()
    monkeypatch.setattr(module, "sns", fake)
    big._state.update(limit_min=0, limit_max=10, bin_width_value=2.5, number_of_bins=4.0)
    big._create_seaborn_svg(big._state["rendering_id"])
    ((data, bins, kde),) = fake.calls
    assert bins == [0, 2.5, 5, 7.5, 10] and kde is False
    assert data.between(0, 10).all() and len(data) < 100_001


def test_the_series_is_drawn_unchanged_at_its_extremes(big, monkeypatch):
    fake = FakeSeaborn()
    monkeypatch.setattr(module, "sns", fake)
    big._create_seaborn_svg(big._state["rendering_id"])
    assert fake.calls[0][0] is big._state["series"]


def test_a_failed_drawing_shows_its_escaped_error_and_no_spinner(big, monkeypatch):
    def fail():
        raise ValueError("<cannot> draw")

    monkeypatch.setattr(module, "sns", FakeSeaborn(during=fail))
    big._create_seaborn_svg(big._state["rendering_id"])
    (note,) = big.loader_outlet.children
    assert "ValueError: &lt;cannot&gt; draw" in note.value and "Loading" not in note.value


def test_drawing_leaves_pyplot_alone_and_prints_no_deprecation_warning(big):
    import matplotlib.pyplot as plt

    figures = plt.get_fignums()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        big._change_bin_width({"new": 0.5})
    assert not [w for w in caught if "distplot" in str(w.message)]
    assert plt.get_fignums() == figures
    assert len(big.fig_widget.outputs) == 1


def test_an_empty_selection_still_draws(big):
    set_limits(big, 100.0, 200.0)
    assert big._state["limit_min"] == 100.0
    assert len(big.fig_widget.outputs) == 1 and big.loader_outlet.children == ()


def test_the_second_path(big, w):
    fired = []

    class Relay:
        def trigger(self):
            fired.append(True)

    big.trigger = Relay()
    big._state["rendering_id"] = 99  # no id test on this path
    big._create_seaborn_plot()
    assert fired == [True] and isinstance(big.seaborn_figure, matplotlib.figure.Figure)
    w._maybe_render_seaborn()  # plotly: nothing happens
    assert not hasattr(w, "seaborn_figure")


def test_in_the_background_the_last_request_is_drawn_and_echoes_take_no_number(w, monkeypatch):
    import threading
    import time

    from morvantis import _environment

    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    w._zoom_histogram(None, [10.0, 90.0])
    w._change_bin_width({"new": 3})
    w._zoom_histogram(None, [20.0, 60.0])
    state = w._state
    deadline = time.monotonic() + 5
    while w.fig_widget.layout.xaxis.range != (20.0, 60.0) or w.copy_code_button.copy_string != state["code_export"]:
        assert time.monotonic() < deadline, "the last request was never drawn"
        time.sleep(0.01)
    xbins = w.histogram_trace.xbins
    assert (xbins.start, xbins.end, xbins.size) == (20.0, 60.5, 1.5)
    for thread in threading.enumerate():  # the updates, and the echoes of their writes, are over
        if thread.name == "morvantis-background":
            thread.join(5)
    assert state["rendering_id"] == 3 and state["zoom_history"] == [[0, 97], [10.0, 90.0], [20.0, 60.0]]
