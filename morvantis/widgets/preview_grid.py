"""The read-only data grid of the analysis views' previews.

The analysis module binds this module under the name ``ipyslickgrid`` and
calls ``show_grid`` as it would that grid package's: that package cannot be
installed beside ipywidgets 8, so this module offers the calls the views make,
on the grid of ipydatagrid.

``show_grid`` builds a grid that fetches only the rows the user scrolls to, so
a frame of a million rows shows at once. Of the grid options the views pass,
"maxVisibleRows" sets the grid's height in rows (and so meets
"minVisibleRows"). The others are kept in ``grid_options`` as given and change
nothing: the grid never edits whatever "editable" says (the views show data,
they do not change it), columns keep their own widths, which is what
"forceFitColumns" false asks, and this grid has no column reordering for
"enableColumnReorder" to switch. ``show_toolbar`` is accepted likewise: the
grid has no toolbar.
"""

import ipywidgets as widgets
import pandas as pd
from pandas.api import types

from morvantis.helper.background import stopping_point

ROW_HEIGHT_PX = 20
HEADER_HEIGHT_PX = 24
# The values turned into text at a time (see _column_for_grid).
_TEXT_CHUNK = 100_000


def _unique_texts(labels):
    """The labels as texts, a repeated one numbered: "a", "a (2)", "a (3)"."""
    seen = {}
    texts = []
    taken = set()
    for label in labels:
        text = " / ".join(str(part) for part in label) if isinstance(label, tuple) else str(label)
        candidate = text
        while candidate in taken:
            seen[text] = seen.get(text, 1) + 1
            candidate = f"{text} ({seen[text]})"
        taken.add(candidate)
        texts.append(candidate)
    return texts


def _column_for_grid(series):
    """A column the grid can draw: numbers and truth values stay, anything
    else (datetimes, categories, objects) becomes text, a missing value empty."""
    if types.is_bool_dtype(series.dtype) or (
        types.is_numeric_dtype(series.dtype) and not types.is_complex_dtype(series.dtype)
    ):
        return series
    texts = []
    for start in range(0, len(series), _TEXT_CHUNK):
        # A build in the background may stop between two chunks (the
        # interpreter ends): a long column takes seconds.
        stopping_point()
        chunk = series.iloc[start:start + _TEXT_CHUNK]
        texts.append(chunk.map(lambda value: "" if _is_missing(value) else str(value)).astype(object))
    return pd.concat(texts) if texts else series.astype(object)


def _is_missing(value):
    try:
        return bool(pd.isna(value))
    except (TypeError, ValueError):  # lists and other containers are values
        return False


def frame_for_grid(df):
    """A copy of ``df`` that the grid shows as it is: unique text labels, the
    index as text, datetimes and objects as text."""
    # Taken by position: df's row labels need not run from 0 to n-1, nor be
    # unique, so the columns are never aligned on them.
    shown = pd.DataFrame(
        {position: _column_for_grid(df.iloc[:, position]).reset_index(drop=True) for position in range(df.shape[1])},
        index=pd.RangeIndex(len(df.index)),
    )
    shown.columns = _unique_texts(df.columns)
    index_name = _unique_texts([df.index.name if df.index.name is not None else "row"])[0]
    while index_name in set(shown.columns):
        index_name = f"{index_name} (index)"
    shown.index = pd.Index([str(value) for value in df.index], name=index_name)
    return shown


class PreviewGrid(widgets.VBox):
    """A read-only grid of a DataFrame; ``grid`` is the grid widget itself."""

    def __init__(self, df, show_toolbar=False, grid_options=None, **kwargs):
        from ipydatagrid import StreamingDataGrid

        super().__init__(**kwargs)
        self.add_class("morvantis-preview-grid")
        self.df = df
        self.grid_options = dict(grid_options or {})
        visible_rows = self.grid_options.get("maxVisibleRows", min(len(df.index), 10) + 2)
        height = HEADER_HEIGHT_PX + ROW_HEIGHT_PX * visible_rows
        self.grid = StreamingDataGrid(
            frame_for_grid(df),
            editable=False,
            selection_mode="row",
            base_row_size=ROW_HEIGHT_PX,
            base_column_header_size=HEADER_HEIGHT_PX,
            layout=widgets.Layout(height=f"{height}px", min_height=f"{height}px", width="100%"),
        )
        self._selection_handlers = widgets.CallbackDispatcher()
        self.grid.observe(self._selections_changed, names="selections")
        self.children = [self.grid]

    def on(self, names, handler):
        """Call ``handler(event, grid)`` on the event "selection_changed"; the
        event's "new" holds the positions of the selected rows."""
        if names != "selection_changed":
            raise ValueError(f"Unknown grid event {names!r}; the grid offers 'selection_changed'")
        self._selection_handlers.register_callback(handler)

    def get_selected_rows(self):
        """The positions of the selected rows, in ascending order."""
        rows = set()
        for selection in self.grid.selections:
            rows.update(range(selection["r1"], selection["r2"] + 1))
        return sorted(rows)

    def get_changed_df(self):
        """The DataFrame the grid shows; the grid never changes it."""
        return self.df

    def _selections_changed(self, change):
        event = {"name": "selection_changed", "new": self.get_selected_rows(), "source": "gui"}
        self._selection_handlers(event, self)


def show_grid(df, show_toolbar=False, grid_options=None, **kwargs):
    """The read-only grid of ``df`` (see ``PreviewGrid``)."""
    return PreviewGrid(df, show_toolbar=show_toolbar, grid_options=grid_options, **kwargs)
