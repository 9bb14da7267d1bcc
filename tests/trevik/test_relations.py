"""The relation views of column pairs: entry points for every pair of column
classes, the messages, the tab sets, the binned heatmaps, the scatter plot
and the plotting helpers they use."""

import gc
import json
import weakref

import ipywidgets
import numpy as np
import pandas as pd
import pytest

import morvantis.trevik.__modules__ as M
from morvantis._contact import CONTACT_ADDRESS
from morvantis.trevik import utils

pytestmark = pytest.mark.usefixtures("sync_mode")

NASTY = "<img src=x onerror=alert(1)>"
ESCAPED = "&lt;img src=x onerror=alert(1)&gt;"


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def of_type(widget, name):
    return [w for w in walk(widget) if type(w).__name__ == name]


def html_texts(widget):
    return [w.value for w in walk(widget) if isinstance(w, ipywidgets.HTML)]


def tab_titles(widget):
    (tab,) = of_type(widget, "Tab")
    return [tab.get_title(i) for i in range(len(tab.children))]


# --- decorator stacks -----------------------------------------------------------

DECORATORS = ["embeddable_plain_blocking", "embeddable_with_outlet_blocking"]
LOADER = r"""
import json
import morvantis.trevik.__modules__ as M
print(json.dumps({name: [getattr(value, "stack", []), getattr(value, "__wrapped__", value).__qualname__]
                  for name, value in vars(M).items() if callable(value) and not isinstance(value, type)
                  and getattr(value, "__module__", None) == M.__name__}))
"""

ORDINARY = ["numeric", "cat2", "cat10", "cat300"]
OUTLET = "embeddable_with_outlet_blocking"
PLAIN = "embeddable_plain_blocking"
WITH_OUTLET = (
    [f"relation_{a}_to_{b}" for a in ORDINARY for b in ORDINARY]
    + [f"relation_datetime_to_{b}" for b in ORDINARY + ["datetime"]]
    + ["_relation_id_to_any", "_relation_any_to_id", "_relation_constant_to_any", "_relation_empty_to_any",
       "_relation_only_nans_to_any", "scatter"]
)
PLAIN_VIEWS = (
    ["relation_id_to_id", "relation_id_to_any", "relation_any_to_id", "relation_constant_to_any",
     "relation_constant_to_id", "relation_any_to_constant", "relation_empty_to_any", "relation_any_to_empty",
     "relation_only_nans_to_any", "relation_any_to_only_nans", "_relation_has_no_visualization_yet", "hexbin",
     "numeric_to_numeric_ppplot", "cat300_downsample_cat10_plot", "numeric_to_cat10_ppplot", "cat2_to_cat2_ppplot"]
    + [f"relation_{a}_to_datetime" for a in ORDINARY]
    + [f"_relation_{a}_to_{b}" for a in ORDINARY for b in ORDINARY]
)


@pytest.fixture(scope="module")
def stacks(load_with_recorded_decorators):
    return load_with_recorded_decorators(DECORATORS, LOADER)


def test_every_view_carries_its_single_decorator(stacks):
    assert len(WITH_OUTLET) == 27 and len(PLAIN_VIEWS) == 36
    for names, stack in ((WITH_OUTLET, [OUTLET]), (PLAIN_VIEWS, [PLAIN])):
        for name in names:
            assert stacks[name] == [stack, name], name
    # No extra relation names: the 35 entry points only.
    relation_names = [name for name in stacks if name.startswith("relation_")]
    assert len(relation_names) == 35


def test_the_plotting_helpers_are_imported_names():
    for name in utils.__all__:
        assert getattr(M, name) is getattr(utils, name)
    from morvantis.trevik import plots, timeseries_plot

    for name in plots.__all__:
        assert getattr(M, name) is getattr(plots, name)
    assert M.BivariateTimeseriesPlot is timeseries_plot.BivariateTimeseriesPlot


# --- every pair of column classes -------------------------------------------------

CLASSES = ["empty", "only_nans", "constant", "datetime", "cat2", "numeric", "cat10", "id", "cat300"]
SPECIAL = {"id", "constant", "empty", "only_nans"}
SPECIAL_NAMES = {  # first special: (to, from); second special: (to, from)
    "id": (("relation_id_to_any", "relation_any_to_id"), ("relation_id_to_id", "relation_id_to_any")),
    "constant": (("relation_constant_to_any", "relation_any_to_constant"),
                 ("relation_constant_to_id", "relation_constant_to_any")),
    "empty": (("relation_empty_to_any", "relation_any_to_empty"), ("relation_any_to_empty", "relation_empty_to_any")),
    "only_nans": (("relation_only_nans_to_any", "relation_any_to_only_nans"),
                  ("relation_any_to_only_nans", "relation_only_nans_to_any")),
}
TABS = {
    ("numeric", "numeric"): ["Density plot", "Predictive Power Plot", "Scatter"],
    ("numeric", "cat2"): ["Stacked Histogram", "Predictive Power Plot"],
    ("numeric", "cat10"): ["Stacked Histogram"],
    ("numeric", "cat300"): ["Drilldown"],
    ("cat2", "numeric"): ["Box Plot"],
    ("cat2", "cat2"): ["Mosaic"],
    ("cat2", "cat10"): ["Predictive Power Plot"],
    ("cat2", "cat300"): ["Drilldown"],
    ("cat10", "numeric"): ["Boxplot"],
    ("cat10", "cat2"): ["Stacked Bar Chart", "Predictive Power Plot"],
    ("cat10", "cat10"): ["Stacked Bar Chart", "Predictive Power Plot"],
    ("cat10", "cat300"): ["Drilldown"],
    ("cat300", "numeric"): ["Top10"],
    ("cat300", "cat2"): ["Stacked Bar Chart", "Top 10 PP Plot"],
    ("cat300", "cat10"): ["Top10"],
    ("cat300", "cat300"): ["Drilldown"],
}
MESSAGES = {
    "constant": "There are no reasonable visualizations because the column '{}' only has a single, constant value:",
    "empty": "There are no reasonable visualizations because the column '{}' is empty. It contains no values.",
    "only_nans": "There are no reasonable visualizations because the column '{}' only contains missing values.",
}


def compare_functions(a, b):
    """The comparison's names for the classes a, b (forward, reverse)."""
    if a in SPECIAL:
        return SPECIAL_NAMES[a][0]
    if b in SPECIAL:
        return SPECIAL_NAMES[b][1]
    return f"relation_{a}_to_{b}", f"relation_{b}_to_{a}"


@pytest.fixture
def classes_df():
    n = 60
    rng = np.random.default_rng(3)
    return pd.DataFrame(
        {
            "empty": [np.nan] * n,
            "only_nans": [np.nan] * n,
            "constant": [np.nan] + [7] * (n - 1),
            "datetime": pd.date_range("2021-01-01", periods=n, freq="D"),
            "cat2": ["yes", "no"] * (n // 2),
            "numeric": rng.normal(size=n),
            "cat10": [f"c{i % 5}" for i in range(n)],
            "id": [f"row{i}" for i in range(n)],
            "cat300": [f"v{i % 30}" for i in range(n)],
        }
    )


@pytest.fixture
def recorded(monkeypatch):
    calls = {"preview": [], "header": []}

    def preview(df, **kwargs):
        calls["preview"].append(list(df.columns))
        return ipywidgets.HTML("grid")

    def header(df, target, feature=None, **kwargs):
        calls["header"].append((feature, target, kwargs))
        return ipywidgets.HTML(f"score {feature} -> {target}")

    monkeypatch.setattr(M, "preview", preview)
    monkeypatch.setattr(M, "_model_score_html_statement", header, raising=False)
    return calls


def expected_view(first, second, a, b):
    """What the view for (first class, second class) shows on columns a, b;
    with a special class, both directions report on the comparison's
    special column (its first one when both are special)."""
    if first in SPECIAL or second in SPECIAL:
        special, column, other = (first, a, b) if first in SPECIAL else (second, b, a)
        if special == "id":
            return ("id", column, [column, other])
        return ("message", MESSAGES[special].format(column))
    if first == "datetime":
        return ("time", a, b)
    if second == "datetime":
        return ("notice", f"So far, we don't provide a visualization of '{a}' and '{b}' yet.")
    return ("tabs", f"score {a} -> {b}", TABS[(first, second)])


def shown(view, recorded):
    texts = html_texts(view)
    if of_type(view, "BivariateTimeseriesPlot"):
        (plot,) = of_type(view, "BivariateTimeseriesPlot")
        return ("time", plot.children[0].layout.xaxis.title.text, plot.children[0].layout.yaxis.title.text)
    if of_type(view, "Tab"):
        return ("tabs", texts[0], tab_titles(view))
    if recorded["preview"]:
        column = texts[0].split("'")[1]
        return ("id", column, recorded["preview"].pop()[:2])
    if texts[0].startswith("So far"):
        return ("notice", texts[0].split(" If you")[0])
    return ("message", texts[0].split("<br>")[0])


@pytest.mark.parametrize("first", CLASSES)
@pytest.mark.parametrize("second", CLASSES)
def test_each_class_pair_resolves_both_views_and_shows_the_right_thing(first, second, classes_df, recorded):
    to_name, from_name = compare_functions(first, second)
    a, b = first, second
    if first == second:  # the same class twice: a second column of that class
        b = second + "_2"
        classes_df[b] = classes_df[second]
    special = first in SPECIAL or second in SPECIAL
    for name, args, pair in ((to_name, (a, b), (first, second)), (from_name, (b, a), (second, first))):
        view = getattr(M, name)(classes_df, *args)
        want = expected_view(first, second, a, b) if special else expected_view(*pair, *args)
        got = shown(view, recorded)
        if want[0] == "time":  # the plot names the datetime column and the other
            want = ("time", args[0], "Count" if pair[1] not in ("numeric", "datetime") else args[1])
        assert got == want, name


def test_a_forwarder_takes_exactly_three_positional_arguments(classes_df):
    with pytest.raises(TypeError):
        M.relation_any_to_empty(classes_df, "numeric", "empty", "extra")


def test_score_view_passes_keywords_to_the_tab_set_and_only_feature_to_the_header(
    classes_df, recorded, monkeypatch
):
    seen = []
    monkeypatch.setattr(M, "_relation_numeric_to_cat2", lambda df, x, y, **kw: seen.append((x, y, kw)) or ipywidgets.HTML())
    M.relation_numeric_to_cat2(classes_df, "numeric", "cat2", frame_keeper="fk", parent_tabs="pt")
    assert seen == [("numeric", "cat2", {"frame_keeper": "fk", "parent_tabs": "pt"})]
    assert recorded["header"] == [("numeric", "cat2", {})]


# --- messages ---------------------------------------------------------------------------


def test_constant_message_shows_the_first_value_that_is_there(classes_df):
    (text,) = html_texts(M._relation_constant_to_any(classes_df, "constant", "numeric"))
    assert text == (
        "There are no reasonable visualizations because the column 'constant' only has a single, constant value:"
        "<br>7.0<br>"
    )
    df = pd.DataFrame({"five": [5, 5, 5]})
    assert html_texts(M._relation_constant_to_any(df, "five", "five"))[0].endswith(" constant value:<br>5<br>")


def test_no_visualization_notice_ends_with_the_contact_address():
    (text,) = html_texts(M._relation_has_no_visualization_yet(None, "price", "date"))
    assert text == (
        "So far, we don't provide a visualization of 'price' and 'date' yet. If you need this kind of "
        f"visualization, please contact us via {CONTACT_ADDRESS}"
    )


def test_id_views_put_the_id_column_first(recorded):
    df = pd.DataFrame({"x": [1, 2], "a": [1, 1], "b": ["p", "q"]})
    M._relation_any_to_id(df, "a", "b")
    M._relation_id_to_any(df, "b", "a")
    assert recorded["preview"] == [["b", "a", "x"], ["b", "a", "x"]]


@pytest.mark.parametrize(
    "view, args",
    [
        ("_relation_constant_to_any", (NASTY, "n")),
        ("_relation_empty_to_any", (NASTY, "n")),
        ("_relation_only_nans_to_any", (NASTY, "n")),
        ("_relation_id_to_any", (NASTY, "n")),
        ("_relation_has_no_visualization_yet", (NASTY, "n")),
        ("_relation_has_no_visualization_yet", ("n", NASTY)),
    ],
)
def test_labels_and_values_are_escaped(view, args, recorded):
    df = pd.DataFrame({NASTY: [NASTY, NASTY], "n": [1, 2]})
    texts = html_texts(getattr(M, view)(df, *args))
    assert any(ESCAPED in text for text in texts) and not any(NASTY in text for text in texts)


def test_downsampling_warns_and_keeps_the_most_common_values(monkeypatch):
    values = [f"v{i:02d}" for i in range(30) for _ in range(30 - i)] + [None] * 5
    df = pd.DataFrame({"x": pd.Categorical(values), "y": range(len(values))})
    seen = []

    def base_plot(frame, x, y, **kwargs):
        seen.append((frame, x, y, kwargs))
        return ipywidgets.HTML("plot")

    view = M.cat300_downsample_cat10_plot(base_plot, df, "x", "y", frame_keeper="fk")
    assert html_texts(view) == [
        "The column 'x' has many unique values. In order to provide a suitable analysis, we filtered the 10 most "
        "common values of 'x'",
        "plot",
    ]
    (frame, x, y, kwargs) = seen[0]
    assert (x, y, kwargs) == ("x", "y", {"frame_keeper": "fk"})
    assert sorted(frame["x"].unique()) == [f"v{i:02d}" for i in range(10)]
    assert list(frame["x"].cat.categories) == [f"v{i:02d}" for i in range(10)]  # unused ones dropped
    assert frame.index.equals(df.index[df["x"].isin([f"v{i:02d}" for i in range(10)])])


# --- tab sets -------------------------------------------------------------------------------

TAB_VIEWS = {  # tab set: views of its tabs in order (base view for downsampled tabs)
    "_relation_numeric_to_numeric": ["hexbin", "numeric_to_numeric_ppplot", "scatter"],
    "_relation_numeric_to_cat2": ["stacked_histogram", "numeric_to_cat2_ppplot"],
    "_relation_numeric_to_cat10": ["stacked_histogram"],
    "_relation_numeric_to_cat300": ["numeric_to_cat_drilldown"],
    "_relation_cat2_to_numeric": ["boxplot"],
    "_relation_cat2_to_cat2": ["mosaic_plot"],
    "_relation_cat2_to_cat10": ["cat2_to_cat10_ppplot"],
    "_relation_cat2_to_cat300": ["cat_to_cat_uniques_table"],
    "_relation_cat10_to_numeric": ["boxplot"],
    "_relation_cat10_to_cat2": ["stacked_bar_chart_sorted_by_x", "cat10_to_cat2_ppplot"],
    "_relation_cat10_to_cat10": ["stacked_bar_chart_sorted_by_x", "cat10_to_cat10_ppplot"],
    "_relation_cat10_to_cat300": ["cat_to_cat_uniques_table"],
    "_relation_cat300_to_numeric": ["downsampled boxplot"],
    "_relation_cat300_to_cat2": ["downsampled stacked_bar_chart_sorted_by_x", "downsampled cat10_to_cat2_ppplot"],
    "_relation_cat300_to_cat10": ["downsampled cat10_to_cat10_ppplot"],
    "_relation_cat300_to_cat300": ["downsampled cat_to_cat_uniques_table"],
}


@pytest.mark.parametrize("tab_set", sorted(TAB_VIEWS))
def test_tab_sets_run_the_first_view_at_once_and_each_other_once(tab_set, monkeypatch):
    calls = []

    def recorder(name):
        def view(*args, **kwargs):
            calls.append((name, args, kwargs))
            return ipywidgets.HTML(name)

        return view

    names = {name.split()[-1] for names in TAB_VIEWS.values() for name in names}
    for name in names:
        monkeypatch.setattr(M, name, recorder(name), raising=False)

    def downsampled(base, df, x, y, **kwargs):
        calls.append(("downsampled " + base(df, x, y).value, (df, x, y), kwargs))
        calls.pop(-2)

    monkeypatch.setattr(M, "cat300_downsample_cat10_plot", downsampled)
    a, b = tab_set[len("_relation_"):].split("_to_")
    view = getattr(M, tab_set)("DF", "first", "second", frame_keeper="fk")
    assert tab_titles(view) == TABS[(a, b)]
    (tab,) = of_type(view, "Tab")
    for index in [1, 0, 1, len(tab.children) - 1]:
        tab.selected_index = min(index, len(tab.children) - 1)
    assert [call[0] for call in calls] == TAB_VIEWS[tab_set]
    for _name, args, kwargs in calls:
        assert args == ("DF", "first", "second") and kwargs == {"frame_keeper": "fk"}


def test_a_tab_set_finds_its_views_by_name_when_it_is_built(monkeypatch):
    df = pd.DataFrame({"a": [1]})
    monkeypatch.setattr(M, "boxplot", lambda df, x, y, **kw: ipywidgets.HTML(f"rebound {x} {y}"))
    assert html_texts(M._relation_cat2_to_numeric(df, "a", "a")) == ["rebound a a"]
    monkeypatch.delattr(M, "boxplot")
    with pytest.raises(NameError, match="'boxplot' is not defined"):
        M._relation_cat2_to_numeric(df, "a", "a")


def test_cat2_to_cat2_ppplot_is_the_categorical_pp_plot(monkeypatch):
    monkeypatch.setattr(M, "cat10_to_cat10_ppplot", lambda df, x, y, **kw: ipywidgets.HTML(f"{x} {y} {kw}"))
    assert html_texts(M.cat2_to_cat2_ppplot("df", "a", "b", k=1)) == ["a b {'k': 1}"]


# --- binned heatmaps and scatter ----------------------------------------------------------


@pytest.fixture
def pair_df():
    rng = np.random.default_rng(7)
    df = pd.DataFrame({"price": rng.normal(size=300), "weight": rng.gamma(2.0, size=300), "other": np.nan})
    df.loc[:9, "price"] = np.nan
    df.loc[10:14, "weight"] = np.nan
    df.loc[15, "price"] = np.inf
    return df


def figure_and_sliders(view):
    (figure,) = of_type(view, "FigureWidget")
    return figure, of_type(view, "IntSlider")


def complete_values(df):
    values = df[["price", "weight"]].replace([np.inf, -np.inf], np.nan).dropna()
    return values["price"].to_numpy(), values["weight"].to_numpy()


@pytest.mark.parametrize("x_bins, y_bins", [(10, 10), (20, 4)])
def test_hexbin_counts_the_complete_rows(pair_df, x_bins, y_bins):
    view = M.hexbin(pair_df, "price", "weight", kind="hex")
    figure, (y_slider, x_slider) = figure_and_sliders(view)
    assert (x_slider.value, y_slider.value, x_slider.min, x_slider.max) == (10, 10, 2, 100)
    assert y_slider.orientation == "vertical" and not x_slider.continuous_update
    x_slider.value, y_slider.value = x_bins, y_bins
    x, y = complete_values(pair_df)
    counts, x_edges, y_edges = np.histogram2d(x, y, bins=[x_bins, y_bins])
    z = np.nan_to_num(np.asarray(figure.data[0].z, dtype=float))
    assert np.array_equal(z, counts.T)
    assert np.allclose(figure.data[0].x, x_edges[:-1]) and np.allclose(figure.data[0].y, y_edges[:-1])
    assert list(figure.data[1].y) == list(counts.sum(axis=1)) and list(figure.data[2].x) == list(counts.sum(axis=0))
    assert all("Count: " in text for row in figure.data[0].hovertext for text in row)


def test_a_slider_writes_its_own_axis_only(pair_df, monkeypatch):
    written = []
    original = M._update_count_figure_data
    monkeypatch.setattr(M, "_update_count_figure_data", lambda trace, *a: written.append(trace) or original(trace, *a))
    figure, (y_slider, x_slider) = figure_and_sliders(M.numeric_to_numeric_ppplot(pair_df, "price", "weight"))
    right_before = (tuple(figure.data[2].x), tuple(figure.data[2].y))
    x_slider.value = 25
    assert written == [figure.data[1]] and np.asarray(figure.data[0].z).shape == (10, 25)
    assert (tuple(figure.data[2].x), tuple(figure.data[2].y)) == right_before
    y_slider.value = 3
    assert written == [figure.data[1], figure.data[2]] and np.asarray(figure.data[0].z).shape == (3, 25)


def test_pp_plot_rounds_column_frequencies_and_keeps_hover_zeros(pair_df):
    figure, _ = figure_and_sliders(M.numeric_to_numeric_ppplot(pair_df, "price", "weight"))
    z = np.asarray(figure.data[0].z, dtype=float)
    assert np.allclose(np.nansum(z, axis=0)[np.nansum(z, axis=0) > 0], 1, atol=0.06)
    assert np.array_equal(np.round(z, 2), z, equal_nan=True) and np.isnan(z).any()
    empty_row, empty_column = np.argwhere(np.isnan(z))[0]
    assert figure.data[0].hovertext[empty_row][empty_column].endswith("Col. Freq.: 0")


def test_observer_hover_texts_read_zero_not_nan(pair_df):
    figure, (y_slider, x_slider) = figure_and_sliders(M.hexbin(pair_df, "price", "weight"))
    x_slider.value = 40
    texts = [text for row in figure.data[0].hovertext for text in row]
    assert any(text.endswith("Count: 0") for text in texts) and not any("nan" in text for text in texts)


@pytest.mark.parametrize("view", ["hexbin", "numeric_to_numeric_ppplot", "numeric_to_cat10_ppplot"])
def test_no_complete_rows_still_draws(view):
    df = pd.DataFrame({"a": [1.0, np.nan], "b": [np.nan, 2.0], "c": [None, "x"]})
    figure, sliders = figure_and_sliders(getattr(M, view)(df, "a", "c" if view.endswith("cat10_ppplot") else "b"))
    sliders[-1].value = 5
    assert len(figure.data) == 3


def test_numeric_to_cat_heatmap_and_its_slider(pair_df):
    df = pair_df.assign(kind=[["a", "b", "c"][i % 3] for i in range(len(pair_df))])
    figure, (slider,) = figure_and_sliders(M.numeric_to_cat10_ppplot(df, "price", "kind"))
    assert (slider.value, slider.min, slider.max, slider.description) == (10, 2, 100, "Bins")
    right_before = tuple(figure.data[2].x)
    slider.value = 4
    z = np.nan_to_num(np.asarray(figure.data[0].z, dtype=float))
    assert z.shape == (3, 4) and np.allclose(z.sum(axis=0)[z.sum(axis=0) > 0], 1, atol=0.02)
    assert sum(figure.data[1].y) == len(df[["price", "kind"]].replace(np.inf, np.nan).dropna())
    assert tuple(figure.data[2].x) == right_before
    assert figure.layout.yaxis3.tickvals == ("", "", "")


@pytest.mark.parametrize("view", ["hexbin", "numeric_to_numeric_ppplot", "numeric_to_cat10_ppplot"])
def test_a_dropped_view_frees_its_figure(pair_df, view):
    df = pair_df.assign(kind="k")
    built = getattr(M, view)(df, "price", "kind" if view.endswith("cat10_ppplot") else "weight")
    (figure,) = of_type(built, "FigureWidget")
    ref = weakref.ref(figure)
    for widget in list(walk(built)):
        widget.close()
    del built, figure, widget
    gc.collect()
    assert ref() is None


def test_scatter_samples_to_ten_thousand_rows_and_names_its_axes():
    df = pd.DataFrame({"a": np.arange(12_000.0), NASTY: np.arange(12_000.0)})
    view = M.scatter(df, "a", NASTY, frame_keeper=None)
    (sampler,) = of_type(view, "RowsSampler")
    (figure,) = of_type(view, "FigureWidget")
    assert len(figure.data[0].x) == 10_000 and figure.data[0].mode == "markers"
    (note,) = html_texts(sampler)
    assert note.count("10,000") == 2 and note.endswith(" rows.")
    layout = figure.layout
    assert (layout.width, layout.height, layout.autosize) == (500, 300, False)
    assert (layout.margin.l, layout.margin.r, layout.margin.b, layout.margin.t) == (50, 20, 40, 20)
    assert layout.xaxis.title.text == "a" and layout.yaxis.title.text == ESCAPED


# --- helpers ------------------------------------------------------------------------------


def test_binning_helpers():
    df = pd.DataFrame({"x": [1.0, 1.0, 2.0, np.inf], "y": [0.0, 5.0, 5.0, 1.0]})
    x_bins, x_counts, y_bins, y_counts, matrix = utils.compute_numeric_to_numeric_heatmap_data(df, "x", "y", [2, 2])
    assert list(x_counts) == [2, 1] and list(y_counts) == [1, 2]
    assert matrix.tolist() == [[0.5, 0.0], [0.5, 1.0]]  # each x bin's column over its rows
    one_value = pd.DataFrame({"x": [3.0], "y": [3.0]})
    assert utils.compute_numeric_to_numeric_heatmap_data(one_value, "x", "y", [4, 4], frequencies=False)[4].sum() == 1
    counts = np.array([[0, 2], [1, 0]])
    nan_matrix = utils.set_zero_to_nan(counts)
    assert counts.tolist() == [[0, 2], [1, 0]] and np.isnan(nan_matrix[0, 0])
    assert utils._get_bin_settings(pd.Series([np.nan, np.inf]), 5) == {}
    assert utils._get_bin_settings(pd.Series([4.0, 4.0]), 5)["size"] > 0
    series = pd.Series(pd.Categorical(["a", "a"], categories=["a", "b"]))
    assert utils.value_counts(series).to_dict() == {"a": 2}


def test_a_heatmap_update_sends_empty_tiles_as_json_null():
    # The first drawing goes as binary buffers; an update goes as JSON, which
    # has no NaN: the widget's message must serialise strictly.
    import json

    import numpy as np
    import plotly.graph_objs as go

    from morvantis.trevik.utils import _update_heatmap_figure_data

    figure = go.FigureWidget(data=[go.Heatmap(z=[[1.0, 2.0], [3.0, 4.0]])])
    sent = []
    figure._send_restyle_msg = lambda data, trace_indexes=None, source_view_id=None: sent.append(data)
    _update_heatmap_figure_data(figure.data[0], [0, 1], [0, 1], np.array([[np.nan, 2.0], [3.0, np.nan]]), None)
    assert [list(row) for row in figure.data[0].z] == [[None, 2.0], [3.0, None]]
    json.dumps(sent, allow_nan=False, default=str)


@pytest.mark.parametrize("view, y", [("hexbin", "weight"), ("numeric_to_numeric_ppplot", "weight"),
                                     ("numeric_to_cat10_ppplot", "kind")])
def test_every_widget_message_of_a_heatmap_is_strict_json(pair_df, monkeypatch, view, y):
    # A figure widget sends its 2-d tiles as JSON lists: a NaN for an empty
    # tile fails the kernel's serialisation and prints a warning in the cell.
    sent = []
    monkeypatch.setattr(ipywidgets.Widget, "_send", lambda self, msg, buffers=None: sent.append(msg))
    df = pair_df.assign(kind=[["a", "b", "c"][i % 3] for i in range(len(pair_df))])
    figure, sliders = figure_and_sliders(getattr(M, view)(df, "price", y))
    sliders[-1].value = 40
    z = np.asarray(figure.data[0].z, dtype=float)
    assert np.isnan(z).any() and z.shape[1] == 40  # empty tiles are there, and stay empty
    assert any("_data" in msg.get("state", {}) for msg in sent)
    json.dumps(sent, allow_nan=False, default=str)
