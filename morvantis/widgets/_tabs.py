"""The header widget of one tab and the front-end check of a tab section."""

import ipywidgets as widgets

from morvantis.widgets._buttons import CloseButton


class Tab(widgets.HBox):
    """The header of one tab: its title, and a close control when ``closable``.

    ``on_click`` and ``on_close`` register callbacks that are called with the
    tab when the user clicks the title or the close control.
    """

    def __init__(self, title="", closable=True, **kwargs):
        super().__init__(**kwargs)
        self.add_class("morvantis-tab")
        self.closable = bool(closable)
        self._click_callbacks = widgets.CallbackDispatcher()
        self._close_callbacks = widgets.CallbackDispatcher()
        self.title_button = widgets.Button(description=title, layout=widgets.Layout(width="auto"))
        self.title_button.add_class("morvantis-tab-title")
        self.title_button.on_click(lambda _button: self._click_callbacks(self))
        children = [self.title_button]
        if self.closable:
            self.close_button = CloseButton(on_click=lambda _button: self._close_callbacks(self))
            children.append(self.close_button)
        self.children = children

    @property
    def title(self):
        return self.title_button.description

    def set_title(self, title):
        self.title_button.description = str(title)
        self.title_button.tooltip = str(title)

    def on_click(self, callback, remove=False):
        self._click_callbacks.register_callback(callback, remove=remove)

    def on_close(self, callback, remove=False):
        self._close_callbacks.register_callback(callback, remove=remove)

    def test_click(self):
        """Act as if the user clicked the tab's title."""
        self.title_button._handle_button_msg(self.title_button, {"event": "click"}, [])

    def test_close(self):
        """Act as if the user clicked the tab's close control."""
        if not self.closable:
            raise ValueError("This tab cannot be closed")
        self.close_button.test_click()


BROWSER_CHECK_MESSAGE = (
    "<b>The morvantis extension is not active in this browser tab.</b> "
    "Parts of the interface will not look or work as intended. Please make sure "
    "that the morvantis JupyterLab extension is installed, then reload the page."
)


class BrowserCheck(widgets.HTML):
    """A warning that shows only while the front-end extension is missing.

    The extension's stylesheet hides every element with the CSS class
    "morvantis-browser-check"; without the extension the warning stays visible.
    """

    def __init__(self, section=None, **kwargs):
        super().__init__(value=BROWSER_CHECK_MESSAGE, **kwargs)
        self.add_class("morvantis-browser-check")
