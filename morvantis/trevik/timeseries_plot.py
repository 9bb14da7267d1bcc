"""The time-series plot of a datetime column."""

import html

import ipywidgets as widgets
import plotly.graph_objs as go


class UnivariateTimeseriesPlot(widgets.VBox):
    """The number of rows per point in time of the datetime column ``series_name``."""

    def __init__(self, df, series_name, **kwargs):
        super().__init__()
        counts = df[series_name].dropna().value_counts().sort_index()
        figure = go.FigureWidget(go.Scatter(x=list(counts.index), y=list(counts.values), mode="lines"))
        figure.update_layout(title=html.escape(str(series_name)), height=400)
        self.children = [figure]
