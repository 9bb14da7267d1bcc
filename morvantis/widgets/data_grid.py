"""The data grid of the main DataFrame tab.

`DataGrid` shows the first rows of a DataFrame in the browser as a scrollable
table, with the shape of the whole DataFrame and the datatype of every column.
Its front-end view also writes the live code export into the notebook cell
that shows it: the kernel sends {"type": "mvx_live_code_export", ...} through
the grid's own `send`.
"""

import math

import ipywidgets
import numpy as np
import pandas as pd
from traitlets import Dict, Unicode

# The package sets its versions before it imports anything, so this works even
# while the package itself is still loading.
from morvantis.widgets._common import BrowserWidget

DEFAULT_MAX_ROWS = 100


def _cell_text(value):
    if isinstance(value, (float, np.floating)) and math.isnan(value):
        return "NaN"
    return str(value)


@ipywidgets.register
class DataGrid(BrowserWidget):
    """A table of the first rows of a DataFrame, with its shape and dtypes."""

    _model_name = Unicode("MvxDataGridModel").tag(sync=True)
    _view_name = Unicode("MvxDataGridView").tag(sync=True)

    # {"columns": [{"name", "dtype"}], "index_name", "index", "rows", "shape"};
    # every name and value is text.
    data = Dict().tag(sync=True)

    def set_df(self, df, max_rows=DEFAULT_MAX_ROWS):
        """Show `df`: its first `max_rows` rows, its dtypes and its shape.

        The grid keeps no reference to `df`, only the text it shows.
        """
        if not isinstance(df, pd.DataFrame):
            raise TypeError(
                f"DataGrid.set_df expects a pandas DataFrame, not {type(df).__name__}"
            )
        if isinstance(max_rows, bool) or not isinstance(max_rows, (int, np.integer)):
            raise TypeError(f"max_rows must be an integer, not {type(max_rows).__name__}")
        if max_rows < 0:
            raise ValueError(f"max_rows must not be negative, got {max_rows}")

        head = df.iloc[: int(max_rows)]
        index_name = ", ".join(
            _cell_text(name) for name in df.index.names if name is not None
        )
        self.data = {
            "columns": [
                {"name": _cell_text(name), "dtype": str(dtype)}
                for name, dtype in zip(df.columns, df.dtypes)
            ],
            "index_name": index_name,
            "index": [_cell_text(label) for label in head.index],
            "rows": [
                [_cell_text(value) for value in row]
                for row in head.itertuples(index=False, name=None)
            ],
            "shape": [int(df.shape[0]), int(df.shape[1])],
        }
