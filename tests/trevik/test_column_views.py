"""The single-column summaries of the analysis module: the tab set, the
overview, the distribution views, the statistics and value-count tables, the
small summary, the missing values and the view over time."""

import html
import re
import urllib.parse
import warnings

import ipywidgets
import numpy as np
import pandas as pd
import pytest

import morvantis as mvx
import morvantis.trevik.__modules__ as M

pytestmark = [
    pytest.mark.usefixtures("sync_mode"),
    # a Styler that warns (FutureWarning, a 0/0 RuntimeWarning, ...) fails the test
    pytest.mark.filterwarnings("error::FutureWarning"),
    pytest.mark.filterwarnings("error::RuntimeWarning"),
    pytest.mark.filterwarnings("error::UserWarning"),
]

NASTY = "<img src=x onerror=alert(1)>"
N = 12


def frame():
    return pd.DataFrame(
        {
            "flag": [True, False] * 6,
            "nbool": pd.array([True, False, None] * 4, dtype="boolean"),
            "zero_one": [0, 1] * 6,
            "when": pd.date_range("2021-01-01", periods=N, tz="Europe/Berlin"),
            "price": [1.5, np.nan, 2.0, 3.0] * 3,
            "count": pd.array([1, None, 2, 3] * 3, dtype="Int64"),
            "text": [f"t{i}" for i in range(11)] + ["t0"],
            "cat": pd.Categorical(["a", "b", "a"] * 4, categories=list("abcdefghijklmnop")),
            "span": pd.to_timedelta(list(range(N)), unit="h"),
            "period": pd.period_range("2021-01", periods=N, freq="M"),
            "const": [7] * N,
            "nothing": [np.nan] * N,
        }
    )


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def of_type(widget, name):
    return [w for w in walk(widget) if type(w).__name__ == name]


def texts(widget):
    return [w.value for w in walk(widget) if isinstance(w, ipywidgets.HTML)]


def tab_titles(view):
    return of_type(view, "Tab")[0].titles


def overview_distribution(view):
    """The third child of the overview: the distribution or the text."""
    overview = of_type(view, "Tab")[0].children[0]
    outlet = [w for w in walk(overview) if len(getattr(w, "children", ())) == 3][0]
    return outlet.children[2]


BASE = ("Overview",)
TAIL = ("Bivariate plots", "Predictors")


@pytest.mark.parametrize(
    "column, cls, distribution, titles",
    [
        ("flag", "cat2", "column_boolean_distribution", BASE + ("Over time",) + TAIL),
        ("nbool", "cat2", "column_boolean_distribution", BASE + ("Missing values", "Over time") + TAIL),
        ("zero_one", "numeric", "column_boolean_distribution", BASE + ("Over time",) + TAIL),
        ("when", "datetime", "datetime_column_distribution", BASE + ("Categoric overview", "Bivariate plots")),
        ("price", "numeric", "column_numeric_distribution",
         BASE + ("Categoric overview", "Missing values", "Over time") + TAIL),
        ("count", "numeric", "column_numeric_distribution",
         BASE + ("Categoric overview", "Missing values", "Over time") + TAIL),
        ("text", "cat300", "column_object_distribution", BASE + ("Over time",) + TAIL),
        ("cat", "cat2", "column_boolean_distribution", BASE + ("Over time",) + TAIL),
        ("span", "id", "column_object_distribution", BASE + ("Over time",) + TAIL),
        ("period", "id", "unsupported_dtype_distribution", BASE + ("Over time",) + TAIL),
        ("const", "constant", "text", BASE + ("Categoric overview", "Over time") + TAIL),
        ("nothing", "only_nans", "text", BASE + ("Categoric overview", "Missing values", "Over time") + TAIL),
    ],
)
def test_every_kind_of_column(monkeypatch, column, cls, distribution, titles):
    df = frame()
    called = []
    for name in ("column_boolean_distribution", "datetime_column_distribution", "column_numeric_distribution",
                 "column_object_distribution", "unsupported_dtype_distribution"):
        original = getattr(M, name)
        monkeypatch.setattr(M, name, lambda *a, _n=name, _o=original, **k: called.append(_n) or _o(*a, **k))
    assert M.semantic_column_class(df[column]) == cls
    view = M.column_summary(df, column)
    assert tab_titles(view) == titles
    assert called == ([] if distribution == "text" else [distribution])
    # a target, 0 included, adds "vs Target" after the missing values
    with_target = M.column_summary(df.rename(columns={"flag": 0}) if column != "flag" else df, column, target=0)
    assert "vs Target" in tab_titles(with_target)
    # without a datetime column there is no "Over time"
    if column != "when":
        assert "Over time" not in tab_titles(M.column_summary(df.drop(columns="when"), column))


@pytest.mark.parametrize("target, part", [(None, ""), (0, ", target=0"), ("", ", target=''"), ("it's", ", target=\"it's\"")])
def test_hint_writes_column_and_target_as_code(target, part):
    df = pd.DataFrame({"a'b": [1, 2], 0: [1, 2], "": [1, 2], "it's": [1, 2]})
    view = M.column_summary(df, "a'b", target=target)
    hint = [w for w in walk(view) if hasattr(w, "code")][0].code
    assert hint == f'mvx.plot(df, "a\'b"{part})'
    assert ("vs Target" in tab_titles(view)) == (target is not None)


def test_target_equal_to_the_column_gives_no_target_tab():
    df = pd.DataFrame({"a": [1, 2, 3]})
    assert "vs Target" not in tab_titles(M.column_summary(df, "a", target="a"))


def test_missing_column_shows_only_the_escaped_error():
    view = M.column_summary(pd.DataFrame({"a": [1]}), NASTY)
    (message,) = texts(view)
    assert NASTY not in message and html.escape(NASTY) in message
    assert message.startswith("<b>Error when trying to show the Column Summary:</b><br>The column '")


@pytest.mark.parametrize(
    "args, expected",
    [((pd.Series([1, 2], name="price"),), "price"), ((pd.Series([1, 2]),), 0), ((5,), None), (([1, 2],), None)],
)
def test_column_summary_entry_forms(monkeypatch, args, expected):
    seen = []
    monkeypatch.setattr(M, "column_summary_with_tabs", lambda df, column, **kw: seen.append((list(df.columns), column)))
    M._column_summary.__wrapped__(*args)
    assert seen == ([] if expected is None else [([expected], expected)])


def test_column_summary_without_arguments_raises_index_error():
    with pytest.raises(IndexError):
        M._column_summary.__wrapped__()


@pytest.mark.parametrize("columns, expected", [([], False), (["a"], False), (["a", "x"], True)])
def test_columns_do_not_exist(columns, expected):
    assert M.columns_do_not_exist(pd.DataFrame({"a": [1]}), columns) is expected


def test_columns_missing_error_names_the_first_missing_column():
    df = pd.DataFrame({"a": [1]})
    assert M.columns_missing_error(df, ["a", "x", "y"]).value == (
        "<b>Error:</b><br>The column 'x' does not exist in the dataframe (anymore)."
    )
    with pytest.raises(Exception, match="Could not create the columns_missing_error"):
        M.columns_missing_error(df, [])


# --- the small summary -----------------------------------------------------------------


def small_summary_html(values):
    df = pd.DataFrame({"c": values})
    outlet = M.column_small_summary(df, "c").children[0]
    return outlet, [w.value for w in outlet.children if isinstance(w, ipywidgets.HTML) and "<table" in w.value][0]


def cell_style(table, column_position):
    """The CSS of the cell in column `column_position` of the one row."""
    cell_id = re.search(rf'<td id="(T_\w+_row0_col{column_position})"', table).group(1)
    return " ".join(re.findall(rf"#{cell_id} \{{([^}}]*)\}}", table))


def bar_width(css):
    found = re.search(r"transparent ([\d.]+)%", css)
    return float(found.group(1)) if found else None


@pytest.mark.parametrize(
    "values, missing_width, red, uniques_width, toggle",
    [
        (list(range(100)), None, False, 100.0, False),  # nothing missing: no bar, green
        ([1.0] * 75 + [np.nan] * 25, 75.0, True, 100 / 75, True),
        ([1.0] * 299 + [np.nan], 100.0, True, 100 / 299, True),  # p truncated to 0
        ([np.nan] * 4, None, True, None, True),  # only missing: a bar of width 0, no uniques bar
        ([0, 0, 0], None, False, 100 / 3, False),  # a Python 0 in the object row
        ([], None, False, None, False),  # no rows
    ],
)
def test_small_summary_bars_and_colours(values, missing_width, red, uniques_width, toggle):
    outlet, table = small_summary_html(values)
    missing_css, uniques_css = cell_style(table, 3), cell_style(table, 2)
    assert ("#ffc7ce" in missing_css) is red
    assert ("#c6efce" in missing_css) is (not red or bool(missing_width))
    width = bar_width(missing_css)
    assert (width is None and missing_width is None) or width == pytest.approx(missing_width, abs=0.1)
    width = bar_width(uniques_css)
    assert (width is None and uniques_width is None) or width == pytest.approx(uniques_width, abs=0.1)
    assert (len(outlet.children) == 4) is toggle


def test_small_summary_escapes_the_title_and_counts_occurring_categories():
    df = pd.DataFrame({NASTY: pd.Categorical(["a", "a"], categories=[f"c{i}" for i in range(300)] + ["a"])})
    outlet = M.column_small_summary(df, NASTY).children[0]
    assert outlet.children[0].value == f'<h4>"{html.escape(NASTY)}"</h4>'


def test_small_summary_missing_toggle_opens_the_report():
    outlet, _ = small_summary_html([1.0, np.nan])
    button = outlet.children[3].children[0]
    button.click()
    assert any("missing values - 50.00% of all rows are missing" in t for t in texts(outlet))


# --- overview texts --------------------------------------------------------------------


@pytest.mark.parametrize(
    "values, text",
    [
        (pd.Series([], dtype=float), "The column is empty - there are no values<br><br>"),
        ([np.nan, np.nan], "There are only missing values<br><br>"),
        ([3, np.nan], "The column only contains a single, constant value:<br><code>3.0</code><br><br>"),
        ([NASTY, None], f"The column only contains a single, constant value:<br><code>{html.escape(NASTY)}</code><br><br>"),
    ],
)
def test_overview_texts(values, text):
    df = pd.DataFrame({"c": values})
    calls = []
    view = M.generic_summary(lambda *a, **k: calls.append(a))(df, "c")
    outlet = view.children[0]
    assert outlet.children[2].value == text and calls == []


def test_generic_summary_passes_the_target_and_makes_a_new_view_each_time():
    seen = []
    one = M.generic_summary(lambda df, name, **k: seen.append(k["target"]) or ipywidgets.HTML("x"), ignored=1)
    assert one is not M.generic_summary(M.column_object_distribution)
    one(pd.DataFrame({"c": [1, 2]}), "c", target=0)
    assert seen == [0]


# --- boolean, object, numeric, datetime and unsupported distributions -------------------


def table_rows(widget_html):
    return [re.findall(r"<td[^>]*>(.*?)</td>", row) for row in re.findall(r"<tr>(.*?)</tr>", widget_html, re.S)[1:]]


def test_boolean_distribution():
    df = pd.DataFrame({"flag": [True, False, True, None]})
    table = texts(M.column_boolean_distribution(df, "flag"))[0]
    assert "&#x27;flag&#x27; value" in table or "'flag' value" in table
    assert [row[:2] for row in table_rows(table)] == [["True", "2"], ["False", "1"]]
    assert "66.666" in table and "33.333" in table


@pytest.mark.parametrize(
    "values, header, rows, toggle",
    [
        (["a", "a", "b", None], "All value counts of column", [["a", "2", "66.7", "2", "66.7"], ["b", "1", "33.3", "3", "100.0"]], False),
        ([f"v{i}" for i in range(10)], "All value counts of column", 10, False),
        ([f"v{i}" for i in range(11)], "Top 10 values of column", 10, True),
        (["a", "a", "b", "b", "c", "d"], "All value counts of column", 4, False),  # "Cum. %" adds up past 100
        (pd.Categorical(["x", "y", "y"], categories=[f"c{i}" for i in range(30)] + ["x", "y"]), "All value counts of column", 2, False),
        (pd.to_timedelta([1, 1, 2], unit="h"), "All value counts of column", 2, False),
    ],
)
def test_value_counts(values, header, rows, toggle):
    outlet = M.column_object_distribution(pd.DataFrame({"c": values}), "c", target="ignored").children[0]
    table = outlet.children[0].value
    assert header in table
    shown = table_rows(table)
    assert shown == rows if isinstance(rows, list) else len(shown) == rows
    assert (len(outlet.children) == 2) is toggle
    if toggle:
        outlet.children[1].children[0].click()
        grid = [w for w in walk(outlet) if hasattr(w, "df") or type(w).__name__.endswith("Grid")]
        assert grid


def test_value_counts_escape_values():
    table = texts(M.column_object_distribution(pd.DataFrame({"c": [NASTY, NASTY, "b"]}), "c"))[0]
    assert NASTY not in table and html.escape(NASTY) in table


def styler_cells(styler):
    return styler.data.values.tolist()


def test_statistics_tables():
    df = pd.DataFrame({"n": [1, 2, 3, 4]})
    stats = dict(styler_cells(M.numeric_dist_stats_df(df, "n", ignored=1)))
    assert stats == pytest.approx({"Min": 1, "Q1": 1.75, "Median": 2.5, "Q3": 3.25, "Max": 4, "Mean": 2.5, "StdDev": 1.2909944})
    signs = M.numeric_pos_neg_stats_df(pd.DataFrame({"n": [-2, 0, 0, 3, np.nan]}), "n")
    assert styler_cells(signs) == [["Positive values", 1], ["Zero values", 2], ["Negative values", 1]]
    rendered = signs.to_html()
    assert "<b>Zero values</b>" in rendered and "#a9cdf5" in rendered and "background-color: white" in rendered


def test_sign_table_of_a_nullable_column():
    signs = M.numeric_pos_neg_stats_df(pd.DataFrame({"n": pd.array([1, None, -1, 0], dtype="Int64")}), "n")
    assert [row[1] for row in styler_cells(signs)] == [1, 1, 1]


def test_numeric_distribution_puts_the_histogram_left(monkeypatch):
    made = []
    monkeypatch.setattr(M, "BinnedChartWidget", lambda df, name, **kw: made.append(kw) or ipywidgets.HTML("hist"))
    outlet = M.column_numeric_distribution(pd.DataFrame({"n": [1, 2, 3]}), "n", target="t", frame_keeper="fk").children[0]
    (row,) = outlet.children
    assert row.children[0].value == "hist" and made == [{"frame_keeper": "fk"}]
    assert [type(w).__name__ for w in row.children[1].children[0].children] == ["Output", "Output"]


def test_a_column_near_the_largest_float_says_why_it_has_no_histogram_and_keeps_its_statistics():
    view = M.column_summary(pd.DataFrame({"v": [1e308, -1e308, 0.0, 5.0]}), "v")
    (row,) = overview_distribution(view).children[0].children
    histogram, statistics = row.children
    assert "there is no histogram to draw" in histogram.children[0].value
    tables = [w.outputs[0]["data"]["text/html"] for w in walk(statistics) if isinstance(w, ipywidgets.Output)]
    assert len(tables) == 2
    for label, value in [("Min", f"-{1e308:f}"), ("Mean", "1.250000"), ("Max", f"{1e308:f}"), ("StdDev", "inf")]:
        assert re.search(f"<b>{label}</b></td>\\s*<td [^>]*>{value}</td>", tables[0])
    assert "linear-gradient" not in tables[0]  # no bar can measure these values
    assert "<b>Negative values</b>" in tables[1] and "linear-gradient" in tables[1]


def test_datetime_distribution_samples_to_the_row_limit(monkeypatch):
    from morvantis import config

    config.set_option("plotly.row_limit", 5)
    seen = []
    monkeypatch.setattr(M, "UnivariateTimeseriesPlot", lambda df, name, **kw: seen.append((len(df), name, kw)) or ipywidgets.HTML())
    df = pd.DataFrame({"t": pd.date_range("2020", periods=8)})
    M.datetime_column_distribution(df, "t", target=None)
    assert seen == [(5, "t", {"target": None})]


def test_unsupported_dtype_notice_escapes_and_encodes():
    df = pd.DataFrame({NASTY: pd.period_range("2021-01", periods=2, freq="M")})
    (message,) = texts(M.unsupported_dtype_distribution(df, NASTY))
    assert NASTY not in message and html.escape(NASTY) in message
    href = html.unescape(re.search(r'href="([^"]*)"', message).group(1))
    query = urllib.parse.parse_qs(urllib.parse.urlsplit(href).query)
    assert href.startswith("mailto:" + M.SUPPORT_EMAIL)
    assert query["subject"] == ["Support of period[M]"]
    assert query["body"][0].startswith("Please add support for period[M]. For data type period[M],")


# --- helpers of the tab set --------------------------------------------------------------


@pytest.mark.parametrize("rows, shares", [((1, 3), "33.33%"), ((2, 3), "66.67%"), ((1, 8), "12.50%"), ((4, 4), "100.00%")])
def test_missing_values_report(rows, shares):
    missing, total = rows
    df = pd.DataFrame({"x": range(total), "c": [np.nan] * missing + [1.0] * (total - missing)}, index=range(10, 10 + total))
    report = M.missing_values_rows(df, "c")
    count_text = report.children[0].children[0].value
    assert count_text == f"<b>{missing}</b> missing values - {shares} of all rows are missing"


def test_missing_values_preview_has_the_column_first(monkeypatch):
    seen = []
    monkeypatch.setattr(M, "preview", lambda df, **kw: seen.append(df) or ipywidgets.HTML())
    df = pd.DataFrame({"a": [1, 2, 3], "c": [np.nan, 1, np.nan], "d": [4, 5, 6]}, index=[7, 8, 9])
    M.missing_values_rows(df, "c", frame_keeper=None)
    assert list(seen[0].columns) == ["c", "a", "d"] and list(seen[0].index) == [7, 9]


@pytest.mark.parametrize("name, rows", [("age", 3), (0, 3), (NASTY, 3), ("age", 0)])
def test_no_missing_values_report(name, rows):
    report = M.missing_values_rows(pd.DataFrame({name: list(range(rows))}), name)
    assert report.children[0].value == html.escape(str(name)) + " has no missing values!"


def test_missing_values_view_shows_the_report():
    view = M.missing_values(pd.DataFrame({"c": [1, None]}), "c")
    assert any("<b>1</b> missing values" in t for t in texts(view))


@pytest.mark.parametrize("values, expected", [([1], 100), ([1], 0), ([25], 25), ([1, 2], 2)])
def test_percent_of_max(values, expected):
    maximum = {100: 1, 0: 0, 25: 100, 2: 100}[expected]
    assert M.percent_of_max(values, maximum) == expected


def test_fill_background_and_datetime_count_through_the_views():
    df = pd.DataFrame({"a": pd.date_range("2020", periods=2), "b": pd.date_range("2020", periods=2, tz="UTC"),
                       "d": pd.to_timedelta([1, 2], unit="s"), "n": [1.0, np.nan]})
    assert "Over time" in tab_titles(M.column_summary(df, "n"))
    assert "Over time" not in tab_titles(M.column_summary(df, "a"))
    outlet = M.column_small_summary(df, "n").children[0]
    assert "background-color: #ffc7ce" in outlet.children[2].value


# --- over time -----------------------------------------------------------------------------


def test_over_time_hint_and_toggles(monkeypatch):
    calls = []
    monkeypatch.setattr(M, "plot", lambda *a, **k: calls.append((a[1:], k)) or ipywidgets.HTML("plot"), raising=False)
    df = pd.DataFrame({"t1": pd.date_range("2020", periods=2), NASTY: [1, 2], "t2": pd.date_range("2021", periods=2)})
    view = M.over_time(df, NASTY, border=True)
    buttons = [w for w in walk(view) if type(w).__name__ == "Button" and w.description.startswith("show")]
    assert [b.description for b in buttons] == ["show t1", "show t2"] and calls == []
    buttons[1].click()
    assert calls == [(("t2", NASTY), {"border": False})]
    hint = [w for w in walk(view) if hasattr(w, "code")][0].code
    assert hint == "mvx.over_time(df, " + repr(NASTY).replace("'", '"') + ")" or NASTY in hint


def test_over_time_with_one_datetime_column_plots_at_once_and_checks_the_column(monkeypatch):
    calls = []
    monkeypatch.setattr(M, "plot", lambda *a, **k: calls.append(a[1:]) or ipywidgets.HTML("plot"), raising=False)
    df = pd.DataFrame({"t": pd.date_range("2020", periods=2), "x": [1, 2]})
    M.over_time(df, "x")
    assert calls == [("t", "x")]
    view = M.over_time(df, "missing")
    assert any("Column missing is not included in the dataframe columns" in t for t in texts(view))


@pytest.mark.parametrize("name, args", [("over_time", ("x",)), ("missing_values", ("c",)), ("column_summary", ("c",))])
def test_the_package_functions_rebuild_the_view(name, args):
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.helper import TabSection

    df = pd.DataFrame({"t": pd.date_range("2020", periods=2), "x": [1, 2], "c": [1.0, None]})
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    view = getattr(mvx, name)(df, *args, frame_keeper=keeper, parent_tabs=TabSection(keeper))
    assert isinstance(view, ipywidgets.Widget)
    shown = getattr(mvx, name)(df, *args)
    assert shown.view_name == name and shown.view_args == args


def test_column_summary_of_a_series_from_the_package():
    shown = mvx.column_summary(pd.Series([1, 2], name="price"))
    assert shown.view_name == "column_summary" and shown.view_args == ("price",)
