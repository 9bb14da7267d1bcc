"""Binning helpers of the share, stacked and box plots and the bin sliders.

Small and self-contained: the plots need a plotly bin specification, a bin
slider and the counts of the values that occur.
"""

import ipywidgets as widgets
import numpy as np
import pandas as pd


def _get_bin_settings(series, n_bins):
    """A plotly bin specification (``start``, ``end``, ``size``) of ``n_bins``
    equal bins over the finite values of ``series``; the largest value lies
    inside the last bin. Without a finite value: an empty mapping."""
    values = np.asarray(pd.to_numeric(pd.Series(series), errors="coerce"), dtype=float)
    values = values[np.isfinite(values)]
    if len(values) == 0:
        return {}
    n_bins = max(int(n_bins), 1)
    low, high = float(values.min()), float(values.max())
    if high == low:  # one value: bins of width 1/n_bins around it
        size = 1.0 / n_bins
        low -= 0.5
    else:
        # A hair wider than span / n_bins, so the largest value falls into
        # the last bin and opens no bin of its own.
        size = (high - low) / n_bins * (1 + 1e-9)
    return {"start": low, "end": low + n_bins * size, "size": size}


def create_bin_slider(n_bins, n_min_bins, n_max_bins, orientation, step=1, description="", readout=True,
                      readout_format="d"):
    """An integer slider of the number of bins; it reports a value when released."""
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


def value_counts(series):
    """The counts of the values that occur in ``series``, largest first; an
    unused category of a categorical column is not listed."""
    counts = series.value_counts()
    return counts[counts > 0]
