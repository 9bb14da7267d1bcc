"""Code inputs that complete names: ``MvxAutocompleteTextV0`` (several lines of
Python, Ctrl+Enter submits) and ``MvxAutocompleteTextV1`` (a one-line formula,
Enter submits).

Only names go to the browser: the column names as text and, for the code
input, the names of the namespace, never the objects they stand for.
"""

import ipywidgets
from traitlets import Bool, List, Unicode

from morvantis.widgets._common import BrowserWidget, setup_widget


class _AutocompleteText(BrowserWidget):
    """The shared part of both inputs: the text, its completions and submit."""

    _model_name = Unicode("MvxAutocompleteTextModel").tag(sync=True)
    _view_name = Unicode("MvxAutocompleteTextView").tag(sync=True)

    value = Unicode("").tag(sync=True)
    placeholder = Unicode("").tag(sync=True)
    # Several lines, submitted with Ctrl+Enter; otherwise one line, submitted with Enter.
    multiline = Bool(False).tag(sync=True)
    column_names = List(Unicode()).tag(sync=True)
    symbol_names = List(Unicode()).tag(sync=True)

    def __init__(self, column_names=(), placeholder="", focus_after_init=False, css_classes=None, **kwargs):
        # A copy: the caller may reorder its own list later.
        super().__init__(column_names=[str(name) for name in column_names], placeholder=placeholder, **kwargs)
        self._submission_callbacks = ipywidgets.CallbackDispatcher()
        self.on_msg(self._handle_frontend_msg)
        setup_widget(self, "morvantis-autocomplete-text", None, css_classes, focus_after_init)

    def on_submit(self, callback, remove=False):
        """Register ``callback`` (called with the input) for the submit key."""
        self._submission_callbacks.register_callback(callback, remove=remove)

    def _handle_frontend_msg(self, _widget, content, _buffers):
        if content.get("event") == "submit":
            # The text the user submitted comes with the submit: the update of
            # the value may still be on its way behind it.
            value = content.get("value")
            if isinstance(value, str):
                self.set_state({"value": value})
            self._submission_callbacks(self)

    def test_type(self, text):
        """Act as if the user typed ``text`` into the input."""
        self.set_state({"value": text})

    def test_submit(self):
        """Act as if the user pressed the submit key."""
        self._handle_frontend_msg(self, {"event": "submit", "value": self.value}, [])


class MvxAutocompleteTextV0(_AutocompleteText):
    """A multi-line code input; Ctrl+Enter submits.

    It completes column names and, with ``show_symbol_completions``, the names
    of ``symbols`` (a namespace dictionary).
    """

    def __init__(
        self,
        placeholder="",
        show_symbol_completions=False,
        symbols=None,
        column_names=(),
        focus_after_init=False,
        **kwargs,
    ):
        names = []
        if show_symbol_completions and symbols:
            names = sorted(name for name in symbols if isinstance(name, str) and not name.startswith("_"))
        super().__init__(
            column_names=column_names,
            placeholder=placeholder,
            focus_after_init=focus_after_init,
            multiline=True,
            symbol_names=names,
            **kwargs,
        )


class MvxAutocompleteTextV1(_AutocompleteText):
    """A one-line formula input that completes column names; Enter submits."""

    def __init__(self, column_names=(), placeholder="", focus_after_init=False, **kwargs):
        super().__init__(
            column_names=column_names,
            placeholder=placeholder,
            focus_after_init=focus_after_init,
            multiline=False,
            **kwargs,
        )
