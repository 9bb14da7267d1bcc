"""The comparison of two columns, the predictive power scores, the predictors
list and the two score heatmaps of the analysis module."""

import html
import inspect
import itertools
import subprocess
import sys

import ipywidgets
import numpy as np
import pandas as pd
import ppscore as pps
import pytest
from plotly.callbacks import InputDeviceState, Points

from ipywidgets.widgets.widget import _instances

import morvantis.trevik.__modules__ as M
from morvantis import config
from morvantis.helper import DF_OLD
from morvantis.widgets._ownership import tree_ids

pytestmark = pytest.mark.usefixtures("sync_mode")

NASTY = "<img src=x onerror=alert(1)>"
CLASSES = ["numeric", "cat2", "cat10", "cat300", "datetime", "id", "constant", "empty", "only_nans"]
SPECIAL = ["id", "constant", "empty", "only_nans"]
ORDINARY = ["datetime", "cat2", "numeric", "cat10", "cat300"]
RELATION_NAMES = (
    [f"relation_{a}_to_{b}" for a in ["numeric", "cat2", "cat10", "cat300"] for b in ["numeric", "cat2", "cat10", "cat300", "datetime"]]
    + [f"relation_datetime_to_{b}" for b in ["numeric", "cat2", "cat10", "cat300", "datetime"]]
    + [f"relation_{s}_to_any" for s in SPECIAL]
    + [f"relation_any_to_{s}" for s in SPECIAL]
    + ["relation_id_to_id", "relation_constant_to_id"]
)


class FakeKeeper:
    """Names the DataFrame in the hints."""

    def get_current_df_name(self):
        return "df"


FK = FakeKeeper()


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def opened_since(before):
    return [_instances[key] for key in set(_instances) - before if key in _instances]


def texts(widget):
    return [w.value for w in walk(widget) if isinstance(w, ipywidgets.HTML)]


def of_type(widget, name):
    return [w for w in walk(widget) if type(w).__name__ == name]


def hint_of(widget):
    return next(w.code for w in walk(widget) if hasattr(w, "code"))


class Calls(list):
    """The views that ran, as (name, args, kwargs)."""

    def view(self, name):
        def run(*args, **kwargs):
            self.append((name, args, kwargs))
            return ipywidgets.HTML(f"view {html.escape(name)}")

        run.__name__ = name
        return run

    def names(self):
        return [name for name, _args, _kwargs in self]


@pytest.fixture
def calls(monkeypatch):
    """Records the relation views and the column summary instead of running them;
    the column checks of the single-column views stand in while they are not bound."""
    recorded = Calls()
    for name in RELATION_NAMES:
        monkeypatch.setattr(M, name, recorded.view(name), raising=False)
    monkeypatch.setattr(M, "_column_summary", recorded.view("_column_summary"), raising=False)
    if not hasattr(M, "columns_do_not_exist"):

        def columns_do_not_exist(df, columns_list):
            try:
                df[columns_list]
            except KeyError:
                return True
            return False

        def columns_missing_error(df, columns_list, context="Error:"):
            for label in columns_list:
                try:
                    df[[label]]
                except KeyError:
                    return M.notification(
                        f"<b>{html.escape(context)}</b><br>The column '{html.escape(str(label))}' "
                        "does not exist in the dataframe (anymore).",
                        type="error",
                    )
            raise Exception("Could not create the columns_missing_error")

        monkeypatch.setattr(M, "columns_do_not_exist", columns_do_not_exist, raising=False)
        monkeypatch.setattr(M, "columns_missing_error", columns_missing_error, raising=False)
    return recorded


# A frame with a column of every class.
def class_frame(rows=30):
    rng = np.random.RandomState(0)
    return pd.DataFrame(
        {
            "numeric": rng.rand(rows),
            "cat2": ["u", "v"] * (rows // 2),
            "cat10": list("abc") * (rows // 3),
            "cat300": [f"t{i % 14}" for i in range(rows)],
            "datetime": pd.date_range("2020-01-01", periods=rows, freq="D"),
            "id": [f"id{i}" for i in range(rows)],
            "constant": ["k"] * rows,
            "only_nans": [np.nan] * rows,
        }
    )


# --- get_compare_functions ----------------------------------------------------------


def expected_pair(a, b):
    if a in SPECIAL:
        return f"relation_{a}_to_any", f"relation_any_to_{a}"
    special_second = {
        "id": ("relation_id_to_id", "relation_id_to_any"),
        "constant": ("relation_constant_to_id", "relation_constant_to_any"),
        "empty": ("relation_any_to_empty", "relation_empty_to_any"),
        "only_nans": ("relation_any_to_only_nans", "relation_only_nans_to_any"),
    }
    if b in special_second:
        return special_second[b]
    return f"relation_{a}_to_{b}", f"relation_{b}_to_{a}"


def test_every_pair_of_classes_gets_its_views_by_name(calls):
    pairs = list(itertools.product(CLASSES, CLASSES))
    assert len(pairs) == 81
    used = set()
    for a, b in pairs:
        to_func, from_func = M.get_compare_functions(a, b)
        assert (to_func.__name__, from_func.__name__) == expected_pair(a, b), (a, b)
        used |= {to_func.__name__, from_func.__name__}
    # Every name a pair can reach is one of the relation views; the 25
    # ordinary pairs and every special view are reached.
    assert used <= set(RELATION_NAMES) and len(RELATION_NAMES) == 35
    assert len(used) == 35 - 0  # all of them


def test_views_are_looked_up_at_call_time_and_an_unbound_one_is_a_name_error(calls, monkeypatch):
    monkeypatch.setattr(M, "relation_numeric_to_cat2", calls.view("rebound"))
    assert M.get_compare_functions("numeric", "cat2")[0].__name__ == "rebound"
    monkeypatch.delattr(M, "relation_cat2_to_numeric")
    with pytest.raises(NameError, match="'relation_cat2_to_numeric' is not defined"):
        M.get_compare_functions(col_a_desc="numeric", col_b_desc="cat2")
    with pytest.raises(TypeError):
        M.get_compare_functions("numeric", "cat2", "extra")


# --- plot and compare ---------------------------------------------------------------


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [
        ((), {}, ("overview", ())),
        (("a",), {}, ("_column_summary", ("a",))),
        ((), {"y": "b"}, ("_column_summary", ("b",))),
        (("a", "b"), {}, ("compare", ("a", "b"))),
        ((0, "b"), {}, ("compare", (0, "b"))),  # 0 is a column, not "no column"
        ((0,), {}, ("_column_summary", (0,))),
        (("", None), {}, ("_column_summary", ("",))),
    ],
)
def test_plot_dispatches_on_the_columns_given(calls, monkeypatch, args, kwargs, expected):
    for name in ("overview", "compare"):
        monkeypatch.setattr(M, name, calls.view(name))
    df = pd.DataFrame({0: [1, 2], "a": [1, 2], "b": [3, 4], "": [5, 6]})
    box = M.plot(df, *args, frame_keeper=FK, **kwargs)
    assert calls.names() == [expected[0]]
    assert calls[0][1][1:] == expected[1] and calls[0][1][0] is df
    assert calls[0][2] == {"frame_keeper": FK}
    assert texts(box) == [f"view {expected[0]}"]


def test_plot_of_an_empty_frame_shows_the_empty_notice(calls):
    assert calls == [] and "no rows" in texts(M.plot(pd.DataFrame({"a": []}), "a"))[0]


def test_compare_shows_both_directions_and_both_summaries_lazily(calls):
    df = class_frame()
    box = M.compare(df, "numeric", "cat2", frame_keeper=FK, parent_tabs="pt")
    assert hint_of(box) == "mvx.plot(df, 'numeric', 'cat2')"
    tabs = of_type(box, "Tab")[0]
    assert tabs.titles == ("A predicts B", "B predicts A", "numeric", "cat2")
    assert calls.names() == ["relation_numeric_to_cat2"]  # only the first tab runs
    for index in (1, 2, 3, 2):
        tabs.selected_index = index
    assert calls.names() == ["relation_numeric_to_cat2", "relation_cat2_to_numeric", "_column_summary", "_column_summary"]
    expected_args = [("numeric", "cat2"), ("cat2", "numeric"), ("numeric",), ("cat2",)]
    for (_name, args, kwargs), expected in zip(calls, expected_args):
        assert args[1:] == expected and kwargs == {"frame_keeper": FK, "parent_tabs": "pt"}
        pd.testing.assert_frame_equal(args[0], df)


def test_compare_samples_the_rows_for_the_views_but_classes_the_full_columns(calls):
    config.set_option("plotly.row_limit", 10)
    df = pd.DataFrame({"x": range(40), "y": ["p", "q"] * 20})
    M.compare(df, "x", "y", directional=True)
    (name, args, _kwargs), = calls
    assert name == "relation_numeric_to_cat2" and len(args[0]) == 10 and args[1:] == ("x", "y")


@pytest.mark.parametrize(
    "x, y, kwargs, expected",
    [
        ("id", "numeric", {}, ("relation_id_to_any", "relation_any_to_id")),
        ("numeric", "only_nans", {}, ("relation_any_to_only_nans", "relation_only_nans_to_any")),
        ("constant", "id", {}, ("relation_constant_to_any", "relation_any_to_constant")),
        ("cat2", "numeric", {"x_not_numeric": True}, ("relation_cat2_to_numeric", "relation_numeric_to_cat2")),
        ("numeric", "cat10", {"y_not_numeric": True}, ("relation_numeric_to_cat10", "relation_cat10_to_numeric")),
    ],
)
def test_compare_picks_the_views_of_the_classes(calls, x, y, kwargs, expected):
    tabs = of_type(M.compare(class_frame(), x, y, **kwargs), "Tab")[0]
    tabs.selected_index = 1
    assert calls.names() == list(expected)


def test_compare_of_two_numeric_columns_classed_as_categories(calls):
    df = pd.DataFrame({"a": [0.5, 1.5] * 5, "b": list(range(10))})
    M.compare(df, "a", "b", x_not_numeric=True, directional=True)
    assert calls.names() == ["relation_cat2_to_numeric"]


def test_a_frame_without_rows_compares_two_empty_columns(calls):
    M.compare(pd.DataFrame({"a": [], "b": []}), "a", "b")
    assert calls.names() == ["relation_empty_to_any"] and calls[0][1][1:] == ("a", "b")


@pytest.mark.parametrize("x, y, named", [("numeric", "nope", "nope"), ("nope", "gone", "nope"), ("nope", "nope", "nope")])
def test_compare_names_the_first_missing_column(calls, x, y, named):
    box = M.compare(class_frame(), x, y)
    assert texts(box) == [
        f"<b>Error when trying to show the Bivariate Plot:</b><br>The column '{named}' does not exist in the dataframe (anymore)."
    ]
    assert calls == []


def list_frame():
    return pd.DataFrame(
        {"l": [[1, 2], [3], [], None], "d": [{"k": 1}, {"k": [2]}, {}, None], "n": [1.0, 2.0, 3.0, 4.0]}
    )


def uncomparable(label, kind):
    return (
        f"<b>Error when trying to show the Bivariate Plot:</b><br>The column '{label}' holds values of the type "
        f"{kind}, which cannot be grouped or counted, so it cannot be compared with another column."
    )


@pytest.mark.parametrize(
    "x, y, named, kind", [("l", "d", "l", "list"), ("l", "n", "l", "list"), ("n", "d", "d", "dict"), ("d", "l", "d", "dict")]
)
def test_columns_of_lists_or_dicts_get_a_notice_in_place_of_the_comparison(x, y, named, kind):
    assert texts(M.plot(list_frame(), x, y)) == [uncomparable(named, kind)]


def test_the_bivariate_tab_of_a_list_column_shows_the_notice():
    view = M.column_summary(list_frame(), "l")
    tabs = of_type(view, "Tab")[0]
    tabs.selected_index = tabs.titles.index("Bivariate plots")
    assert uncomparable("l", "list") in texts(tabs.children[tabs.selected_index])
    assert M.plot(list_frame(), "l", "l") is not None  # one column alone is its summary, as before


def test_compare_of_a_column_with_itself_is_its_summary(calls):
    box = M.compare(class_frame(), "cat10", "cat10", frame_keeper=FK)
    assert calls.names() == ["_column_summary"] and calls[0][1][1:] == ("cat10",) and calls[0][2] == {"frame_keeper": FK}
    assert not of_type(box, "HBox")  # no hint of its own


def test_directional_compare_shows_one_view_without_tabs(calls):
    box = M.compare(class_frame(), "cat10", "numeric", directional=True)
    assert calls.names() == ["relation_cat10_to_numeric"] and not of_type(box, "Tab")


@pytest.mark.parametrize(
    "x, y, titles, runs",
    [
        ("datetime", "numeric", ("Over time", "datetime", "numeric"), [("relation_datetime_to_numeric", ("datetime", "numeric"))]),
        ("cat10", "datetime", ("Over time", "datetime", "cat10"), [("relation_datetime_to_cat10", ("datetime", "cat10"))]),
        ("datetime", "id", ("Over time", "datetime", "id"), [("relation_id_to_id", ("datetime", "id"))]),
        ("datetime", "d2", ("A predicts B", "B predicts A", "datetime", "d2"),
         [("relation_datetime_to_datetime", ("datetime", "d2")), ("relation_datetime_to_datetime", ("d2", "datetime"))]),
    ],
)
def test_pairs_with_a_datetime_column_get_the_time_view(calls, x, y, titles, runs):
    df = class_frame()
    df["d2"] = df["datetime"] + pd.Timedelta("3h")
    box = M.compare(df, x, y, directional=True, frame_keeper=FK)
    tabs = of_type(box, "Tab")[0]
    assert tabs.titles == titles
    tabs.selected_index = 1
    got = [(name, args[1:]) for name, args, _ in calls if name != "_column_summary"]
    assert got == runs and all(kwargs == {"frame_keeper": FK} for _, _, kwargs in calls)


def test_a_numeric_label_titles_its_tab_and_reaches_the_summary_as_itself(calls):
    df = pd.DataFrame({2020: [1.0, 2.0, 3.0], "b": ["p", "q", "p"]})
    tabs = of_type(M.compare(df, 2020, "b"), "Tab")[0]
    assert tabs.titles[2] == "2020"
    tabs.selected_index = 2
    assert calls[-1][1][1] == 2020


# --- bivariate_plot -----------------------------------------------------------------


@pytest.mark.parametrize(
    "kwargs, hint, chosen",
    [
        ({}, "mvx.bivariate_plot(df)", ("a", "b")),
        ({"col_b": "a"}, "mvx.bivariate_plot(df, col_b='a')", ("b", "a")),
        ({"col_a": "c"}, "mvx.bivariate_plot(df, 'c')", ("c", "a")),
        ({"col_a": "a", "col_b": "c"}, "mvx.bivariate_plot(df, 'a', 'c')", ("a", "c")),
        ({"col_a": "it's"}, "mvx.bivariate_plot(df, \"it's\")", ("it's", "a")),
        ({"col_a": 0}, "mvx.bivariate_plot(df, 0)", (0, "a")),
    ],
)
def test_bivariate_plot_hints_defaults_and_first_comparison(calls, monkeypatch, kwargs, hint, chosen):
    monkeypatch.setattr(M, "compare", calls.view("compare"))
    df = pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6], "it's": [7, 8], 0: [9, 9]})
    box = M.bivariate_plot(df, frame_keeper=FK, **kwargs)
    hint_widget, row_a, row_b, spacer, outlet = box.children
    assert hint_widget.code == hint and spacer.value == "<br>"
    for row, text in ((row_a, "Plot"), (row_b, "and")):
        assert row.children[0].value == text and row.children[0].layout.width == "40px"
        assert "morvantis-overflow-visible" in row._dom_classes
        assert list(row.children[1].options) == list(df.columns)
    assert (row_a.children[1].value, row_b.children[1].value) == chosen
    assert calls == [("compare", (df, *chosen), {"frame_keeper": FK})]
    assert len(outlet.children) == 1


def test_dropdown_changes_rebuild_the_comparison_from_both_values(calls, monkeypatch):
    monkeypatch.setattr(M, "compare", calls.view("compare"))
    df = pd.DataFrame({"a": [1], "b": [2], "c": [3]})
    box = M.bivariate_plot(df)
    dd_a, dd_b = box.children[1].children[1], box.children[2].children[1]
    dd_b.test_pick("c")
    dd_a.test_pick("b")
    assert [args[1:] for _, args, _ in calls] == [("a", "b"), ("a", "c"), ("b", "c")]
    assert len(box.children[4].children) == 1 and box.children[4].children[0].children[0].value == "view compare"
    assert box.children[0].code == "mvx.bivariate_plot(df)"


def missing(label, context="Bivariate Plot"):
    return (
        f"<b>Error when trying to show the {context}:</b><br>The column '{html.escape(label)}' "
        "does not exist in the dataframe (anymore)."
    )


@pytest.mark.parametrize("kwargs, dropdowns", [({"col_a": "typo", "col_b": "a"}, (None, "a")),
                                               ({"col_a": "a", "col_b": "typo"}, ("a", None))])
def test_a_name_that_is_no_column_reaches_compare_as_given(calls, kwargs, dropdowns):
    df = pd.DataFrame({"a": [1, 2], "b": [3, 4], "c": [5, 6]})
    box = M.bivariate_plot(df, **kwargs)
    dd_a, dd_b = box.children[1].children[1], box.children[2].children[1]
    assert (dd_a.value, dd_b.value) == dropdowns  # the dropdown of the name offers no choice
    assert texts(box.children[4]) == [missing("typo")]
    # the other dropdown changes: the name as given still takes the empty one's place
    (dd_b if dropdowns[1] else dd_a).test_pick("b")
    assert texts(box.children[4]) == [missing("typo")]
    assert calls == []
    (dd_a if dropdowns[1] else dd_b).test_pick("c")  # a column chosen in its place
    assert len(calls) == 1 and set(calls[0][1][1:]) == {"b", "c"}


@pytest.mark.parametrize("columns", [["only"], []])
def test_bivariate_plot_needs_two_columns(calls, columns):
    df = pd.DataFrame({c: [1] for c in columns}, index=[0])
    assert texts(M.bivariate_plot(df))[-1] == "The bivariate plot needs at least two columns."


# --- scores and sentences -----------------------------------------------------------


def score_frame(rows=60):
    rng = np.random.RandomState(1)
    x = rng.rand(rows)
    return pd.DataFrame({"x": x, "y": x * 2 + rng.rand(rows) * 0.1, "noise": rng.rand(rows), "cat": ["a", "b", "c"] * (rows // 3)})


def test_pp_score_features_ranks_as_direct_ppscore_calls():
    df = score_frame()
    config.set_option("global.random_seed", 7)
    direct = [pps.score(df, x=c, y="y", invalid_score=0, random_seed=7, catch_errors=True)["ppscore"] for c in df.columns]
    expected = sorted(({"score": s, "feature": c} for s, c in zip(direct, df.columns)), key=lambda r: r["score"], reverse=True)
    progress = ipywidgets.FloatProgress()
    values = []
    progress.observe(lambda change: values.append(change["new"]), names="value")
    assert M.pp_score_features(df, "y", progress=progress, extra=1) == expected
    assert values == [0.25, 0.5, 0.75]  # 0.0 was the start value already
    assert {"score": 1, "feature": "y"} in expected


def test_pp_score_features_edge_cases():
    assert M.pp_score_features(pd.DataFrame(index=[0, 1]), "y", progress=ipywidgets.FloatProgress(value=0.3)) == []
    ties = pd.DataFrame({"t": [1.0, 2.0, 3.0], "p": ["a", "a", "a"], "q": ["b", "b", "b"]})
    assert [r["feature"] for r in M.pp_score_features(ties, "t")] == ["t", "p", "q"]


def test_a_duplicate_label_fails_its_pairs_only():
    # ppscore refuses a label that names two columns before it catches errors.
    df = pd.DataFrame([[1.0, 2.0, 3.0, 4.0]] * 20, columns=["y", "d", "d", "z"])
    df["y"] = np.arange(20.0)
    df["z"] = np.arange(20.0) * 3
    scores = M.pp_score_features(df, "y")
    assert [(r["feature"], r["score"]) for r in scores][:2] == [("y", 1), ("z", 1.0)] or scores[0]["score"] == 1
    assert [r["score"] for r in scores if r["feature"] == "d"] == [0, 0]


@pytest.mark.parametrize("target", [
    ["a"] * 4 + ["b"] * 3 + ["c"],  # a class with fewer rows than folds
    ["a", "a", "b", "c", "d", "e", "f", "g"],  # more classes than half the rows
])
def test_a_class_target_the_models_warn_of_scores_without_a_warning(recwarn, target):
    # The score is computed all the same, and the user's cell gets no noise.
    df = pd.DataFrame({"x": np.arange(8.0), "y": target})
    scores = M.pp_score_features(df, "y")
    assert [r["feature"] for r in scores] == ["y", "x"]
    assert [str(w.message) for w in recwarn if w.category is UserWarning] == []


PPS_LINK = '<a href="https://github.com/8080labs/ppscore" target="_blank" rel="noopener">PPS</a>'


@pytest.mark.parametrize(
    "case, expected",
    [
        ("regression", f"a predicts b with 0.250 {PPS_LINK} (0.500 mae with 12.000 baseline) "),
        ("classification", f"a predicts b with 0.250 {PPS_LINK} (0.500 mae with 12.000 baseline) "),
        ("predict_itself", ""),
        ("feature_is_id", "a cannot predict b because a is an ID column"),
        ("target_is_id", "a cannot predict b because b is an ID column"),
        ("target_is_constant", "b can always be predicted perfectly because it only has a single value"),
        ("unknown_error", f"a predicts b with 0.250 {PPS_LINK} (unknown_error) "),
    ],
)
def test_model_score_sentence_per_case(case, expected):
    score = {"x": "a", "y": "b", "ppscore": 0.25, "case": case, "model_score": 0.5, "baseline_score": 12, "metric": "mae"}
    assert M.model_score_sentence(score) == expected


def test_sentences_escape_labels_case_and_metric():
    score = {"x": NASTY, "y": NASTY, "ppscore": 1, "case": "regression", "model_score": 0, "baseline_score": 1, "metric": NASTY}
    for case in ("regression", "feature_is_id", "target_is_constant", NASTY):
        sentence = M.model_score_sentence({**score, "case": case})
        assert NASTY not in sentence and html.escape(NASTY) in sentence


def test_model_score_html_statement_sentence_and_failure():
    df = score_frame()
    assert texts(M._model_score_html_statement(df, "y", "x"))[0].startswith("x predicts y with ")
    assert texts(M._model_score_html_statement(df, "y", "y")) == [""]
    nasty = pd.DataFrame({NASTY: [np.nan] * 5, "t": [1.0] * 5})
    assert texts(M._model_score_html_statement(nasty, "t", NASTY)) == [
        f"<p>We could not compute a score for '{html.escape(NASTY)}' predicting 't'</p>"
    ]


# --- predictors ---------------------------------------------------------------------


def predictors_list(df, target, **kwargs):
    reducer = M.predictors(df, target, frame_keeper=FK, parent_tabs="pt", **kwargs).children[0]
    return reducer, next(w for w in walk(reducer) if type(w).__name__ == "PredictorsList")


def test_predictors_rank_the_features_as_direct_ppscore_calls():
    df = score_frame()
    reducer, view = predictors_list(df, "y")
    assert list(reducer._df.columns) == ["x", "noise", "cat"] and len(reducer._df) == 10
    direct = [pps.score(df, x=c, y="y", random_seed=42, catch_errors=True) for c in ["x", "noise", "cat"]]
    direct.sort(key=lambda r: r["ppscore"], reverse=True)
    hint, header, *rows = view.children
    assert hint.code == "mvx.predictors(df, target='y')"
    assert header.value == (
        "<h3>'y' is predicted with 1 feature</h3><p>Score metric: <b>"
        '<a href="https://github.com/8080labs/ppscore" target="_blank" rel="noopener">Predictive Power Score</a></b></p>'
    )
    assert [r.children[0].value for r in rows] == [f"{r['ppscore']:.3f} using '{r['x']}'" for r in direct]


def test_predictors_progress_failures_and_escaping(monkeypatch):
    df = pd.DataFrame({0: np.arange(20.0), NASTY: [np.nan] * 20, "empty": [np.nan] * 20})
    values = []
    real = ipywidgets.FloatProgress

    def progress(**kwargs):
        bar = real(**kwargs)
        bar.observe(lambda change: values.append(change["new"]), names="value")
        return bar

    monkeypatch.setattr(M.widgets, "FloatProgress", progress)
    _reducer, view = predictors_list(df, 0)
    assert values == [1 / 3, 2 / 3]
    assert [w.code for w in walk(view) if hasattr(w, "code")] == ["mvx.predictors(df, target=0)"]
    assert texts(view) [-2:] == [
        "It was not possible to calculate predictors.",
        f"It was not possible to calculate a score for the following columns: <b>{html.escape(NASTY)}</b>, <b>empty</b>",
    ]


def test_predictors_without_features_and_a_repeated_reducer_keyword():
    df = score_frame()
    view = M.PredictorsList(df, "y", df_column_indices=["y"], frame_keeper=None, parent_tabs=None)
    assert texts(view)[-1] == "It was not possible to calculate predictors." and len(view.children) == 2
    with pytest.raises(TypeError):
        M.predictors(df, target="y", max_columns=3)


@pytest.mark.parametrize("target", ["nope", NASTY, 0])
def test_a_target_that_is_no_column_gets_the_missing_column_notice(target):
    box = M.predictors(score_frame(), target=target)
    assert texts(box) == [missing(str(target), "Predictors")]


def test_a_nasty_target_is_escaped_in_the_header_and_rows():
    df = pd.DataFrame({NASTY: np.arange(20.0), "f": np.arange(20.0) * 2})
    _reducer, view = predictors_list(df, NASTY)
    assert all(NASTY not in text for text in texts(view))
    assert html.escape(NASTY) in view.children[1].value


@pytest.mark.parametrize("score, feature, label", [(0.5, "age", "0.500 using 'age'"), (1, 3, "1.000 using '3'"), (0.9996, "b", "1.000 using 'b'")])
def test_score_focus_row_label_and_details(monkeypatch, score, feature, label):
    opened = []

    class RelateColumns:
        def __init__(self, **kwargs):
            self.kwargs = kwargs

        def render_in(self, tabs):
            opened.append((self.kwargs, tabs))

    import morvantis.viz

    monkeypatch.setattr(morvantis.viz, "RelateColumns", RelateColumns)
    row = M.create_dt_score_focus_row(None, feature, score, "t", FK, "pt", extra=1)
    assert row.children[0].value == label and row.children[0].layout.width == "300px"
    row.children[1].click()
    row.children[1].click()
    assert opened == [({"x": feature, "y": "t", "frame_keeper": FK, "parent_tabs": "pt"}, "pt")] * 2


# --- patterns and the heatmap widget ----------------------------------------------------


def test_pattern_coordinates_put_the_first_column_top_left(monkeypatch):
    def fake_scores(df, target, **kwargs):
        return [{"score": f"{f}>{target}", "feature": f} for f in reversed(df.columns)]

    monkeypatch.setattr(M, "pp_score_features", fake_scores)
    df = pd.DataFrame({"A": [1], "B": [2], "C": [3], "D": [4]})
    progress = ipywidgets.FloatProgress()
    values = []
    progress.observe(lambda change: values.append(change["new"]), names="value")
    grid = M._scores_for_pp_scores_heatmap_(df, df_column_indices=["A", "B", "C"], progress=progress)
    assert values == [1 / 3, 2 / 3]
    chosen = ["A", "B", "C"]
    x, y, z = M._coordinates_for_pp_scores_heatmap_(df, grid, df_column_indices=chosen)
    assert x == ["A", "B", "C"] == chosen and y == ["C", "B", "A"] and x is not chosen
    assert z[0] == ["A>C", "B>C", "C>C"] and len(z) == 3
    with pytest.raises(IndexError):
        M._scores_for_pp_scores_heatmap_(df, df_column_indices=["A", "nope"])


def test_patterns_scores_n_times_columns_and_draws_the_heatmap():
    df = score_frame(30)[["x", "y", "cat"]]
    box = M.patterns(df, "ignored", frame_keeper=FK)
    hint, reducer = box.children
    assert hint.code == "mvx.patterns(df)"
    (view,) = of_type(reducer, "PPScoreHeatmap")
    header, heatmap_box, outlet = view.children
    assert "<b>" in header.value and "Predictive Power Score</a></b> of the feature on the x axis" in header.value
    figure = of_type(heatmap_box, "FigureWidget")[0]
    trace = figure.data[0]
    assert list(trace.x) == ["x", "y", "cat"] and list(trace.y) == ["cat", "y", "x"]
    assert trace.z[2][0] == 1 and figure.layout.xaxis.title.text == "features"
    assert texts(outlet) == ["Click on a heatmap cell to inspect the relationship"]
    with pytest.raises(TypeError):
        inspect.unwrap(M.patterns)(df, render_content_after_init=True)


def test_an_argument_given_twice_is_named_in_the_message_the_user_sees():
    # the views pass max_columns to their column chooser themselves
    df = score_frame(30)[["x", "y", "cat"]]
    assert texts(M.patterns(df, max_columns=3)) == [
        '<pre class="morvantis-view-error">TypeError: Got multiple values for keyword argument '
        "&#x27;max_columns&#x27;</pre>"
    ]
    with pytest.raises(TypeError, match=r"^Got multiple values for keyword argument 'max_columns'$"):
        M.predictors(df, target="y", max_columns=3)


def test_patterns_with_an_empty_choice_draws_an_empty_heatmap():
    view = M.PPScoreHeatmap(score_frame(), df_column_indices=[])
    assert of_type(view, "FigureWidget")[0].data[0].z == ()


def click(figure, row, column):
    trace = figure.data[0]
    points = Points(point_inds=[[row, column]], xs=[str(trace.x[column])], ys=[str(trace.y[row])], trace_name="", trace_index=0)
    trace._dispatch_on_click(points, InputDeviceState())


@pytest.mark.parametrize("labels", [["a", "b"], [0, 3], ["3x", 3]])
def test_a_click_compares_the_labels_of_the_cell(calls, monkeypatch, labels):
    monkeypatch.setattr(M, "plot", calls.view("plot"))
    outlet = ipywidgets.VBox()
    x, y = labels, list(reversed(labels))
    box = M.bivariate_scores_heatmap(x, y, [[0.1, 0.2], [0.3, 0.4]], df="the df", compare_outlet=outlet, frame_keeper=FK)
    figure = of_type(box, "FigureWidget")[0]
    click(figure, 0, 0)  # row of y[0], column of x[0]
    click(figure, 1, 0)
    assert calls == [("plot", ("the df", x[0], y[0]), {"frame_keeper": FK}), ("plot", ("the df", x[0], y[1]), {"frame_keeper": FK})]
    assert texts(outlet) == ["view plot"]


def test_each_click_closes_what_the_compare_outlet_showed_before(monkeypatch):
    monkeypatch.setattr(M, "plot", lambda df, x, y, **kwargs: ipywidgets.VBox([ipywidgets.HTML(f"{x} and {y}")]))
    note = ipywidgets.HTML("Click on a cell")
    outlet = ipywidgets.VBox([note])
    figure = of_type(M.bivariate_scores_heatmap(["a", "b"], ["b", "a"], [[1, 2], [3, 4]], df=None, compare_outlet=outlet),
                     "FigureWidget")[0]
    before = set(_instances)
    for row, column in [(0, 0), (1, 0), (1, 1)]:
        click(figure, row, column)
    assert texts(outlet) == ["b and a"] and note.comm is None
    # Open are only the widgets of the last comparison: no loading text, no earlier comparison.
    shown = tree_ids(outlet)
    assert [type(widget).__name__ for widget in opened_since(before) if id(widget) not in shown] == []


def test_a_failing_click_shows_the_escaped_error_and_reports_it(monkeypatch):
    def failing(*args, **kwargs):
        raise KeyError(NASTY)

    monkeypatch.setattr(M, "plot", failing)
    outlet = ipywidgets.VBox()
    figure = of_type(M.bivariate_scores_heatmap(["a"], ["a"], [[1]], df=None, compare_outlet=outlet), "FigureWidget")[0]
    with pytest.raises(KeyError):
        click(figure, 0, 0)
    (shown,) = outlet.children
    assert NASTY not in shown.value and html.escape(NASTY) in shown.value and "morvantis-notification-error" in shown._dom_classes


def test_heatmap_figure_keywords_and_the_colorscale_taken_at_load(monkeypatch):
    loaded_scale = M.PATTERNS_HEATMAP_COLORSCALE
    monkeypatch.setattr(M, "PATTERNS_HEATMAP_COLORSCALE", [[0, "#000000"], [1, "#ffffff"]])
    figure = of_type(M.bivariate_scores_heatmap(["a"], ["a"], [[1]]), "FigureWidget")[0]
    trace, layout = figure.data[0], figure.layout
    assert [list(step) for step in trace.colorscale] == [list(step) for step in loaded_scale]
    assert trace.zmin is None and trace.zmax is None and trace.reversescale is False
    assert layout.height == 300 and layout.margin.t == 30 and layout.autosize is True
    assert layout.xaxis.type == layout.yaxis.type == "category" and layout.yaxis.autorange is None
    assert layout.plot_bgcolor == "white"
    assert inspect.signature(M.bivariate_scores_heatmap).parameters["colorscale"].default is loaded_scale


# --- correlations -------------------------------------------------------------------------


def correlation_view(df, **kwargs):
    box = M.correlations(df, "target ignored", **kwargs)
    hint, reducer, outlet = box.children
    return hint, reducer, outlet


@pytest.mark.parametrize("rows, sampled", [(5000, False), (5001, True)])
def test_correlations_on_at_most_5000_rows_equal_pandas(rows, sampled):
    rng = np.random.RandomState(3)
    df = pd.DataFrame({"a": rng.rand(rows), "b": rng.rand(rows), "text": ["t"] * rows})
    df["c"] = df["a"] * 2 + rng.rand(rows)
    hint, reducer, outlet = correlation_view(df, frame_keeper=FK)
    assert hint.code == "mvx.correlations(df)" and texts(outlet) == ["Click on a heatmap cell to inspect the relationship"]
    figure = of_type(reducer, "FigureWidget")[0]
    numeric = df[["a", "b", "c"]]
    sample = numeric.sample(5000, random_state=42) if sampled else numeric
    np.testing.assert_array_equal(np.array(figure.data[0].z), sample.corr().to_numpy())
    assert list(figure.data[0].x) == ["a", "b", "c"] and figure.layout.yaxis.autorange == "reversed"
    assert (figure.data[0].zmin, figure.data[0].zmax) == (-1, 1) and figure.layout.xaxis.title.text == ""
    assert "Pearson correlation" in texts(reducer)


def test_correlations_drop_undefined_columns_and_never_offer_others():
    rows = 12
    df = pd.DataFrame(
        {
            "n": np.arange(rows, dtype=float),
            3: np.arange(rows) ** 2,
            "const": [1.0] * rows,
            "missing": [np.nan] * rows,
            "flag": [True, False] * 6,
            "text": ["a"] * rows,
            "cat": pd.Categorical(["a", "b"] * 6),
            "when": pd.date_range("2020", periods=rows),
            "span": pd.to_timedelta(np.arange(rows), unit="s"),
            "complex": np.arange(rows) * (1 + 1j),
        }
    )
    _hint, reducer, _outlet = correlation_view(df)
    assert list(reducer._df.columns) == ["n", 3, "const", "missing"]
    figure = of_type(reducer, "FigureWidget")[0]
    assert list(figure.data[0].x) == ["n", 3] == list(figure.data[0].y)


def test_a_correlation_click_compares_integer_labels(calls, monkeypatch):
    monkeypatch.setattr(M, "plot", calls.view("plot"))
    df = pd.DataFrame({0: np.arange(6.0), 3: np.arange(6.0) ** 2})
    _hint, reducer, outlet = correlation_view(df, frame_keeper=FK)
    click(of_type(reducer, "FigureWidget")[0], 1, 0)
    assert calls[0][1][1:] == (0, 3) and calls[0][1][0] is not None and texts(outlet) == ["view plot"]
    pd.testing.assert_frame_equal(calls[0][1][0], df)


MARKUP_LABELS = ["<b>bold</b>", '<a href="https://example.invalid/">link</a>', 3]


@pytest.mark.parametrize("view", ["correlations", "patterns"])
def test_score_heatmaps_show_markup_labels_as_text_and_clicks_name_the_labels(calls, monkeypatch, view):
    monkeypatch.setattr(M, "plot", calls.view("plot"))
    rng = np.random.RandomState(5)
    df = pd.DataFrame({label: rng.rand(30) for label in MARKUP_LABELS})
    if view == "correlations":
        box = correlation_view(df, frame_keeper=FK)[1]
    else:
        box = M.PPScoreHeatmap(df, df_column_indices=MARKUP_LABELS, frame_keeper=FK)
    figure = of_type(box, "FigureWidget")[0]
    trace = figure.data[0]
    escaped = {label: html.escape(label, quote=False) if isinstance(label, str) else label for label in MARKUP_LABELS}
    assert sorted(map(str, trace.x)) == sorted(map(str, trace.y)) == sorted(map(str, escaped.values()))
    assert not any("<" in str(text) for text in [*trace.x, *trace.y])
    # A click on a cell, and a click that names the cell by the texts shown,
    # both compare the columns themselves.
    shown_x, shown_y = list(trace.x), list(trace.y)
    labels_x = [next(label for label, text in escaped.items() if text == shown) for shown in shown_x]
    labels_y = [next(label for label, text in escaped.items() if text == shown) for shown in shown_y]
    click(figure, 0, 1)
    by_text = Points(point_inds=[], xs=[str(shown_x[0])], ys=[str(shown_y[2])], trace_name="", trace_index=0)
    trace._dispatch_on_click(by_text, InputDeviceState())
    assert [args[1:] for _name, args, _kwargs in calls] == [(labels_x[1], labels_y[0]), (labels_x[0], labels_y[2])]


def test_correlations_raise_no_warning():
    code = (
        "import warnings, numpy as np, pandas as pd\n"
        "from morvantis import _environment\n"
        "_environment.DEACTIVATE_ASYNC_CALLS = True\n"
        "import morvantis.trevik.__modules__ as M\n"
        "df = pd.DataFrame({'a': np.arange(6.0), 'b': pd.array([1, None, 3, 4, 5, 7], dtype='Int64'),"
        " 's': pd.to_timedelta(np.arange(6), unit='s'), 'c': np.arange(6) * 1j, 'k': [1.0] * 6})\n"
        "M.correlations(df)\n"
        "M.patterns(df).children[1].render()\n"
    )
    subprocess.run([sys.executable, "-W", "error", "-c", code], check=True, capture_output=True)


# --- escaping across the views -----------------------------------------------------------


def test_a_nasty_label_stays_text_in_every_view(calls):
    df = pd.DataFrame({NASTY: np.arange(20.0), "b": ["p", "q"] * 10})
    views = [
        M.plot(df, NASTY, "b"),
        M.bivariate_plot(df, NASTY),
        M.correlations(df),
        M.PPScoreHeatmap(df, df_column_indices=[NASTY, "b"]),
        M.PredictorsList(df, "b", df_column_indices=["b", NASTY], frame_keeper=None, parent_tabs=None),
        M._model_score_html_statement(df, "b", NASTY),
    ]
    for view in views:
        assert all(NASTY not in text for text in texts(view))
    assert DF_OLD
