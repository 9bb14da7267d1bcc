"""The package's widgets: inputs, buttons and tab headers built on ipywidgets.

CSS classes carry the prefix "morvantis-"; widths are names ("xxs" ... "xxxl").
``KernelThreadRelay`` comes from the compiled
``morvantis.widgets.kernel_thread_relay`` and is loaded on first access.
"""

import importlib

from morvantis.widgets._autocomplete import MvxAutocompleteTextV0, MvxAutocompleteTextV1
from morvantis.widgets._buttons import Button, CloseButton, CopyButton
from morvantis.widgets._common import WIDTHS_PX
from morvantis.widgets._inputs import Multiselect, Singleselect, Text
from morvantis.widgets._tabs import BrowserCheck, Tab
from morvantis.widgets.block_manager import Block
from morvantis.widgets.focus_box import FocusBox
from morvantis.widgets.glimpse import GlimpseHeader, GlimpseRow

__all__ = [
    "Block",
    "BrowserCheck",
    "Button",
    "CloseButton",
    "CopyButton",
    "FocusBox",
    "GlimpseHeader",
    "GlimpseRow",
    "Multiselect",
    "MvxAutocompleteTextV0",
    "MvxAutocompleteTextV1",
    "Singleselect",
    "Tab",
    "Text",
    "WIDTHS_PX",
]


def __getattr__(name):
    if name == "KernelThreadRelay":
        relay_module = importlib.import_module("morvantis.widgets.kernel_thread_relay")
        value = relay_module.KernelThreadRelay
        globals()[name] = value
        return value
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
