"""Plots of column pairs that the relation views share: each takes a
DataFrame, two column labels and the view keywords (not used) and draws the
rows in which both columns hold a value."""

import html

import pandas as pd
import plotly.graph_objs as go

from morvantis.trevik.constants import (
    BAR_OPACITY,
    HEATMAP_TILE_PADDING,
    MARGINAL_DENSITY_COLOR,
    MULTIPLOT_FIGURE_HEIGHT,
    PLOTLY_BACKGROUND,
)
from morvantis.trevik.utils import figure_widget


def _text(value):
    return html.escape(str(value))


def _crosstab(df, x, y):
    """Rows per (y value, x value) of the complete rows; x values sorted."""
    complete = df[x].notna() & df[y].notna()
    table = pd.crosstab(df[y][complete].rename("y"), df[x][complete].rename("x"))
    table = table.loc[table.sum(axis=1) > 0, table.sum(axis=0) > 0]
    return table.sort_index(axis=1)


def mosaic_plot(df, x, y, **kwargs):
    """A mosaic: one column per value of ``x``, as wide as its share of the
    rows, split by the shares of the values of ``y`` within it."""
    table = _crosstab(df, x, y)
    x_totals = table.sum(axis=0)
    widths = (x_totals / max(x_totals.sum(), 1)).to_numpy()
    starts = widths.cumsum() - widths
    shares = table / x_totals.where(x_totals > 0, 1)
    traces = [
        go.Bar(
            x=starts + widths / 2,
            y=shares.loc[value].to_numpy(),
            width=widths,
            name=_text(value),
            opacity=BAR_OPACITY,
            customdata=table.loc[value].to_numpy(),
            hovertemplate=f"{_text(y)}: {_text(value)}<br>Share: %{{y:.2f}}<br>Count: %{{customdata}}<extra></extra>",
        )
        for value in table.index
    ]
    layout = go.Layout(
        barmode="stack",
        bargap=0,
        xaxis={"title": _text(x), "tickvals": list(starts + widths / 2), "ticktext": [_text(v) for v in table.columns],
               "range": [0, 1]},
        yaxis={"title": f"Share of {_text(y)}", "range": [0, 1]},
        legend={"title": {"text": _text(y)}},
        **PLOTLY_BACKGROUND,
    )
    return figure_widget(data=traces, layout=layout)


def stacked_bar_chart_sorted_by_x(df, x, y, **kwargs):
    """The rows per value of ``x`` (sorted), stacked by the values of ``y``."""
    table = _crosstab(df, x, y)
    x_values = [_text(v) for v in table.columns]
    traces = [
        go.Bar(x=x_values, y=table.loc[value].to_numpy(), name=_text(value), opacity=BAR_OPACITY)
        for value in table.index
    ]
    layout = go.Layout(
        barmode="stack",
        xaxis={"title": _text(x), "type": "category"},
        yaxis={"title": "Count"},
        legend={"title": {"text": _text(y)}},
        **PLOTLY_BACKGROUND,
    )
    return figure_widget(data=traces, layout=layout)


def _share_heatmap(df, x, y):
    """The share of each value of ``y`` within each value of ``x`` as a
    "Reds" heatmap, with the rows per value of ``x`` as bars above."""
    table = _crosstab(df, x, y)
    x_totals = table.sum(axis=0)
    shares = (table / x_totals.where(x_totals > 0, 1)).round(2)
    x_values = [_text(v) for v in table.columns]
    y_values = [_text(v) for v in table.index]
    hovertext = [
        [f"{_text(x)}: {xv}<br>{_text(y)}: {yv}<br>Share: {shares.iat[i, j]:g}" for j, xv in enumerate(x_values)]
        for i, yv in enumerate(y_values)
    ]
    heatmap = go.Heatmap(
        z=shares.to_numpy(),
        x=x_values,
        y=y_values,
        xgap=HEATMAP_TILE_PADDING,
        ygap=HEATMAP_TILE_PADDING,
        hovertext=hovertext,
        hoverinfo="text",
        colorscale="Reds",
        showscale=False,
    )
    counts = go.Bar(
        x=x_values,
        y=x_totals.to_numpy(),
        yaxis="y2",
        opacity=BAR_OPACITY,
        marker={"color": MARGINAL_DENSITY_COLOR},
        showlegend=False,
        name=_text(x),
    )
    layout = go.Layout(
        xaxis={"title": _text(x), "type": "category", "domain": [0, 1]},
        yaxis={"title": _text(y), "type": "category", "domain": [0, 0.7]},
        yaxis2={"title": "Count", "domain": [0.73, 1], "anchor": "x"},
        height=MULTIPLOT_FIGURE_HEIGHT,
        showlegend=False,
        **PLOTLY_BACKGROUND,
    )
    return figure_widget(data=[heatmap, counts], layout=layout)


def cat2_to_cat10_ppplot(df, x, y, **kwargs):
    """How the values of ``y`` share each of the two values of ``x``."""
    return _share_heatmap(df, x, y)


def cat10_to_cat2_ppplot(df, x, y, **kwargs):
    """How the two values of ``y`` share each value of ``x``."""
    return _share_heatmap(df, x, y)


def cat10_to_cat10_ppplot(df, x, y, **kwargs):
    """How the values of ``y`` share each value of ``x``."""
    return _share_heatmap(df, x, y)


__all__ = [
    "cat10_to_cat10_ppplot",
    "cat10_to_cat2_ppplot",
    "cat2_to_cat10_ppplot",
    "mosaic_plot",
    "stacked_bar_chart_sorted_by_x",
]
