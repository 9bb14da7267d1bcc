"""Datatype tests of a pandas Series, as the analysis views ask them."""

from pandas.api import types


def is_binary(series):
    """Whether the Series holds exactly two distinct non-missing values."""
    return series.nunique(dropna=True) == 2


def is_numeric(series):
    """Whether the Series is numeric; bool and complex are not."""
    dtype = series.dtype
    return types.is_numeric_dtype(dtype) and not types.is_bool_dtype(dtype) and not types.is_complex_dtype(dtype)


def is_object(series):
    """Whether the Series holds Python objects, text or categories."""
    dtype = series.dtype
    return types.is_object_dtype(dtype) or types.is_string_dtype(dtype) or types.is_categorical_dtype(dtype)


def is_dtype_timedelta(series):
    """Whether the Series holds time differences."""
    return types.is_timedelta64_dtype(series.dtype)
