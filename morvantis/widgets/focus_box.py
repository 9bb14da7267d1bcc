"""The box that holds a view's form."""

import ipywidgets as widgets


class FocusBox(widgets.VBox):
    """A vertical box around a form (the content of a transformation or loader).

    Built with the list of its children as the one positional argument.
    """

    def __init__(self, children=(), **kwargs):
        super().__init__(children=list(children), **kwargs)
        self.add_class("morvantis-focus-box")
