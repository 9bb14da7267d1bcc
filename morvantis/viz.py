"""The analysis views as tabs of a DataFrame's interface, and the package's
analysis functions (``mvx.overview``, ``mvx.glimpse``, ``mvx.columns``,
``mvx.preview``, ``mvx.plot`` and the comparison and score views).

Called from a cell without ``parent_tabs``, an analysis function shows the
interface of a new ``FrameKeeper`` of the DataFrame (named after its variable):
the main tab and a tab with the view, so that the columns the view lists open
in tabs beside it. The view gets the manager's current DataFrame, so its
column labels are the ones the opened tabs use.
"""

import importlib

from morvantis.helper import TabViewable, TabSection
from morvantis.trevik.base import remember_caller_labels
from morvantis.widgets._ownership import making_for


def analysis_view(name):
    """The view ``name`` of the analysis module, looked up when it is called."""
    return getattr(importlib.import_module("morvantis.trevik.__modules__"), name)


class AnalysisView(TabViewable):
    """One view of the analysis module in a tab, on the current DataFrame."""

    def __init__(self, view_name, title, view_args=(), view_kwargs=None, **kwargs):
        super().__init__(**kwargs)
        self.view_name = view_name
        self.title = title
        self.view_args = tuple(view_args)
        self.view_kwargs = dict(view_kwargs or {})

    def render(self):
        self.set_title(self.title)
        view = analysis_view(self.view_name)
        df = self.frame_keeper.get_current_df()
        self.set_content(
            view(df, *self.view_args, frame_keeper=self.frame_keeper, parent_tabs=self.parent_tabs, **self.view_kwargs)
        )

    def _ipython_display_(self, *args, **kwargs):
        from IPython.display import display

        from morvantis.wrangler import Wrangler

        with making_for(None):  # an interface is its own, whoever's code asks for it
            section = TabSection(self.frame_keeper)
            section.add_tab(Wrangler(frame_keeper=self.frame_keeper, parent_tabs=section), closable=False)
            self.parent_tabs = section
            section.add_tab(self)
        display(section)


class Overview(AnalysisView):
    """The dataset overview of the current DataFrame."""

    def __init__(self, **kwargs):
        super().__init__("overview", "Overview", **kwargs)


class ColumnSummary(AnalysisView):
    """The summary of one column of the current DataFrame."""

    def __init__(self, column=None, **kwargs):
        super().__init__("column_summary", str(column), view_args=(column,), **kwargs)
        self.column = column


class RelateColumns(AnalysisView):
    """How the columns ``x`` and ``y`` of the current DataFrame relate."""

    def __init__(self, x=None, y=None, **kwargs):
        super().__init__("plot", f"{x} and {y}", view_args=(x, y), **kwargs)
        self.x, self.y = x, y


def _relabelled(value, relabelled):
    try:
        return relabelled.get(value, value)
    except TypeError:  # not hashable: no column label
        return value


def _analysis_function(view_name, title, doc):
    def call(df, *args, **kwargs):
        if kwargs.get("parent_tabs") is not None:
            return analysis_view(view_name)(df, *args, **kwargs)
        from morvantis.setup.user_symbols import get_user_symbols

        frame_keeper = kwargs.pop("frame_keeper", None)
        kwargs.pop("parent_tabs", None)
        if frame_keeper is not None:
            return AnalysisView(view_name, title, args, kwargs, frame_keeper=frame_keeper)
        view = AnalysisView(view_name, title, args, kwargs, df=df, symbols=get_user_symbols())
        # The new manager may have relabelled the columns (to texts, for one):
        # the columns the caller names are looked up under their new labels.
        relabelled = remember_caller_labels(view.frame_keeper, df.columns)
        if relabelled:
            view.view_args = tuple(_relabelled(value, relabelled) for value in view.view_args)
            view.view_kwargs = {key: _relabelled(value, relabelled) for key, value in view.view_kwargs.items()}
        return view

    call.__name__ = call.__qualname__ = view_name
    call.__doc__ = doc
    return call


overview = _analysis_function("overview", "Overview", "Show the overview of ``df``: glimpse, patterns, correlations.")
plot = _analysis_function(
    "plot", "Plot", "Show the overview of ``df``, the summary of the column ``x``, or the comparison of ``x`` and ``y``."
)
bivariate_plot = _analysis_function(
    "bivariate_plot", "Bivariate plot", "Show two dropdowns of the columns of ``df`` and the comparison of their columns."
)
predictors = _analysis_function(
    "predictors", "Predictors", "Show the columns of ``df`` ranked by how well each alone predicts ``target``."
)
patterns = _analysis_function("patterns", "Patterns", "Show the predictive power score of every pair of columns of ``df``.")
correlations = _analysis_function(
    "correlations", "Correlations", "Show the Pearson correlations of the numeric columns of ``df`` as a heatmap."
)
glimpse = _analysis_function("glimpse", "Glimpse", "Show the shape of ``df`` and a table of its columns.")
columns = _analysis_function("columns", "Columns", "Show one button per column of ``df``; a click opens its summary.")
preview = _analysis_function("preview", "Preview", "Show ``df`` in a grid.")
missing_values = _analysis_function(
    "missing_values", "Missing values", "Show how many values of the column ``series_name`` of ``df`` are missing, and where."
)
over_time = _analysis_function("over_time", "Over time", "Show the column ``x`` of ``df`` against each datetime column.")
_column_summary_of_frame = _analysis_function(
    "column_summary", "Column summary", "Show the summary of the column ``column`` of ``df``."
)


def column_summary(df, *args, **kwargs):
    """Show the summary of a column: ``column_summary(df, "col")`` or ``column_summary(series)``."""
    import pandas as pd

    if isinstance(df, pd.Series):
        df = df.to_frame()
        args = (df.columns[0], *args)
    return _column_summary_of_frame(df, *args, **kwargs)
