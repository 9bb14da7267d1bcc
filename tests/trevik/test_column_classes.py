"""The semantic column classes, the count tests they use, the category count
and the column reordering of the analysis module."""

import numpy as np
import pandas as pd
import pytest

import morvantis.trevik.__modules__ as M

B = M.CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT
DISTINCT = [f"v{i}" for i in range(B + 2)]


@pytest.mark.parametrize(
    "series, expected, expected_without_numeric",
    [
        (pd.Series([], dtype="float64"), "empty", "empty"),
        (pd.Series([], dtype="datetime64[ns]"), "empty", "empty"),
        (pd.Series([np.nan] * 3), "only_nans", "only_nans"),
        (pd.Series([pd.NaT] * 3), "only_nans", "only_nans"),
        (pd.Series(["a", "a", None]), "constant", "constant"),
        (pd.Series(pd.to_datetime(["2021-01-01"] * 3)), "constant", "constant"),
        (pd.Series([True, True]), "constant", "constant"),
        (pd.Series([True, False]), "cat2", "cat2"),
        (pd.Series([0.5, 1.5, 0.5]), "numeric", "cat2"),
        (pd.Series(range(B + 2)), "numeric", "id"),
        (pd.Series(range(3)), "numeric", "cat10"),
        (pd.Series(["a", "b", "c"]), "cat10", "cat10"),
        (pd.Series(DISTINCT), "id", "id"),
        (pd.Series(DISTINCT + ["v0"]), "cat300", "cat300"),
        (pd.Series(DISTINCT[1:] + [None]), "cat300", "cat300"),
        (pd.Series(pd.to_datetime(["2021-01-01", "2021-01-02"]).tz_localize("Europe/Berlin")), "datetime", "datetime"),
        (pd.Series(["2021-01-01", "2021-01-02", "2021-01-03"]), "cat10", "cat10"),
        # a category column counts the values that occur, not its categories
        (pd.Series(pd.Categorical(["a", "a"], categories=list("abcdefghijkl"))), "constant", "constant"),
        (pd.Series(pd.Categorical(list("abc"), categories=[f"c{i}" for i in range(20)] + list("abc"))), "cat10", "cat10"),
        (pd.Series([1, 0, 1], dtype="boolean"), "cat2", "cat2"),
        (pd.Series([1, None, 2, 3], dtype="Int64"), "numeric", "cat10"),
    ],
)
def test_semantic_column_class(series, expected, expected_without_numeric):
    assert M.semantic_column_class(series) == expected
    assert M.semantic_column_class(series, exclude_numeric=True) == expected_without_numeric
    # any true value switches the numeric test off; further keywords change nothing
    assert M.semantic_column_class(series, 1, frame_keeper=None) == expected_without_numeric


def test_exclude_id_type_is_read_at_every_call(monkeypatch):
    series = pd.Series(DISTINCT)
    monkeypatch.setattr(M, "EXCLUDE_ID_TYPE", True)
    assert M.semantic_column_class(series) == "cat300"
    assert M.is_id_for_plot(series, len(DISTINCT)) is False


def test_the_breakpoint_is_read_at_every_call(monkeypatch):
    monkeypatch.setattr(M, "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT", 2)
    assert M.semantic_column_class(pd.Series(list("abc") * 2)) == "cat300"


@pytest.mark.parametrize(
    "test, count, expected",
    [
        (M.is_cat2_for_plot, 2, True),
        (M.is_cat2_for_plot, 3, False),
        (M.is_cat10_for_plot, B, True),
        (M.is_cat10_for_plot, B + 1, False),
    ],
)
def test_count_tests_compare_the_count_only(test, count, expected):
    assert test(None, count, anything="ignored") is expected


def test_the_id_test_counts_rows_missing_values_included():
    series = pd.Series(["a", "b", None])
    assert M.is_id_for_plot(series, 2) is False  # two values, three rows
    assert M.is_id_for_plot(series, 3) is True


def test_is_datetime_for_plot_takes_the_series_only():
    assert M.is_datetime_for_plot(pd.Series(pd.to_datetime(["2020-01-01"]))) is True
    assert M.is_datetime_for_plot(series=pd.Series(["2020-01-01"])) is False
    with pytest.raises(TypeError):
        M.is_datetime_for_plot(pd.Series([1]), frame_keeper=None)


@pytest.mark.parametrize(
    "series, expected",
    [
        (pd.Series([], dtype=object), 0),
        (pd.Series([np.nan, np.nan]), 0),
        (pd.Series([1, 1, np.nan]), 1),
        (pd.Series(["a", "b", "a", "c"]), 3),
        (pd.Series(pd.Categorical(["x"], categories=[f"c{i}" for i in range(300)] + ["x"])), 1),
    ],
)
def test_category_count(series, expected):
    assert M.category_count(series, frame_keeper=None) == expected


def test_change_df_column_order_moves_the_given_columns_first():
    df = pd.DataFrame([[1, 2, 3, 4], [5, 6, 7, 8]], columns=list("abcd"), index=[10, 7])
    moved = M.change_df_column_order(df, ["c", "a"], frame_keeper=None)
    assert list(moved.columns) == ["c", "a", "b", "d"]
    assert list(moved.index) == [10, 7] and moved.loc[7, "c"] == 7
    assert list(df.columns) == list("abcd")  # the given frame is unchanged
    assert list(M.change_df_column_order(df, []).columns) == list("abcd")


@pytest.mark.parametrize("top_columns, error", [(["x"], ValueError), (["a", "a"], ValueError), (("a",), TypeError)])
def test_change_df_column_order_refuses_unknown_repeated_or_non_list_columns(top_columns, error):
    with pytest.raises(error):
        M.change_df_column_order(pd.DataFrame(columns=list("ab")), top_columns)
