"""``DisplayOutput``: a view that shows one value as rich output (as a
notebook cell would show it) under a message, with a control that closes it.
"""

import ipywidgets as widgets
from IPython.core.formatters import DisplayFormatter
from IPython.core.interactiveshell import InteractiveShell

from morvantis.helper.panel_kinds import Viewable
from morvantis.widgets import Button


class DisplayOutput(Viewable):
    """Shows ``value`` as rich output below the ``message`` widget.

    Made as ``DisplayOutput(value, message, frame_keeper=...)``; the keywords
    are those of every view. The close control empties the outlet.
    """

    def __init__(self, value, message, **kwargs):
        super().__init__(**kwargs)
        self.value = value
        self.message = message

    def render(self):
        output = widgets.Output()
        output.add_class("morvantis-display-output")
        # Sets a trait only, so it works off the kernel's main thread too.
        append_display_data(output, self.value)
        close_button = Button(description="Close", on_click=self._close_clicked)
        close_button.add_class("morvantis-display-output-close")
        self.set_content(self.message, output, close_button)

    def _close_clicked(self, _button):
        close_outlet(self.outlet)


def append_display_data(output, value):
    """Add ``value`` to the ``Output`` widget ``output`` as rich output, as
    ``output.append_display_data(value)`` does in IPython. Outside IPython it
    formats the value without IPython's shell, which ipywidgets would create
    for that: the shell makes itself the ``__main__`` module (a script's own
    functions no longer pickle by name) and starts its history."""
    if InteractiveShell.initialized():
        output.append_display_data(value)
        return
    data, metadata = DisplayFormatter().format(value)
    output.outputs += ({"output_type": "display_data", "data": data, "metadata": metadata},)


def close_outlet(outlet):
    """Remove every view from ``outlet`` and hide it."""
    close_views = getattr(outlet, "close_views", None)
    if close_views is not None:
        close_views()
        return
    while outlet.displayed_views():
        outlet.pop_view()
    outlet.hide()
