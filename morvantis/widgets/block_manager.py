"""The base of blocks: parts of a bigger view that render their own content."""

import ipywidgets as widgets


class Block(widgets.VBox):
    """A box whose content a subclass builds in ``render`` and shows with
    ``set_content``. Arguments meant for subclasses are accepted and ignored."""

    def __init__(self, *args, **kwargs):
        super().__init__()
        self.add_class("morvantis-block")
        self.tags = []

    def add_tag(self, tag):
        """Store a tag (a text) on the block."""
        self.tags.append(tag)

    def set_content(self, widget):
        """Make ``widget`` the block's whole content, replacing the previous one."""
        self.children = [widget]

    def render(self):
        raise NotImplementedError
