"""The header and the rows of the glimpse table: one row per column with its
name, datatype, distinct values and missing values."""

import html

import ipywidgets as widgets

_CELL_CLASSES = ("name", "dtype", "uniques", "missings")


def _cells(texts, classes=_CELL_CLASSES):
    cells = []
    for css, text in zip(classes, texts):
        cell = widgets.HTML(text)
        cell.add_class(f"morvantis-glimpse-{css}")
        cells.append(cell)
    return cells


class GlimpseHeader(widgets.HBox):
    """The header row of the glimpse table."""

    def __init__(self, **kwargs):
        super().__init__(_cells(["<b>Column</b>", "<b>Type</b>", "<b>Unique values</b>", "<b>Missing values</b>"]), **kwargs)
        self.add_class("morvantis-glimpse-header")


def _measure(count, percent):
    return f"{count:,} ({percent:.1f}%)"


class GlimpseRow(widgets.HBox):
    """One row of the glimpse table; a click calls the handler given to ``on_click``.

    While ``loading`` is true the counts were taken on a sample of ``sample_size``
    rows and are marked as such.
    """

    def __init__(self, name, dtype, unique_count, unique_percent, missings_count, missings_percent,
                 sample_size=10000, loading=False, **kwargs):
        super().__init__(**kwargs)
        self.add_class("morvantis-glimpse-row")
        self.sample_size = sample_size
        self._name, self._dtype = str(name), str(dtype)
        self._loading = bool(loading)
        self._values = (unique_count, unique_percent, missings_count, missings_percent)
        self._button = widgets.Button(description=self._name, tooltip=f"Show the column {self._name}")
        self._button.add_class("morvantis-glimpse-row-button")
        self._click_handlers = widgets.CallbackDispatcher()
        self._button.on_click(lambda _button: self._click_handlers(self))
        # The button shows the name; the cells the other texts. A redraw
        # shows new texts in the same cells.
        self._cells = _cells(self._texts(), classes=_CELL_CLASSES[1:])
        self.children = [self._button, *self._cells]

    def _texts(self):
        unique_count, unique_percent, missings_count, missings_percent = self._values
        note = f" <i>(of a sample of {self.sample_size:,} rows)</i>" if self._loading else ""
        return [
            html.escape(self._dtype),
            _measure(unique_count, unique_percent) + note,
            _measure(missings_count, missings_percent) + note,
        ]

    def _draw(self):
        for cell, text in zip(self._cells, self._texts()):
            cell.value = text

    def on_click(self, handler):
        """Call ``handler`` with the row at every click."""
        self._click_handlers.register_callback(handler)

    def click(self):
        """Act as if the user clicked the row."""
        self._click_handlers(self)

    def set_unique_and_missings(self, unique_count, unique_percent, missings_count, missings_percent):
        """Show new counts."""
        self._values = (unique_count, unique_percent, missings_count, missings_percent)
        self._draw()

    @property
    def loading(self):
        return self._loading

    @loading.setter
    def loading(self, value):
        self._loading = bool(value)
        self._draw()
