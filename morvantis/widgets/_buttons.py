"""Buttons: push button, close button and copy-to-clipboard button."""

import json
import sys

import ipywidgets as widgets

from morvantis.widgets._common import setup_widget
from morvantis.widgets._ownership import handler_of

BUTTON_STYLES = ("primary", "secondary")


class Button(widgets.Button):
    """A push button.

    ``description``: the label (also the first positional argument).
    ``style``: "primary", "secondary" or None. ``on_click``: called with the
    button at every click.
    """

    def __init__(
        self,
        description="",
        style=None,
        css_classes=None,
        on_click=None,
        icon="",
        width=None,
        **kwargs,
    ):
        if style is not None and style not in BUTTON_STYLES:
            raise ValueError(f"Unknown button style {style!r}; use one of {BUTTON_STYLES}")
        super().__init__(
            description=description,
            icon=icon,
            button_style="primary" if style == "primary" else "",
            **kwargs,
        )
        setup_widget(self, "morvantis-button", width, css_classes)
        if style is not None:
            self.add_class(f"morvantis-button-{style}")
        if on_click is not None:
            self.on_click(on_click)

    def on_click(self, callback, remove=False):
        """Register ``callback`` (called with the button) for a click."""
        super().on_click(handler_of(self, callback), remove=remove)

    def test_click(self):
        """Act as if the user clicked the button."""
        self._handle_button_msg(self, {"event": "click"}, [])


class CloseButton(Button):
    """A small button with a cross; ``on_click`` is called with the button."""

    def __init__(self, on_click=None, css_classes=None, **kwargs):
        kwargs.setdefault("tooltip", "Close")
        super().__init__(icon="times", on_click=on_click, css_classes=css_classes, **kwargs)
        self.add_class("morvantis-close-button")


def _running_in_kernel():
    ipython = sys.modules.get("IPython")
    shell = ipython.get_ipython() if ipython is not None else None
    return shell is not None and getattr(shell, "kernel", None) is not None


class CopyButton(widgets.HBox):
    """A button that puts ``copy_string`` on the user's clipboard when clicked
    and then calls ``on_click`` with the copy button. ``copy_string`` may be
    changed at any time."""

    def __init__(self, copy_string="", style=None, on_click=None, description="Copy code", css_classes=None, **kwargs):
        super().__init__(**kwargs)
        self.copy_string = copy_string
        self._click_callbacks = widgets.CallbackDispatcher()
        self.button = Button(description=description, icon="copy", style=style)
        self.button.on_click(lambda _button: self._handle_click())
        # Invisible output area in which the browser runs the copy script.
        self._script_output = widgets.Output(layout=widgets.Layout(display="none"))
        self.children = [self.button, self._script_output]
        setup_widget(self, "morvantis-copy-button", None, css_classes)
        if on_click is not None:
            self.on_click(on_click)

    def on_click(self, callback, remove=False):
        self._click_callbacks.register_callback(callback, remove=remove)

    def _handle_click(self):
        self._copy_to_clipboard()
        self._click_callbacks(self)

    def _copy_to_clipboard(self):
        if not _running_in_kernel():
            return
        from IPython.display import Javascript, display

        # json.dumps writes a safe JavaScript string literal (ASCII only).
        script = f"navigator.clipboard.writeText({json.dumps(str(self.copy_string))});"
        with self._script_output:
            self._script_output.clear_output()
            display(Javascript(script))

    def test_click(self):
        """Act as if the user clicked the button."""
        self.button.test_click()
