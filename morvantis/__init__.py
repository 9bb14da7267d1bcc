"""morvantis: a graphical interface for pandas DataFrames inside Jupyter.

Importing the package stays cheap: the widgets, pandas and the compiled core
are loaded only by the modules that need them.
"""

__version__ = "0.1.0"

# Version of the front-end widget module "morvantis" (the JupyterLab extension)
# that the package's own widget models are registered against.
__widgets_version__ = "0.1.0"


# --- Notebook display hook -------------------------------------------------
# Later work installs the DataFrame display hook here when the package is
# imported inside an IPython kernel (see morvantis.setup.notebook_render_hook).
# Nothing is installed yet: importing the package patches nothing.
# ---------------------------------------------------------------------------
