"""The hints of the comparison and score views: run with ``mvx``, each call
builds the same view again, and shows the same hint."""

import pandas as pd
import pytest

import morvantis as mvx
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import TabSection
from morvantis.viz import AnalysisView

pytestmark = pytest.mark.usefixtures("sync_mode")

SALES = pd.DataFrame({"a": [1.0, 2.0, 3.0, 4.0], "it's": ["x", "y", "x", "y"], 0: [4.0, 3.0, 1.0, 2.0]})


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def hint_of(view):
    return next(w.code for w in walk(view) if hasattr(w, "code"))


@pytest.mark.parametrize(
    "name, args, kwargs, code",
    [
        ("plot", ("a", "it's"), {}, "mvx.plot(sales, 'a', \"it's\")"),
        ("bivariate_plot", (), {}, "mvx.bivariate_plot(sales)"),
        ("bivariate_plot", ("it's",), {}, "mvx.bivariate_plot(sales, \"it's\")"),
        ("bivariate_plot", (), {"col_b": 0}, "mvx.bivariate_plot(sales, col_b=0)"),
        ("bivariate_plot", ("a", 0), {}, "mvx.bivariate_plot(sales, 'a', 0)"),
        ("predictors", (), {"target": 0}, "mvx.predictors(sales, target=0)"),
        ("patterns", (), {}, "mvx.patterns(sales)"),
        ("correlations", (), {}, "mvx.correlations(sales)"),
    ],
)
def test_a_hint_run_with_mvx_rebuilds_the_view(monkeypatch, name, args, kwargs, code):
    import morvantis.trevik.__modules__ as M

    # The column summaries are not what these hints are about.
    monkeypatch.setattr(M, "_column_summary", lambda *a, **k: None, raising=False)
    if not hasattr(M, "columns_do_not_exist"):
        monkeypatch.setattr(M, "columns_do_not_exist", lambda df, cols: False, raising=False)
    keeper = FrameKeeper(SALES, {"sales": SALES}, df_name="sales")
    tabs = TabSection(keeper)
    view = getattr(mvx, name)(SALES, *args, frame_keeper=keeper, parent_tabs=tabs, **kwargs)
    assert hint_of(view) == code
    again = eval(code, {"mvx": mvx, "sales": SALES})
    assert isinstance(again, AnalysisView) and again.view_name == name
    # Called from a cell, the call's own manager labels the column 0 as "0".
    relabel = {0: "0"}
    assert again.view_args == tuple(relabel.get(arg, arg) for arg in args)
    assert again.view_kwargs == {key: relabel.get(value, value) for key, value in kwargs.items()}
    rebuilt = getattr(mvx, name)(SALES, *args, frame_keeper=keeper, parent_tabs=tabs, **kwargs)
    assert hint_of(rebuilt) == code


@pytest.mark.parametrize(
    "columns, x, y, code",
    [
        ([0, 1, "c"], 0, 1, "mvx.plot(df2, 0, 1)"),
        (pd.MultiIndex.from_tuples([("a", "x"), ("a", "y"), ("b", "x")]), ("a", "x"), ("b", "x"),
         "mvx.plot(df2, ('a', 'x'), ('b', 'x'))"),
        (["p", "q", "r"], "p", "q", "mvx.plot(df2, 'p', 'q')"),
    ],
)
def test_a_call_from_a_cell_takes_and_shows_the_callers_own_labels(monkeypatch, columns, x, y, code):
    import morvantis.setup.user_symbols as user_symbols
    import morvantis.trevik.__modules__ as M

    monkeypatch.setattr(M, "_column_summary", lambda *a, **k: None, raising=False)
    df2 = pd.DataFrame([[1.0, 4.0, 2.0], [2.0, 3.0, 1.0], [3.0, 1.0, 5.0], [4.0, 2.0, 3.0]], columns=columns)
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: {"df2": df2})
    view = mvx.plot(df2, x, y)
    keeper = view.frame_keeper
    shown = mvx.plot(keeper.get_current_df(), *view.view_args, frame_keeper=keeper, parent_tabs=TabSection(keeper))
    texts = [w.value for w in walk(shown) if isinstance(getattr(w, "value", None), str)]
    assert not any("does not exist" in text for text in texts)
    # The hint runs on the caller's DataFrame as it stands.
    assert hint_of(shown) == code
    again = eval(code, {"mvx": mvx, "df2": df2})
    assert again.view_args == view.view_args
    # The caller's own frame is untouched by the call.
    assert list(df2.columns) == list(columns)
