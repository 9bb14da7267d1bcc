"""morvantis: a graphical interface for pandas DataFrames inside Jupyter.

Importing the package stays cheap: the widgets, pandas and the compiled core
are loaded only by the modules that need them.
"""

__version__ = "0.1.0"

# Version of the front-end widget module "morvantis" (the JupyterLab extension)
# that the package's own widget models are registered against.
__widgets_version__ = "0.1.0"


# --- Names loaded on first access --------------------------------------------
# The sample tables' paths, their loader and the analysis functions are offered
# here, as `mvx.titanic_csv` or `mvx.glimpse` for example, but their modules (and
# pandas) load only when a name is read.
_LAZY_NAMES = {
    "titanic_csv": "morvantis.datasets.toy_tables",
    "sales_csv": "morvantis.datasets.toy_tables",
    "SampleFrame": "morvantis.loaders.sample_frame",
    "plot": "morvantis.viz",
    "bivariate_plot": "morvantis.viz",
    "predictors": "morvantis.viz",
    "patterns": "morvantis.viz",
    "correlations": "morvantis.viz",
    "overview": "morvantis.viz",
    "glimpse": "morvantis.viz",
    "columns": "morvantis.viz",
    "preview": "morvantis.viz",
    "column_summary": "morvantis.viz",
    "missing_values": "morvantis.viz",
    "over_time": "morvantis.viz",
}


def __getattr__(name):
    module_name = _LAZY_NAMES.get(name)
    if module_name is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    import importlib

    value = getattr(importlib.import_module(module_name), name)
    globals()[name] = value  # later reads find it directly
    return value


def __dir__():
    return sorted(set(globals()) | set(_LAZY_NAMES))


# --- Notebook display hook -------------------------------------------------
# Imported inside a running IPython kernel, the package installs the DataFrame
# display hook (morvantis.setup.notebook_render_hook), so that a displayed
# DataFrame shows the toggle row to the interactive interface. Anywhere else
# (plain Python, a terminal IPython, tests) importing the package patches
# nothing and loads neither IPython nor the hook module.
def _maybe_install_notebook_render_hook():
    import sys

    ipython = sys.modules.get("IPython")  # a kernel has imported it already
    get_ipython = getattr(ipython, "get_ipython", None)
    shell = get_ipython() if get_ipython is not None else None
    if shell is None or getattr(shell, "kernel", None) is None:
        return
    from morvantis.setup.notebook_render_hook import extend_pandas_notebook_render_hook

    extend_pandas_notebook_render_hook()


_maybe_install_notebook_render_hook()
del _maybe_install_notebook_render_hook
# ---------------------------------------------------------------------------
