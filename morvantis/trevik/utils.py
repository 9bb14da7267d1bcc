"""Small helpers of the relation and score views: links, binning, heatmap
texts, marginal bars, bin sliders and in-place figure updates."""

import html

import ipywidgets as widgets
import numpy as np
import pandas as pd
import plotly.graph_objs as go

from morvantis.helper import notification
from morvantis.trevik.constants import (
    BAR_OPACITY,
    MARGINAL_DENSITY_COLOR,
    MULTIPLOT_FIGURE_HEIGHT,
    PLOTLY_BACKGROUND,
)


def figure_widget(*args, **kwargs):
    """A plotly figure widget whose views the page does not count.

    plotly asks the page to count a figure widget's views, and the page sends
    the count whenever it drops a view. A view lets go of its figure (its tab
    closes, a new figure takes its place) and closes it in the same turn, so
    that count would reach a figure closed already and put "No such comm" into
    the kernel's log, which JupyterLab shows in its log console. Nothing here
    reads the count."""
    figure = go.FigureWidget(*args, **kwargs)
    figure._view_count = None
    return figure


def link(url, text):
    """The HTML of a link to ``url`` that shows ``text``; both are escaped."""
    return f'<a href="{html.escape(str(url))}" target="_blank" rel="noopener">{html.escape(str(text))}</a>'


def _escaped(label):
    return html.escape(str(label))


def _finite_values(series):
    """The Series as floats; missing and infinite values become NaN."""
    values = series.to_numpy(dtype=float, na_value=np.nan)
    values[~np.isfinite(values)] = np.nan
    return values


def _bin_edges(values, n_bins):
    """``n_bins`` equal bins over the finite values (numpy's edges; no values
    or a single value still give ``n_bins`` bins)."""
    return np.histogram_bin_edges(values, bins=int(n_bins))


def _column_frequencies(matrix, column_totals):
    """Each column of ``matrix`` divided by its total; 0 where the total is 0."""
    frequencies = np.zeros(matrix.shape, dtype=float)
    filled = column_totals > 0
    frequencies[:, filled] = matrix[:, filled] / column_totals[filled]
    return frequencies


def compute_numeric_to_numeric_heatmap_data(df, x, y, n_bins, frequencies=True):
    """Bin the complete rows of ``df`` by ``x`` and ``y``.

    ``n_bins`` is [number of x bins, number of y bins]. Returns the x bin
    edges, the rows per x bin, the y bin edges, the rows per y bin and the
    matrix (rows follow the y bins, columns the x bins): row counts with
    ``frequencies`` false, else each x bin's column divided by its rows.
    Missing and infinite values leave their row out."""
    x_values, y_values = _finite_values(df[x]), _finite_values(df[y])
    complete = ~(np.isnan(x_values) | np.isnan(y_values))
    x_values, y_values = x_values[complete], y_values[complete]
    x_bins, y_bins = _bin_edges(x_values, n_bins[0]), _bin_edges(y_values, n_bins[1])
    counts = np.histogram2d(x_values, y_values, bins=[x_bins, y_bins])[0].T.astype(np.int64)
    x_counts, y_counts = counts.sum(axis=0), counts.sum(axis=1)
    matrix = counts if not frequencies else _column_frequencies(counts, x_counts)
    return x_bins, x_counts, y_bins, y_counts, matrix


def compute_numeric_to_cat_heatmap_data(df, x, y, n_bins):
    """Bin the complete rows of ``df`` by the numeric ``x`` and count the
    categories of ``y`` in each bin. Returns the x bin edges, the rows per
    bin, the categories (commonest first), the rows per category and the
    matrix of column frequencies (rows: categories, columns: bins)."""
    x_values = _finite_values(df[x])
    categories = df[y]
    complete = ~np.isnan(x_values) & categories.notna().to_numpy()
    x_values, categories = x_values[complete], categories[complete]
    x_bins = _bin_edges(x_values, n_bins)
    y_counts = value_counts(categories)
    y_categories = list(y_counts.index)
    # The last bin includes its upper edge, as numpy's histogram does.
    bin_index = np.clip(np.searchsorted(x_bins, x_values, side="right") - 1, 0, len(x_bins) - 2)
    category_index = pd.Index(y_categories).get_indexer(categories)
    counts = np.zeros((len(y_categories), len(x_bins) - 1), dtype=np.int64)
    np.add.at(counts, (category_index, bin_index), 1)
    x_counts = counts.sum(axis=0)
    return x_bins, x_counts, y_categories, y_counts.to_numpy(), _column_frequencies(counts, x_counts)


def get_lower_bounds_of_bins(bins):
    """The lower bound of each bin of the edges ``bins``."""
    return np.asarray(bins)[:-1]


def _interval_text(edges, index):
    return f"[{edges[index]:.4g}, {edges[index + 1]:.4g}]"


def _value_text(value):
    if isinstance(value, (float, np.floating)):
        return "nan" if np.isnan(value) else f"{value:g}"
    return str(value)


def heatmap_hovertext(x_bins, y_bins, matrix, x, y, value_label):
    """One hover text per tile: the tile's x bin, its y bin or category and
    its value under ``value_label``. Labels and categories are escaped."""
    matrix = np.asarray(matrix)
    n_rows = matrix.shape[0]
    y_are_categories = len(y_bins) == n_rows
    x_label, y_label = _escaped(x), _escaped(y)
    texts = []
    for row in range(n_rows):
        y_text = _escaped(y_bins[row]) if y_are_categories else _interval_text(y_bins, row)
        texts.append(
            [
                f"{x_label}: {_interval_text(x_bins, column)}<br>{y_label}: {y_text}<br>"
                f"{_escaped(value_label)}: {_value_text(matrix[row, column])}"
                for column in range(matrix.shape[1])
            ]
        )
    return texts


def set_zero_to_nan(matrix):
    """A new float matrix whose zeros are NaN (empty tiles are not drawn);
    ``matrix`` itself is left as it is."""
    result = np.array(matrix, dtype=float)
    result[result == 0] = np.nan
    return result


def _get_bin_settings(series, n_bins):
    """The plotly ``xbins``/``ybins`` of bins of equal width (the span of the
    finite values of ``series`` divided by ``n_bins``) from the smallest value
    on; an empty mapping when it has none.

    Plotly's bins hold their left edge but not their right one, and it makes
    no bin that starts at ``end``: the bins run on one width past the largest
    value, so that the bin starting there holds it (every value counts in
    exactly one bin)."""
    values = _finite_values(series)
    values = values[~np.isnan(values)]
    if len(values) == 0:
        return {}
    start, largest = float(values.min()), float(values.max())
    size = (largest - start) / int(n_bins)
    if not size > 0:
        size = 1.0
    return {"start": start, "end": largest + size, "size": size}


def create_marginal_density_bar_chart(x, y, orientation, name, xaxis, yaxis):
    """The bar trace of a marginal count chart on the axes ``xaxis``/``yaxis``."""
    return go.Bar(
        x=x,
        y=y,
        orientation=orientation,
        name=_escaped(name),
        xaxis=xaxis,
        yaxis=yaxis,
        opacity=BAR_OPACITY,
        marker={"color": MARGINAL_DENSITY_COLOR},
        showlegend=False,
    )


def create_numeric_heatmap_layout_with_marginal_densities(x, y):
    """The layout of a heatmap with count bars above ("x2"/"y2") and to its
    right ("x3"/"y3")."""
    return go.Layout(
        xaxis={"title": _escaped(x), "domain": [0, 0.7], "showline": False, "zeroline": False},
        yaxis={"title": _escaped(y), "domain": [0, 0.7], "showline": False, "zeroline": False},
        xaxis2={"domain": [0, 0.7], "anchor": "y2", "matches": "x", "showticklabels": False},
        yaxis2={"title": "Count", "domain": [0.73, 1], "anchor": "x2"},
        xaxis3={"title": "Count", "domain": [0.73, 1], "anchor": "y3"},
        yaxis3={"domain": [0, 0.7], "anchor": "x3", "matches": "y", "showticklabels": False},
        bargap=0.01,
        height=MULTIPLOT_FIGURE_HEIGHT,
        showlegend=False,
        **PLOTLY_BACKGROUND,
    )


def create_bin_slider(
    n_bins, n_min_bins, n_max_bins, orientation, step=1, description="Bins", readout=True, readout_format="d"
):
    """An integer slider of the number of bins; it reports a value when the
    user lets go."""
    return widgets.IntSlider(
        value=n_bins,
        min=n_min_bins,
        max=n_max_bins,
        step=step,
        description=description,
        orientation=orientation,
        readout=readout,
        readout_format=readout_format,
        continuous_update=False,
    )


def _update_heatmap_figure_data(heatmap, x, y, z, hovertext):
    """Write new tiles into the heatmap trace of a figure widget (empty tiles
    as None, see `_without_nan`)."""
    heatmap.x = x
    heatmap.y = y
    heatmap.z = _without_nan(z)
    heatmap.hovertext = hovertext


def _without_nan(matrix):
    """The matrix as nested lists with None for NaN. A figure widget sends a
    matrix to the browser as JSON, which has no NaN (a 2-d array is not sent
    as a binary buffer): plotly leaves a None tile empty, as it would NaN."""
    array = np.asarray(matrix, dtype=float)
    return np.where(np.isnan(array), None, array).tolist()


def _update_count_figure_data(bars, x, y):
    """Write new bars into the bar trace of a figure widget."""
    bars.x = x
    bars.y = y


def _user_info_when_one_column_is_id(column):
    """The note shown in place of plots for an ID column."""
    return notification(
        f"The column '{_escaped(column)}' is an ID column: each row holds its own value, so no plot "
        "can show how it relates to another column. Below is the data with this column first.",
        type="info",
    )


def value_counts(series):
    """The counts of the values that occur in ``series``, commonest first
    (a category column's unused categories are left out)."""
    counts = series.value_counts()
    return counts[counts > 0]


__all__ = [
    "_get_bin_settings",
    "_update_count_figure_data",
    "_update_heatmap_figure_data",
    "_user_info_when_one_column_is_id",
    "compute_numeric_to_cat_heatmap_data",
    "compute_numeric_to_numeric_heatmap_data",
    "create_bin_slider",
    "create_marginal_density_bar_chart",
    "create_numeric_heatmap_layout_with_marginal_densities",
    "get_lower_bounds_of_bins",
    "heatmap_hovertext",
    "link",
    "set_zero_to_nan",
    "value_counts",
]
