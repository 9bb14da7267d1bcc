"""The lazy containers, the toggle, the overview, the glimpse, the column list
and the grid preview of the analysis module."""

import inspect

import ipywidgets
import numpy as np
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

import morvantis.trevik.__modules__ as M
from morvantis import config
from morvantis.trevik.base import ColumnsReducer
from morvantis.widgets._ownership import close_tree

pytestmark = pytest.mark.usefixtures("sync_mode")

NASTY = "<img src=x onerror=alert(1)>"


def entries(count, calls, failing=()):
    def loader(i):
        def load():
            calls.append(i)
            if i in failing and calls.count(i) == 1:
                raise RuntimeError("first load fails")

        return load

    return [{"title": f"T{i}", "content": (ipywidgets.VBox(), loader(i))} for i in range(count)]


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def texts(widget):
    return [w.value for w in walk(widget) if isinstance(w, ipywidgets.HTML)]


def of_type(widget, name):
    return [w for w in walk(widget) if type(w).__name__ == name]


# --- lazy containers and toggle -------------------------------------------------


def test_lazy_tabs_load_each_page_once_on_first_selection():
    calls = []
    tabs = M.lazy_tabs(entries(3, calls), frame_keeper="ignored")
    assert tabs.titles == ("T0", "T1", "T2") and tabs.selected_index == 0 and calls == [0]
    for index in (2, 0, 2):
        tabs.selected_index = index
    assert calls == [0, 2]
    tabs.selected_index = None  # no page selected: nothing loads
    assert calls == [0, 2]


@pytest.mark.parametrize("make", [lambda e: M.lazy_tabs(e, render_first_content=False), M.lazy_accordion])
def test_without_first_content_nothing_loads_until_selected(make):
    calls = []
    container = make(entries(3, calls))
    assert container.selected_index is None and calls == []
    container.selected_index = 1
    assert calls == [1]


def test_a_failing_loader_stays_unloaded_and_runs_again():
    calls = []
    tabs = M.lazy_tabs(entries(2, calls, failing={1}))
    with pytest.raises(RuntimeError):
        tabs.selected_index = 1
    tabs.selected_index = 0
    tabs.selected_index = 1
    assert calls == [0, 1, 1]


@pytest.mark.parametrize("contents", [[{"title": "x"}], [{"title": "x", "content": (ipywidgets.VBox(),)}]])
def test_a_malformed_entry_fails_the_build(contents):
    with pytest.raises((KeyError, IndexError)):
        M.lazy_tabs(contents)


@pytest.mark.parametrize("name, style", [("details", "secondary"), (3, "primary")])
def test_toggle_loads_once_and_alternates(name, style):
    calls = []
    placeholder = ipywidgets.HTML("x")
    button, box = M.create_toggle_output(name, (placeholder, lambda: calls.append(1)), style=style, extra=1)
    assert button.description == f"show {name}" and button.icon == "search" and button.layout.width == "200px"
    assert f"morvantis-button-{style}" in button._dom_classes and box.children == () and calls == []
    seen = []
    for _ in range(3):
        button.test_click()
        seen.append((button.description, box.children))
    assert seen == [(f"hide {name}", (placeholder,)), (f"show {name}", ()), (f"hide {name}", (placeholder,))]
    assert calls == [1]


@pytest.mark.parametrize("pair, message", [((1,), "expected 2, got 1"), ((1, 2, 3), "too many values")])
def test_toggle_needs_a_pair(pair, message):
    with pytest.raises(ValueError, match=message):
        M.create_toggle_output("x", pair)


# --- helpers --------------------------------------------------------------------


@pytest.mark.parametrize(
    "values, dtype, uniques, missings",
    [
        ([1, 1, 2, None], None, (2, 50.0), (1, 25.0)),
        (["a", "a", None], None, (2, 2 / 3 * 100), (1, 1 / 3 * 100)),
        (["a", "a", None], "category", (1, 1 / 3 * 100), (1, 1 / 3 * 100)),
        ([[1], [1], [2]], None, (2, 2 / 3 * 100), (0, 0.0)),
    ],
)
def test_uniques_and_missings(values, dtype, uniques, missings):
    df = pd.DataFrame({"c": pd.Series(values, dtype=dtype)})
    assert M.GlimpseTable.uniques(None, df, "c") == pytest.approx(uniques)
    assert M.GlimpseTable.missings(None, df, "c") == pytest.approx(missings)


@pytest.mark.parametrize("values, top, result", [([1], 3, 33), ([3], 3, 100), ([2, 1], 3, 66), ([7], 10, 70), ([29], 100, 28)])
def test_percent_of_max_truncates(values, top, result):
    assert M.percent_of_max(values, top) == result


def test_missing_values_count():
    df = pd.DataFrame({"a": [1, 2, 3], "b": [None, None, None]})
    assert (M.missing_values_count(df, "a"), M.missing_values_count(df, "b")) == (0, 3)


# --- overview -------------------------------------------------------------------


def test_overview_loads_the_glimpse_only_and_the_other_tabs_when_selected(monkeypatch):
    df = pd.DataFrame({"a": [1, 2]})
    calls = []

    def recorder(name):
        def view(*args, **kwargs):
            calls.append((name, args[1:], kwargs))
            return ipywidgets.HTML(name)

        return view

    monkeypatch.setattr(M, "patterns", recorder("patterns"))
    monkeypatch.setattr(M, "correlations", recorder("correlations"))
    hint, tabs = M.overview(df, with_preview=True, target="a").children
    assert tabs.titles == ("Glimpse", "Predictor patterns", "Correlation Matrix")
    assert "mvx.plot(df)" in texts(hint)[0]
    pages = tabs.children
    assert pages[0].children and pages[1].children == () and pages[2].children == ()
    assert calls == []
    tabs.selected_index = 1
    tabs.selected_index = 2
    assert calls == [("patterns", (), {}), ("correlations", ("a",), {})]
    assert texts(pages[1]) == ["patterns"] and texts(pages[2]) == ["correlations"]


# --- glimpse --------------------------------------------------------------------


def glimpse_rows(view):
    return of_type(view, "GlimpseRow")


def test_glimpse_shape_line_spacer_and_order():
    df = pd.DataFrame(np.zeros((1234, 2)), columns=["b", "a"])
    outlet = ipywidgets.VBox()
    inspect.unwrap(M.glimpse)(df, outlet=outlet)
    hint, shape, spacer, reducer, spacer_again, note = outlet.children
    assert shape.value == "<h4>1,234 rows and 2 columns</h4>" and spacer is spacer_again
    assert note.value == "Click on a row for column details." and isinstance(reducer, ColumnsReducer)
    table = M.GlimpseTable(df, df_column_indices=["a", "b"])
    assert [row._name for row in glimpse_rows(table)] == ["a", "b"]
    assert "morvantis-glimpse-table" in table._dom_classes


@pytest.mark.parametrize("rows, sampled", [(10000, False), (10001, True)])
def test_glimpse_samples_large_frames_then_shows_exact_values(rows, sampled, monkeypatch):
    updates = []
    real = M.GlimpseRow.set_unique_and_missings

    def recording(self, **values):
        updates.append(values)
        real(self, **values)

    monkeypatch.setattr(M.GlimpseRow, "set_unique_and_missings", recording)
    created = []
    real_init = M.GlimpseRow.__init__

    def init(self, **values):
        created.append(values)
        real_init(self, **values)

    monkeypatch.setattr(M.GlimpseRow, "__init__", init)
    df = pd.DataFrame({"n": np.arange(rows)})
    table = M.GlimpseTable(df, df_column_indices=["n"])
    assert created[0]["loading"] is sampled and created[0]["sample_size"] == 10000
    if sampled:
        assert created[0]["unique_count"] <= 10000
        assert updates == [{"unique_count": rows, "unique_percent": 100.0, "missings_count": 0, "missings_percent": 0.0}]
        assert glimpse_rows(table)[0].loading is False
    else:
        assert updates == [] and created[0]["unique_count"] == rows


@pytest.mark.parametrize("rows", [10000, 10001], ids=["exact counts", "sample first"])
def test_a_closed_glimpse_table_leaves_none_of_its_rows_widgets_open(rows):
    before = set(_instances)
    df = pd.DataFrame({"n": np.arange(rows), "t": ["x"] * rows})
    table = M.GlimpseTable(df, df_column_indices=["n", "t"])
    close_tree(table)
    assert [type(_instances[key]).__name__ for key in set(_instances) - before] == []


def test_the_sample_follows_the_seed():
    df = pd.DataFrame({"n": np.random.RandomState(0).randint(0, 50000, 20000)})
    counts = []
    for seed in (1, 1, 2):
        config.set_option("global.random_seed", seed)
        rows = []
        real = M.GlimpseRow

        class Keep(real):
            def __init__(self, **values):
                rows.append(values["unique_count"])
                super().__init__(**values)

        M.GlimpseRow = Keep
        try:
            M.GlimpseTable(df, df_column_indices=["n"])
        finally:
            M.GlimpseRow = real
        counts.append(rows[0])
    assert counts[0] == counts[1]


def test_a_row_click_opens_the_label_itself_and_equal_texts_keep_their_rows(monkeypatch):
    opened = []
    monkeypatch.setattr(M, "open_univariate_summary_callback", lambda column, fk, tabs: lambda _: opened.append(column))
    df = pd.DataFrame(np.zeros((20001, 2)), columns=[1, "1"])
    table = M.GlimpseTable(df, df_column_indices=[1, "1"])
    rows = glimpse_rows(table)
    assert [row.loading for row in rows] == [False, False]
    for row in rows:
        row.click()
    assert opened == [1, "1"] and [type(label) for label in opened] == [int, str]


def test_a_frame_without_rows_gets_a_notice():
    view = M.glimpse(pd.DataFrame({"a": []}))
    assert "no rows" in view.value


# --- column list ----------------------------------------------------------------


def columns_outlet(df, **kwargs):
    outlet = ipywidgets.VBox()
    inspect.unwrap(M.columns)(df, outlet=outlet, **kwargs)
    return outlet


@pytest.mark.parametrize(
    "target, hint",
    [(None, "mvx.columns(df)"), ("age", "mvx.columns(df, target='age')"), (0, "mvx.columns(df, target=0)")],
)
def test_columns_hint_and_reducer(target, hint):
    df = pd.DataFrame({"age": [1], 0: [2]})
    function_hint, reducer = columns_outlet(df, target=target).children
    assert function_hint.code == hint and isinstance(reducer, ColumnsReducer)


def test_an_unknown_target_raises_and_shows_an_escaped_error():
    df = pd.DataFrame({"a": [1]})
    with pytest.raises(Exception, match="Target column b is not included in the dataframe columns"):
        columns_outlet(df, target="b")
    (notice,) = M.columns(df, target=NASTY).children
    assert "&lt;img" in notice.value and NASTY not in notice.value


@pytest.mark.parametrize("count, snapshots", [(9, []), (10, [(0.9, 10)]), (25, [(0.36, 10), (0.76, 20)]), (0, [])])
def test_column_list_shows_its_buttons_in_steps_of_ten(count, snapshots, monkeypatch):
    seen = []
    real = M.ColumnsList.set_content

    def record(self, *content):
        if len(content) == 2 and isinstance(content[0], ipywidgets.FloatProgress) and isinstance(content[1], ipywidgets.VBox):
            seen.append((round(content[0].value, 2), len(content[1].children)))
        real(self, *content)

    monkeypatch.setattr(M.ColumnsList, "set_content", record)
    labels = list(range(count))
    listing = M.ColumnsList(None, df_column_indices=labels)
    assert seen == snapshots
    (box,) = listing.children
    assert [b.description for b in box.children] == [f"show '{i}'" for i in labels]


def test_a_column_button_opens_the_label_itself(monkeypatch):
    opened = []
    monkeypatch.setattr(M, "open_univariate_summary_callback", lambda column, fk, tabs: lambda _: opened.append((column, fk, tabs)))
    listing = M.ColumnsList(None, df_column_indices=[3], frame_keeper="fk", parent_tabs="tabs")
    listing.children[0].children[0].test_click()
    assert opened == [(3, "fk", "tabs")]


# --- grid preview ---------------------------------------------------------------


@pytest.mark.parametrize("rows, show_rows, limit", [(3, None, 5), (10, None, 12), (50, None, 12), (0, None, 2), (3, 20, 22)])
def test_grid_row_limits(rows, show_rows, limit):
    grid = M.qgrid_widget(pd.DataFrame({"a": range(rows)}), show_rows=show_rows, frame_keeper=None)
    assert grid.grid_options == {
        "forceFitColumns": False,
        "editable": False,
        "enableColumnReorder": True,
        "minVisibleRows": limit,
        "maxVisibleRows": limit,
    }
    assert grid.grid.editable is False


def test_preview_ignores_extra_keywords():
    df = pd.DataFrame({"a": [1, 2]})
    (grid,) = M.preview(df, frame_keeper=None, parent_tabs=None).children
    assert grid.grid_options["maxVisibleRows"] == 4 and grid.get_changed_df() is df


# --- escaping -------------------------------------------------------------------


def test_labels_and_values_from_data_are_escaped_everywhere():
    df = pd.DataFrame({NASTY: [NASTY, "b"], "x": [1, 2]})
    views = [M.overview(df), M.glimpse(df), M.columns(df), M.preview(df)]
    for view in views:
        for text in texts(view):
            assert NASTY not in text
    # A label is drawn as the text of a button, never as markup.
    assert [w.description for w in walk(views[1]) if isinstance(w, ipywidgets.Button)][-2] == NASTY
