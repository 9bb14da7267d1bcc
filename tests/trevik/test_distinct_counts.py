"""The distinct-value questions the views ask before they draw ("empty?",
"constant?", "exactly two values?") are answered by one pass over the
column's buffer that stops early; the answers must be those of the
DataFrame's own value_counts, for every kind of column."""

import numpy as np
import pandas as pd
import pytest

import morvantis.trevik.__modules__ as M


def occurring(series):
    """The number of distinct values that value_counts counts (missing left out)."""
    counts = series.value_counts(dropna=True)
    return int((counts > 0).sum())


def reference_class(series, exclude_numeric=False):
    """The semantic class computed from the complete value counts."""
    n = occurring(series)
    if n == 0:
        return "only_nans" if len(series) else "empty"
    if n == 1:
        return "constant"
    if pd.api.types.is_datetime64_any_dtype(series):
        return "datetime"
    if pd.api.types.is_bool_dtype(series):
        return "cat2"
    if not exclude_numeric and pd.api.types.is_numeric_dtype(series):
        return "numeric"
    if n <= 2:
        return "cat2"
    if n <= M.CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT:
        return "cat10"
    return "id" if n >= series.notna().count() else "cat300"


def float_with_unmasked_nan():
    # 0 / 0 in a nullable float column is NaN, not a masked entry: value_counts counts it as a value
    values = pd.array([0.0, 1.0, 2.0, 0.0], dtype="Float64") / pd.array([0.0, 1.0, 1.0, 0.0], dtype="Float64")
    return pd.Series(values)


LATE = [1.0] * 50 + [2.0] * 50 + [3.0]  # the third value only in the last row

KINDS = {
    "float two with NaN": pd.Series([1.5, np.nan, 2.5, 1.5, np.nan]),
    "float minus and plus zero": pd.Series([0.0, -0.0, np.nan]),
    "float zeros and one": pd.Series([0.0, -0.0, 1.0]),
    "float third value last": pd.Series(LATE),
    "float32 three": pd.Series([1, 2, 3, 1], dtype="float32"),
    "float16 two": pd.Series([1, 2, 1], dtype="float16"),
    "int8 two": pd.Series([-1, 5, 5, -1], dtype="int8"),
    "int64 three": pd.Series([7, 8, 9]),
    "uint64 large two": pd.Series([2**64 - 1, 1, 1], dtype="uint64"),
    "uint8 one": pd.Series([3, 3], dtype="uint8"),
    "bool two": pd.Series([True, False, True]),
    "bool one": pd.Series([False, False]),
    "datetime two with NaT": pd.Series(pd.to_datetime(["2021-01-01", None, "2021-01-02"])),
    "datetime one with NaT": pd.Series(pd.to_datetime(["2021-01-01", None, "2021-01-01"])),
    "datetime with zone two": pd.Series(pd.to_datetime(["2021-01-01", "2021-01-02"]).tz_localize("UTC")),
    "timedelta three with NaT": pd.Series(pd.to_timedelta([1, 2, None, 3], unit="s")),
    "Int64 two with NA": pd.Series([1, None, 2, 1], dtype="Int64"),
    "Int8 only NA": pd.Series([None, None], dtype="Int8"),
    "UInt32 three": pd.Series([1, 2, 3], dtype="UInt32"),
    "Float64 unmasked NaN": float_with_unmasked_nan(),
    "Float64 unmasked NaN and one value": float_with_unmasked_nan().iloc[[0, 1, 3]],
    "boolean two with NA": pd.Series([True, None, False], dtype="boolean"),
    "boolean one with NA": pd.Series([True, None, True], dtype="boolean"),
    "category two used of many": pd.Series(pd.Categorical(["a", None, "b"], categories=list("abcdef"))),
    "category one used": pd.Series(pd.Categorical(["b", "b", None], categories=list("abc"))),
    "category of many codes": pd.Series(pd.Categorical([f"c{i}" for i in range(300)] * 2)),
    "object two with None and NaN": pd.Series(["x", None, "y", np.nan, "x"], dtype=object),
    "object 1, 1.0 and True are one value": pd.Series([1, 1.0, True], dtype=object),
    "object NA, NaT and float32 NaN are missing": pd.Series(["x", pd.NA, pd.NaT, np.float32("nan"), "y"], dtype=object),
    "object None only": pd.Series([None, None], dtype=object),
    "object tuples": pd.Series([(1, 2), (1, 2), (3,)], dtype=object),
    "object third value last": pd.Series(["a"] * 50 + ["b"] * 50 + ["c"], dtype=object),
    "object mixed types": pd.Series(["1", 1, 2.5], dtype=object),
    "string dtype two": pd.Series(["a", None, "b"], dtype="string"),
    "period two": pd.Series(pd.period_range("2021-01", periods=2, freq="M")),
    "empty float": pd.Series([], dtype="float64"),
    "empty object": pd.Series([], dtype=object),
}


@pytest.mark.parametrize("name", list(KINDS))
def test_classes_and_two_values_agree_with_value_counts(monkeypatch, name):
    series = KINDS[name].rename("col")
    assert M.semantic_column_class(series) == reference_class(series)
    assert M.semantic_column_class(series, exclude_numeric=True) == reference_class(series, exclude_numeric=True)
    if not len(series):
        return
    # The column summary draws the two-value distribution for exactly two
    # values, and a numeric column with two values has no categoric overview.
    called = []
    original = M.column_boolean_distribution
    monkeypatch.setattr(M, "column_boolean_distribution", lambda *a, **k: called.append(1) or original(*a, **k))
    df = series.to_frame()
    view = M.column_summary(df, "col")
    two = occurring(series) == 2
    shows_values = reference_class(series) not in ("only_nans", "constant")
    assert bool(called) == (shows_values and (two or pd.api.types.is_bool_dtype(series)))
    tabs = [w for w in _walk(view) if type(w).__name__ == "Tab"][0]
    numeric = pd.api.types.is_numeric_dtype(series) and not pd.api.types.is_bool_dtype(series)
    if numeric:
        assert ("Categoric overview" in tabs.titles) == (not two)


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


def test_unhashable_values_are_counted_as_before():
    # values that cannot be hashed: the answer, or the error, of value_counts
    series = pd.Series([[1], [2], [1]], dtype=object)
    try:
        expected = reference_class(series)
    except TypeError as error:
        with pytest.raises(TypeError, match=str(error).split(":")[0]):
            M.semantic_column_class(series)
    else:
        assert M.semantic_column_class(series) == expected
