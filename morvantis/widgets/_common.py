"""Settings shared by the package's widgets: width names, CSS classes and the
base of the widgets that the package's browser half draws."""

import ipywidgets
from traitlets import Unicode

from morvantis import __widgets_version__

WIDTHS_PX = {
    "xxs": 50,
    "xs": 100,
    "sm": 150,
    "md": 200,
    "lg": 300,
    "xl": 400,
    "xxl": 600,
    "xxxl": 800,
}

# The front end gives the keyboard focus to the input inside an element with
# this class once the element is shown.
FOCUS_AFTER_INIT_CLASS = "morvantis-focus-after-init"


def width_to_css(width):
    """Return the CSS width for a width name ("xxs" ... "xxxl")."""
    if width not in WIDTHS_PX:
        raise ValueError(f"Unknown width {width!r}; use one of {tuple(WIDTHS_PX)}")
    return f"{WIDTHS_PX[width]}px"


def setup_widget(widget, base_class, width=None, css_classes=None, focus_after_init=False):
    """Apply the common keywords of the package's widgets to ``widget``."""
    widget.add_class(base_class)
    for css_class in css_classes or ():
        widget.add_class(css_class)
    if width is not None:
        widget.layout.width = width_to_css(width)
    widget.focus_after_init = bool(focus_after_init)
    if focus_after_init:
        widget.add_class(FOCUS_AFTER_INIT_CLASS)


class BrowserWidget(ipywidgets.DOMWidget):
    """A widget that the browser half of the package ("morvantis") draws.
    A subclass names its model and view (``_model_name``, ``_view_name``)."""

    _model_module = Unicode("morvantis").tag(sync=True)
    _view_module = Unicode("morvantis").tag(sync=True)
    _model_module_version = Unicode(__widgets_version__).tag(sync=True)
    _view_module_version = Unicode(__widgets_version__).tag(sync=True)
