"""The uniques table with its subset drilldown and the numeric drilldown: the
table, selections through a grid, the filter code, keywords, lifetimes."""

import gc
import html
import weakref

import ipywidgets
import numpy as np
import pandas as pd
import pytest

import morvantis.trevik.__modules__ as M
from morvantis.widgets._ownership import close_tree

pytestmark = pytest.mark.usefixtures("sync_mode")

NASTY = "<img src=x onerror=alert(1)>"
NOTICE = "Click on a row in the interactive table to see the distribution of {} in the selected subset."


class FakeGrid(ipywidgets.VBox):
    """A grid that the test sorts and selects in; it shows ``shown``."""

    def __init__(self, df, **kwargs):
        super().__init__()
        self.df = df
        self.shown = df
        self.handlers = []

    def on(self, name, handler):
        assert name == "selection_changed"
        self.handlers.append(handler)

    def get_changed_df(self):
        return self.shown

    def sort(self, column, ascending):
        self.shown = self.df.sort_values(column, ascending=ascending)

    def select(self, positions, **kwargs):
        for handler in self.handlers:
            handler({"name": "selection_changed", "new": list(positions)}, self, **kwargs)


class Recorder:
    """Stand-ins of the subset views that record their calls."""

    def __init__(self):
        self.summaries, self.previews, self.summary_makers = [], [], []

    def generic_summary(self, distribution, **kwargs):
        self.summary_makers.append((distribution, kwargs))

        def summary(df, series_name, **kwargs):
            self.summaries.append((df, series_name, kwargs))
            return ipywidgets.HTML("summary")

        return summary

    def preview(self, df, **kwargs):
        self.previews.append((df, kwargs))
        return ipywidgets.HTML("preview")


@pytest.fixture
def grids(monkeypatch):
    made = []

    def qgrid_widget(df, **kwargs):
        made.append(FakeGrid(df))
        return made[-1]

    monkeypatch.setattr(M, "qgrid_widget", qgrid_widget)
    return made


@pytest.fixture
def views(monkeypatch):
    recorder = Recorder()
    monkeypatch.setattr(M, "generic_summary", recorder.generic_summary, raising=False)
    monkeypatch.setattr(M, "column_object_distribution", "distribution", raising=False)
    monkeypatch.setattr(M, "preview", recorder.preview)
    return recorder


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "city": ["c", "a", "b", "a", None, "c", "a"],
            "name": ["x", "y", None, "y", "z", "w", "v"],
            "n": [1, 2, 3, 4, 5, 6, 7],
        }
    )


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def outlet_of(view):
    return view.children[1]


def header_of(view):
    return outlet_of(view).children[0].value


def close_all(view):
    close_tree(view)


# --- the uniques table ---------------------------------------------------------------


@pytest.mark.parametrize(
    "cat300, y_any, rows",
    [
        # values sorted; a missing city is in no row; a missing name counts as a row only
        ("city", "name", [["a", 2, 3], ["b", 0, 1], ["c", 2, 2]]),
        ("cat", "name", [["z", 0, 0], ["b", 0, 1], ["c", 2, 2], ["a", 2, 3]]),  # category order, unused with 0
    ],
)
def test_overview_table(df, grids, cat300, y_any, rows):
    df["cat"] = pd.Categorical(df["city"], categories=["z", "b", "c", "a"])
    view = M.cat_to_cat_uniques_table(df, cat300, y_any, frame_keeper="kept")
    table = grids[0].df
    assert list(table.columns) == [cat300, "Unique values of name", "Subset row count"]
    assert table.astype(object).values.tolist() == rows
    assert [w.value for w in outlet_of(view).children] == [NOTICE.format("name")]


def test_selections_after_a_sort_two_rows_none_and_again(df, grids, views):
    before = df.copy()
    view = M.cat_to_cat_uniques_table(df, "city", "name", frame_keeper="kept")
    grid = grids[0]
    grid.sort("city", ascending=False)  # the grid shows c, b, a
    grid.select([0])
    assert header_of(view) == "<h3>Selected subset:</h3><br>df[df[&#x27;city&#x27;].isin([&#x27;c&#x27;])]"
    subset, column, _ = views.summaries[-1]
    assert column == "name" and subset.index.tolist() == [0, 5] and list(subset.columns) == ["city", "name", "n"]
    grid.select([2, 0])
    assert "isin([&#x27;a&#x27;, &#x27;c&#x27;])" in header_of(view)
    assert views.summaries[-1][0].index.tolist() == [0, 1, 3, 5, 6]
    shown = outlet_of(view).children
    grid.select([])
    assert outlet_of(view).children == shown  # nothing selected: the last subset stays
    tabs = shown[1]
    assert tabs.titles == ("Subset name", "Raw data view") and views.previews == []
    tabs.selected_index = 1
    assert views.previews[-1][0].index.tolist() == [0, 1, 3, 5, 6]
    grid.select([1])
    assert outlet_of(view).children[1] is not tabs and len(views.previews) == 1
    pd.testing.assert_frame_equal(df, before)


@pytest.mark.parametrize(
    "values",
    [
        ["O'Brien", 'say "hi"', "plain"],
        [True, False, True],
        [2020, 2021, 2020],
        [pd.Timestamp("2020-01-01"), pd.Timestamp("2021-06-30 12:00"), pd.Timestamp("2020-01-01")],
    ],
)
def test_the_filter_code_selects_the_subset(grids, views, values):
    frame = pd.DataFrame({"key": values, "other": ["p", "q", "r"]})
    view = M.cat_to_cat_uniques_table(frame, "key", "other")
    grids[0].select([0, 1])
    code = header_of(view).split("<br>")[1].replace("&#x27;", "'").replace("&quot;", '"')
    expected = views.summaries[-1][0]
    selected = eval(code, {"df": frame, "pd": pd}).index.tolist()
    assert selected == sorted(expected.index.tolist()) and selected


def test_without_the_flag_the_header_stands_alone_and_keywords_go_to_the_subset_views(df, grids, views):
    view = M.cat_to_cat_uniques_table(df, "city", "name", show_df_subset_string=False, frame_keeper="table's own")
    grids[0].select([0], frame_keeper="the grid's")
    assert header_of(view) == "<h3>Selected subset:</h3>"
    assert views.summary_makers == [("distribution", {"frame_keeper": "the grid's"})]
    assert views.summaries[-1][2] == {"frame_keeper": "the grid's"}
    outlet_of(view).children[1].selected_index = 1
    assert views.previews[-1][1] == {"frame_keeper": "the grid's"}


def test_data_is_escaped_in_the_notice_and_the_header(grids, views):
    frame = pd.DataFrame({"key": ["<b>x</b>"], NASTY: [1]})
    view = M.cat_to_cat_uniques_table(frame, "key", NASTY)
    assert "<img" not in outlet_of(view).children[0].value and "&lt;img" in outlet_of(view).children[0].value
    grids[0].select([0])
    assert "<b>" not in header_of(view) and "&lt;b&gt;x&lt;/b&gt;" in header_of(view)


def test_a_dropped_uniques_table_frees_its_grid(df, views):
    view = M.cat_to_cat_uniques_table(df, "city", "name")
    grid = weakref.ref(view.children[0])
    close_all(view)
    del view
    gc.collect()
    assert grid() is None


@pytest.mark.skipif(not hasattr(M, "generic_summary"), reason="needs the single-column summaries")
def test_the_real_subset_views_show_the_subset(df, grids):
    view = M.cat_to_cat_uniques_table(df, "city", "name")
    grids[0].select([0])
    tabs = outlet_of(view).children[1]
    assert tabs.titles == ("Subset name", "Raw data view")
    assert not any("Error" in w.value for w in walk(tabs) if isinstance(w, ipywidgets.HTML))


# --- the numeric drilldown ----------------------------------------------------------------


@pytest.fixture
def prices():
    # 0 and 10 are the outer edges; 1.0 and 5.0 are lower edges of bins.
    return pd.DataFrame(
        {
            "price": [0.0, 5.0, 10.0, np.nan, np.inf, -np.inf, 1.0, 9.99],
            "name": list("abcdefgh"),
            "binned price": ["old"] * 8,
        }
    )


def test_numeric_drilldown_bins_a_copy_with_its_slider(prices, grids, views):
    before = prices.copy()
    view = M.numeric_to_cat_drilldown(prices, "price", "name", frame_keeper="kept")
    interactive, plot_outlet = view.children
    slider = interactive.children[0]
    assert (slider.value, slider.min, slider.max, slider.step, slider.description) == (10, 2, 100, 1, "bins")
    assert len(grids) == 1  # one table at start
    table = grids[0].df
    assert list(table.columns)[0] == "binned price" and len(table) == 10
    assert table["Subset row count"].tolist() == [1, 1, 0, 0, 0, 1, 0, 0, 0, 2]  # empty bins listed
    assert table["binned price"].iloc[5].left == pytest.approx(5.0)
    pd.testing.assert_frame_equal(prices, before)  # the caller's frame never gains or changes a column
    grids[0].select([5])
    assert header_of(plot_outlet.children[0]) == "<h3>Selected subset:</h3>"
    subset = views.summaries[-1][0]
    assert list(subset.columns[:3]) == ["binned price", "name", "price"] and subset["name"].tolist() == ["b"]
    slider.value = 5
    assert len(grids) == 2 and len(grids[1].df) == 5
    assert [w.value for w in outlet_of(plot_outlet.children[0]).children] == [NOTICE.format("name")]


def test_numeric_drilldown_errors_reach_the_caller(prices):
    with pytest.raises(KeyError):
        M.numeric_to_cat_drilldown(prices, "no such column", "name")


def test_the_filter_code_of_bins_selects_the_rows_of_the_bins(prices, grids, views):
    binned = prices.assign(bin=pd.cut(prices["price"].replace([np.inf, -np.inf], np.nan), 3))
    view = M.cat_to_cat_uniques_table(binned, "bin", "name")
    grids[0].select([0])
    header = html.unescape(header_of(view))
    code = header.removeprefix("<h3>Selected subset:</h3><br>")
    assert code.startswith("df[df['bin'].isin([pd.Interval(")
    selected = eval(code, {"pd": pd, "df": binned})  # noqa: S307 - the view's own code
    assert list(selected["name"]) == list(binned.loc[binned["bin"] == binned["bin"].cat.categories[0], "name"])


def test_a_dropped_numeric_drilldown_frees_its_grid(prices, views):
    view = M.numeric_to_cat_drilldown(prices, "price", "name")
    grid = weakref.ref(view.children[1].children[0].children[0])
    close_all(view)
    del view
    gc.collect()
    assert grid() is None
