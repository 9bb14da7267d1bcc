"""Figures built from datetime values send dates to the browser: what a figure
widget sends is its `_data` trait as serialized for the front end, and a
datetime64 array would go there as integer nanoseconds (an axis of numbers
like 1.6e18)."""

import datetime

import numpy as np
import pandas as pd
import plotly.graph_objs as go
import pytest

import morvantis.trevik.__modules__ as M
from morvantis.trevik.timeseries_plot import UnivariateTimeseriesPlot

pytestmark = pytest.mark.usefixtures("sync_mode")

WHEN = {
    "days": pd.to_datetime(["2020-01-03", "2020-01-01", "2020-01-02", "2020-01-01", None]),
    "times": pd.to_datetime(["2020-01-01 10:00", "2020-01-01 10:00:01.5", "2020-01-01 10:00:01.000000001",
                             "2019-12-31 23:59:59", "2020-01-01 10:00"]),
    "zoned": pd.date_range("2020-03-29 00:00", periods=5, freq="h", tz="Europe/Berlin"),
}


def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)


def figures(view):
    found = [w for w in walk(view) if isinstance(w, go.FigureWidget)]
    assert found, "the view shows no figure"
    return found


def sent(figure):
    """The traces as the figure widget sends them to the browser."""
    return figure.get_state("_data")["_data"]


def as_dates(values):
    """The sent values read as points in time; fails on numbers."""
    assert values and all(isinstance(v, (str, datetime.datetime)) for v in values), values[:3]
    return pd.to_datetime([v if isinstance(v, str) else pd.Timestamp(v) for v in values])


def frame(kind):
    when = WHEN[kind]
    return pd.DataFrame({"when": when, "x": [1.0, 2.0, 3.0, 4.0, 5.0], "c": list("abab") + ["a"],
                         "later": pd.date_range("2021-01-01", periods=5, freq="D")})


def wall_clock(values):
    """Points in time as the axis shows them: local wall-clock time, no zone."""
    index = pd.DatetimeIndex(values)
    return index.tz_localize(None) if index.tz is not None else index


@pytest.mark.parametrize("kind", list(WHEN))
def test_the_time_series_of_a_datetime_column_sends_its_points_in_time(kind):
    df = frame(kind)
    counts = df["when"].dropna().value_counts().sort_index()
    for view in (UnivariateTimeseriesPlot(df, "when"), M.column_summary(df, "when")):
        (figure,) = figures(view)
        (trace,) = sent(figure)
        assert list(wall_clock(as_dates(trace["x"]))) == list(wall_clock(counts.index))  # nanoseconds kept
        assert list(trace["y"]) == list(counts)
        assert figure.layout.xaxis.type == "date"


@pytest.mark.parametrize("kind", list(WHEN))
@pytest.mark.parametrize(
    "relation, x, y, dated",
    [
        ("relation_datetime_to_numeric", "when", "x", ["x"]),
        ("relation_datetime_to_cat2", "when", "c", ["x"]),
        ("relation_datetime_to_datetime", "when", "later", ["x", "y"]),
    ],
)
def test_the_relation_views_of_a_datetime_column_send_dates(kind, relation, x, y, dated):
    df = frame(kind)
    for figure in figures(getattr(M, relation)(df, x, y, frame_keeper=None)):
        for trace in sent(figure):
            for key in dated:
                # to the microsecond: the browser keeps no finer time anyway
                shown = set(wall_clock(as_dates(list(trace[key]))).floor("us"))
                assert shown <= set(wall_clock(df[x if key == "x" else y].dropna()).floor("us"))


def test_a_datetime_column_over_time_sends_dates():
    df = frame("days").drop(columns="later")
    for figure in figures(M.over_time(df, "x")):
        for trace in sent(figure):
            assert set(as_dates(list(trace["x"]))) <= set(df["when"].dropna())
            assert not np.issubdtype(np.asarray(trace["y"]).dtype, np.datetime64)
