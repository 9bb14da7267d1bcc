"""The time-series plot of a datetime column."""

import html

import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go

from morvantis.trevik.utils import figure_widget


def _dates_for_figure(index):
    """The points in time of ``index`` as the figure should receive them.

    The figure widget sends a datetime64 array to the browser as its integer
    nanoseconds, which the axis would show as numbers: naive points go as ISO
    texts (as short as each allows, nanoseconds kept), which the browser reads
    as dates. Zone-aware points already arrive as Timestamps."""
    values = index.to_numpy()
    if values.dtype.kind == "M":
        return np.datetime_as_string(values, unit="auto")
    return values


class UnivariateTimeseriesPlot(widgets.VBox):
    """The number of rows per point in time of the datetime column ``series_name``."""

    def __init__(self, df, series_name, **kwargs):
        super().__init__()
        counts = df[series_name].dropna().value_counts().sort_index()
        # Arrays, not lists of Timestamps: the figure then takes them without
        # checking and copying every point.
        figure = figure_widget(go.Scatter(x=_dates_for_figure(counts.index), y=counts.to_numpy(), mode="lines"))
        figure.update_layout(title=html.escape(str(series_name)), height=400, xaxis={"type": "date"})
        self.children = [figure]


def _is_plain_numeric(series):
    return pd.api.types.is_numeric_dtype(series) and not pd.api.types.is_bool_dtype(series)


class BivariateTimeseriesPlot(widgets.VBox):
    """The column ``y`` over the datetime column ``x``: a numeric ``y`` as a
    line, a datetime ``y`` as points against ``x``, any other ``y`` as the
    rows per point in time, stacked by its 10 commonest values."""

    TOP_VALUES = 10

    def __init__(self, df, x, y, **kwargs):
        super().__init__()
        complete = df[[x, y]].dropna().sort_values(x)
        x_title, y_title = html.escape(str(x)), html.escape(str(y))
        if _is_plain_numeric(complete[y]):
            traces = [go.Scatter(x=complete[x], y=complete[y], mode="lines", name=y_title)]
            y_axis = y_title
        elif pd.api.types.is_datetime64_any_dtype(complete[y]):
            traces = [go.Scatter(x=complete[x], y=complete[y], mode="markers", name=y_title)]
            y_axis = y_title
        else:
            counts = complete[y].value_counts()
            top = list(counts[counts > 0].index[: self.TOP_VALUES])
            kept = complete[complete[y].isin(top)]
            table = pd.crosstab(kept[x], kept[y].astype(object))
            traces = [
                go.Scatter(x=table.index, y=table[value], mode="lines", stackgroup="one", name=html.escape(str(value)))
                for value in top
                if value in table.columns
            ]
            y_axis = "Count"
        layout = go.Layout(xaxis={"title": x_title}, yaxis={"title": y_axis}, height=400)
        self.children = [figure_widget(data=traces, layout=layout)]
