"""The histograms and box plots of a numeric column against a class column:
classes and their order, the rows each trace holds, bins, layouts, sliders."""

import gc
import weakref

import ipywidgets
import numpy as np
import pandas as pd
import pytest

import morvantis.trevik.__modules__ as M
from morvantis.widgets._ownership import close_tree

pytestmark = pytest.mark.usefixtures("sync_mode")

NASTY = "<img src=x onerror=alert(1)>"


@pytest.fixture
def df():
    """Gaps in every column; an unused category; an infinite price."""
    rng = np.random.default_rng(7)
    n = 200
    price = rng.normal(50, 15, n)
    price[[3, 17, 40]] = np.nan
    price[5] = np.inf
    city = rng.choice(["Paris", "Berlin", "Rome"], n, p=[0.5, 0.3, 0.2]).astype(object)
    city[[2, 17, 60]] = None
    flag = rng.choice([True, False], n).astype(object)
    flag[[4, 40, 90]] = None
    kind = pd.Categorical(rng.choice(["a", "b"], n), categories=["a", "b", "never"])
    return pd.DataFrame({"price": price, "city": city, "flag": flag, "kind": kind})


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def only(widget, name):
    found = [w for w in walk(widget) if type(w).__name__ == name]
    assert len(found) == 1, found
    return found[0]


def complete(df, a, b):
    rows = df[[a, b]].dropna()
    return rows[a], rows[b]


def edges(bins):
    """The bin edges plotly.js draws for a bin specification: from `start`,
    one `size` at a time, a bin for every edge below `end` (less a millionth
    of a bin, against rounding)."""
    drawn = [bins["start"]]
    while drawn[-1] < bins["end"] - bins["size"] / 1e6:
        drawn.append(drawn[-1] + bins["size"])
    return np.array(drawn)


def plotly_bin(values, bins):
    """The bin plotly puts each value in: bins are closed on the left."""
    return np.floor((np.asarray(values, dtype=float) - bins["start"]) / bins["size"] + 1e-9).astype(int)


def plotly_counts(values, bins):
    """The count of each bin plotly.js draws; a value beyond the last bin is
    in none."""
    values = np.asarray(values, dtype=float)
    values = values[np.isfinite(values)]
    count = len(edges(bins)) - 1
    index = plotly_bin(values, bins)
    return np.bincount(index[(index >= 0) & (index < count)], minlength=count)


def assert_equal_bins_hold_every_value(bins, values, n_bins):
    """n_bins equal bins from the smallest to the largest finite value (as
    numpy makes them), and every finite value in a bin."""
    finite = np.asarray(values, dtype=float)
    finite = finite[np.isfinite(finite)]
    np.testing.assert_allclose(edges(bins)[: n_bins + 1], np.histogram_bin_edges(finite, n_bins))
    assert plotly_counts(finite, bins).sum() == len(finite)


def close_all(view):
    """Close every widget the view reaches, its callbacks' captures included."""
    close_tree(view)


def layout_of(figure, *keys):
    plain = figure.layout.to_plotly_json()
    return {key: plain[key] for key in keys}


# --- share histogram ---------------------------------------------------------------


def test_share_histogram_classes_counts_and_shares(df):
    figure = only(M.numeric_to_cat2_ppplot(df, "price", "flag", frame_keeper=None), "FigureWidget")
    values, classes = complete(df, "price", "flag")
    *shares, counts_histogram, class_bars = figure.data
    assert [t.name for t in shares] == ["False", "True"]
    assert all(t.histfunc == "avg" and t.orientation == "v" and t.opacity == M.BAR_OPACITY for t in shares)
    assert list(class_bars.y) == [False, True]
    assert list(class_bars.x) == [int((classes == False).sum()), int((classes == True).sum())]  # noqa: E712
    assert (class_bars.orientation, class_bars.yaxis, class_bars.xaxis, class_bars.showlegend) == ("h", "y3", "x3", False)
    assert counts_histogram.yaxis == "y2" and counts_histogram.marker.color == M.MARGINAL_DENSITY_COLOR
    np.testing.assert_array_equal(counts_histogram.x, values.to_numpy())
    bins = counts_histogram.xbins.to_plotly_json()
    assert_equal_bins_hold_every_value(bins, values, M.DEFAULT_N_BINS)
    # Per bin, the classes' shares add up to 100.
    finite_rows = np.isfinite(values.to_numpy())
    frame = pd.DataFrame({"bin": plotly_bin(values[finite_rows], bins)})
    for trace in shares:
        frame[trace.name] = np.asarray(trace.y)[finite_rows]
    per_bin = frame.groupby("bin")[["False", "True"]].mean().sum(axis=1)
    assert np.allclose(per_bin, 100)


def test_share_histogram_layout_and_slider(df):
    view = M.numeric_to_cat2_ppplot(df, "price", "flag")
    figure, slider = only(view, "FigureWidget"), only(view, "IntSlider")
    assert layout_of(figure, "yaxis", "xaxis3", "yaxis3", "barmode", "bargap", "height") == {
        "yaxis": {"title": {"text": "flag (share in %)"}, "domain": [0, 0.73], "ticksuffix": "%", "hoverformat": ".1f"},
        "xaxis3": {"title": {"text": "Count"}, "domain": [0.73, 1], "anchor": "y3"},
        "yaxis3": {"title": {"text": "flag"}, "domain": [0, 0.7], "anchor": "x3", "side": "right", "type": "category"},
        "barmode": "stack",
        "bargap": 0.1,
        "height": M.MULTIPLOT_FIGURE_HEIGHT,
    }
    assert figure.layout.margin.t == 30 and figure.layout.legend.orientation == "h"
    assert (slider.value, slider.min, slider.max, slider.orientation) == (10, 2, M.MAX_N_BINS, "horizontal")
    bars_before = figure.data[-1].to_plotly_json()
    slider.value = 4
    values, _classes = complete(df, "price", "flag")
    for trace in figure.data[:-1]:
        assert_equal_bins_hold_every_value(trace.xbins.to_plotly_json(), values, 4)
    assert figure.data[-1].to_plotly_json() == bars_before


# --- paired histograms ---------------------------------------------------------------


@pytest.mark.parametrize("same_y_axis, autorange", [(False, None), (True, "reversed")])
def test_paired_histograms_of_the_first_two_classes(df, same_y_axis, autorange):
    view = M.cat2_to_numeric_ppplot(df, "city", "price", same_y_axis=same_y_axis)
    figure, slider = only(view, "FigureWidget"), only(view, "IntSlider")
    classes, values = complete(df, "city", "price")
    left, right, bars = figure.data
    assert (left.name, right.name, right.xaxis) == ("Berlin", "Paris", "x2")
    np.testing.assert_array_equal(left.y, values[classes == "Berlin"].to_numpy())
    np.testing.assert_array_equal(right.y, values[classes == "Paris"].to_numpy())
    assert list(bars.x) == ["Berlin", "Paris", "Rome"]
    assert list(bars.y) == [int((classes == c).sum()) for c in ["Berlin", "Paris", "Rome"]]
    assert figure.layout.xaxis.autorange == autorange
    assert list(figure.layout.xaxis3.tickvals) == ["", ""] and figure.layout.showlegend is False
    assert (slider.value, slider.min, slider.max, slider.orientation) == (10, 2, 100, "vertical")
    bars_before = bars.to_plotly_json()
    slider.value = 3
    for trace in (left, right):
        assert_equal_bins_hold_every_value(trace.ybins.to_plotly_json(), values, 3)
    assert figure.data[2].to_plotly_json() == bars_before


def test_paired_histograms_need_two_classes():
    with pytest.raises(IndexError):
        M.cat2_to_numeric_ppplot(pd.DataFrame({"c": ["a", "a", None], "v": [1.0, 2.0, 3.0]}), "c", "v")


# --- box and violin plots ------------------------------------------------------------


@pytest.mark.parametrize(
    "make, kind, present, absent",
    [
        (M.boxplot, "box", {"boxpoints": False}, {"points", "box", "meanline"}),
        (M.violin_plot, "violin", {"points": False, "box": {"visible": True}, "meanline": {"visible": True}}, {"boxpoints"}),
        (M.box_or_violin_plot, "violin", {"points": False, "meanline": {"visible": True}}, {"boxpoints"}),
    ],
)
def test_boxes_per_class_in_count_order_with_total(df, make, kind, present, absent):
    figure = only(make(df, "city", "price", frame_keeper=None), "FigureWidget")
    classes, values = complete(df, "city", "price")
    order = list(classes.value_counts().index)
    *boxes, bars, total = figure.data
    assert [t.name for t in boxes] == order
    for trace, city in zip(boxes, order):
        assert trace.type == kind
        np.testing.assert_array_equal(trace.y, values[classes == city].to_numpy())
    for trace in [*boxes, total]:
        plain = trace.to_plotly_json()
        assert {key: plain[key] for key in present} == present and not absent & set(plain)
    assert list(bars.x) == order and list(bars.y) == classes.value_counts().tolist()
    assert (total.name, total.xaxis, total.showlegend) == ("price (total)", "x2", False)
    np.testing.assert_array_equal(total.y, values.to_numpy())
    assert layout_of(figure, "xaxis", "yaxis", "xaxis2", "yaxis2") == {
        "xaxis": {"title": {"text": "city"}, "type": "category", "domain": [0, 0.8]},
        "yaxis": {"zeroline": True, "title": {"text": "price"}, "domain": [0, 0.7]},
        "xaxis2": {"title": {"text": ""}, "domain": [0.83, 1]},
        "yaxis2": {"title": {"text": "Count"}, "domain": [0.73, 1]},
    }


def test_an_unused_category_draws_no_box(df):
    figure = only(M.boxplot(df, "kind", "price"), "FigureWidget")
    assert sorted(t.name for t in figure.data[:-2]) == ["a", "b"]
    assert sorted(figure.data[-2].x) == ["a", "b"]


# --- split overlay and stacked histogram ----------------------------------------------


def test_split_overlay_sorts_classes_and_gives_the_missing_class_its_rows(df):
    outlet = M.compare_numeric_split_by_cat2(df, "price", "city")
    figure = only(outlet, "FigureWidget")
    assert [t.name for t in figure.data] == ["city Berlin", "city Paris", "city Rome", "city None"]
    np.testing.assert_array_equal(figure.data[-1].x, df["price"][df["city"].isna()].to_numpy())
    np.testing.assert_array_equal(figure.data[0].x, df["price"][df["city"] == "Berlin"].to_numpy())
    assert figure.layout.barmode == "overlay" and figure.layout.hovermode == "closest"


def test_split_overlay_escapes_column_names_and_refuses_mixed_classes():
    frame = pd.DataFrame({NASTY: [1.0, 2.0, 3.0], "k": ["a", "b", "a"], "mixed": ["a", 1, "b"]})
    lines = [w.value for w in walk(M.compare_numeric_split_by_cat2(frame, NASTY, "k")) if isinstance(w, ipywidgets.HTML)]
    assert lines[0] == ("Answers the question: How do the &lt;img src=x onerror=alert(1)&gt; distributions compare "
                        "if you split them by the k class?")
    assert "<img" not in "".join(lines)
    with pytest.raises(TypeError):
        M.compare_numeric_split_by_cat2(frame, NASTY, "mixed")


@pytest.mark.parametrize(
    "column, names",
    [
        ("city", ["city Berlin", "city Paris", "city Rome", "city None"]),
        ("flag", ["flag False", "flag True", "flag None"]),
        ("mixed", None),  # text and numbers do not sort: order of appearance
    ],
)
def test_stacked_histogram_classes_and_counts(df, column, names):
    df["mixed"] = df["city"].where(df.index % 7 != 1, 7)
    figure = only(M.stacked_histogram(df, "price", column, frame_keeper=None), "FigureWidget")
    if names is None:
        uniques = [value for value in df["mixed"].unique() if not pd.isna(value)]
        names = [f"mixed {value}" for value in uniques[:2]]
        assert [t.name for t in figure.data][:2] == names
        assert len(figure.data) == df["mixed"].nunique() + 1
    else:
        assert [t.name for t in figure.data] == names
    total = sum(len(t.x) for t in figure.data)
    assert total == len(df)  # every row in one trace, the missing class's too
    bins = figure.data[0].xbins.to_plotly_json()
    assert all(t.xbins.to_plotly_json() == bins and t.autobinx is False for t in figure.data)
    assert figure.layout.barmode == "stack" and figure.layout.yaxis.fixedrange is True and figure.layout.bargap == 0.05


@pytest.fixture
def classes_df():
    """Whole numbers whose largest value lies on a bin edge (a ticket class
    1 to 3, a party size 1 to 6 with few 6s) and a skewed price, by sex."""
    rng = np.random.default_rng(11)
    n = 150
    return pd.DataFrame(
        {
            "pclass": rng.choice([1, 2, 3], n, p=[0.2, 0.3, 0.5]),
            "size": rng.choice([1, 2, 3, 4, 5, 6], n, p=[0.1, 0.4, 0.2, 0.15, 0.1, 0.05]),
            "fare": rng.exponential(30, n),
            "sex": rng.choice(["female", "male"], n),
        }
    )


def binned_traces(figure):
    """(values, bin specification) of each histogram trace, on its binned axis."""
    for trace in figure.data:
        if trace.type != "histogram":
            continue
        axis = "y" if trace.orientation == "h" else "x"
        yield np.asarray(getattr(trace, axis), dtype=float), getattr(trace, f"{axis}bins").to_plotly_json()


@pytest.mark.parametrize("numeric", ["pclass", "size", "fare"])
@pytest.mark.parametrize(
    "make",
    [
        lambda df, numeric: M.stacked_histogram(df, numeric, "sex", frame_keeper=None),
        lambda df, numeric: M.numeric_to_cat2_ppplot(df, numeric, "sex"),
        lambda df, numeric: M.cat2_to_numeric_ppplot(df, "sex", numeric),
    ],
    ids=["stacked", "share", "paired"],
)
def test_every_value_counts_in_one_bin_of_its_class(classes_df, make, numeric):
    view = make(classes_df, numeric)
    figure = only(view, "FigureWidget")
    traces = list(binned_traces(figure))
    assert traces
    for values, bins in traces:
        assert set(bins) == {"start", "end", "size"}
        assert plotly_counts(values, bins).sum() == len(values)
    # Also after a re-binning.
    for slider in (w for w in walk(view) if type(w).__name__ == "IntSlider"):
        slider.value = 7
        for values, bins in binned_traces(figure):
            assert plotly_counts(values, bins).sum() == len(values)


# --- texts from the data ------------------------------------------------------------------


def strings_in(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for item in value.values():
            yield from strings_in(item)
    elif isinstance(value, (list, tuple)):
        for item in value:
            yield from strings_in(item)


@pytest.mark.parametrize(
    "make",
    [
        lambda df: M.boxplot(df, "c", NASTY),
        lambda df: M.violin_plot(df, "c", NASTY),
        lambda df: M.numeric_to_cat2_ppplot(df, NASTY, "c"),
        lambda df: M.cat2_to_numeric_ppplot(df, "c", NASTY),
        lambda df: M.stacked_histogram(df, NASTY, "c"),
        lambda df: M.compare_numeric_split_by_cat2(df, NASTY, "c"),
        lambda df: M.numeric_to_cat10_ppplot(df, NASTY, "c"),
    ],
)
def test_markup_in_a_class_or_a_column_name_shows_as_text(make):
    # Plotly reads trace names, axis titles and category labels as HTML.
    df = pd.DataFrame({NASTY: [1.0, 2.0, 3.0, 4.0, 5.0], "c": [NASTY, "b", NASTY, "b", NASTY]})
    figure = only(make(df), "FigureWidget").to_plotly_json()
    texts = list(strings_in(figure["data"])) + list(strings_in(figure["layout"]))
    assert not [text for text in texts if "<img" in text]
    assert any("&lt;img src=x onerror=alert(1)&gt;" in text for text in texts)


def test_box_labels_and_count_bars_share_the_escaped_class():
    df = pd.DataFrame({"c": ["<b>x</b>", "<b>x</b>", "a", 2], "v": [1.0, 2.0, 3.0, 4.0]})
    *boxes, bars, total = only(M.boxplot(df, "c", "v"), "FigureWidget").data
    assert [box.name for box in boxes] == ["&lt;b&gt;x&lt;/b&gt;", "a", "2"]
    assert [list(box.x) for box in boxes] == [["&lt;b&gt;x&lt;/b&gt;"] * 2, ["a"], [2]]  # a number stays a number
    assert list(bars.x) == ["&lt;b&gt;x&lt;/b&gt;", "a", 2]


def test_quotes_in_figure_texts_stay_quotes():
    # Plotly turns &lt; and &#x27; back into characters but shows &quot; as it stands.
    df = pd.DataFrame({'say "hi"': [1.0, 2.0, 3.0, 4.0], "c": ['a "b"', "it's", 'a "b"', "it's"]})
    figure = only(M.boxplot(df, "c", 'say "hi"'), "FigureWidget").to_plotly_json()
    texts = list(strings_in(figure["data"])) + list(strings_in(figure["layout"]))
    assert not [text for text in texts if "&quot;" in text]
    assert 'a "b"' in texts


# --- lifetime ----------------------------------------------------------------------------


@pytest.mark.parametrize(
    "make",
    [
        lambda df: M.numeric_to_cat2_ppplot(df, "price", "flag"),
        lambda df: M.cat2_to_numeric_ppplot(df, "flag", "price"),
        lambda df: M.boxplot(df, "city", "price"),
    ],
)
def test_a_dropped_view_frees_its_figure(df, make):
    view = make(df)
    figure = weakref.ref(only(view, "FigureWidget"))
    close_all(view)
    del view
    gc.collect()
    assert figure() is None
