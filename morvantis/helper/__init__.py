"""Helpers shared by the views.

The view base classes (``Transformation``, ``TabViewable``, ``Viewable``,
``Loader``, ``TabSection``) live in the compiled ``morvantis.helper.panel_kinds``
and are offered here too. They are loaded on first access only: panel_kinds
itself imports this package's modules when it loads.
"""

import importlib

from morvantis.helper.background import execute_asynchronously
from morvantis.helper.error import MorvantisError
from morvantis.helper.utils import (
    DEBUG_CODE,
    DF_NEW,
    DF_OLD,
    VSpace,
    exec_code,
    get_dataframe_variable_names,
    guess_dataframe_name,
    list_to_string,
    log_action,
    log_error,
    log_function,
    log_jupyter_action,
    log_view,
    notification,
    replace_code_placeholder,
    return_styled_df_as_widget,
    safe_cast,
    string_to_code,
)

_PANEL_KINDS_NAMES = ("Transformation", "TabViewable", "Viewable", "Loader", "TabSection")

__all__ = [
    "MorvantisError",
    "DEBUG_CODE",
    "DF_NEW",
    "DF_OLD",
    "VSpace",
    "exec_code",
    "execute_asynchronously",
    "get_dataframe_variable_names",
    "guess_dataframe_name",
    "list_to_string",
    "log_action",
    "log_error",
    "log_function",
    "log_jupyter_action",
    "log_view",
    "notification",
    "replace_code_placeholder",
    "return_styled_df_as_widget",
    "safe_cast",
    "string_to_code",
]
# The view base classes are left out of __all__: a star import must not load
# the compiled module.


def __getattr__(name):
    if name in _PANEL_KINDS_NAMES:
        panel_kinds = importlib.import_module("morvantis.helper.panel_kinds")
        value = getattr(panel_kinds, name)
        globals()[name] = value  # later look-ups skip this function
        return value
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
