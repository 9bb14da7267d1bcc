"""List and dictionary inputs: a growing list of item inputs, and a growing
list of key/value entries.

``value`` is always a plain list (or dict) of the values that pass the given
predicates, in the order of the items (entries), so its text form is a literal
of generated code. Each offers ``test_*`` operations that act like the user.
"""

import ipywidgets as widgets

from morvantis.widgets import Button, CloseButton
from morvantis.widgets._ownership import replace_children

OVERFLOW_VISIBLE = "morvantis-overflow-visible"


def _accept_all(_value):
    return True


class ListInput(widgets.VBox):
    """A list of inputs of one widget class, with buttons to add and remove items.

    ``header``: a widget shown above the items. ``item_class``: the widget class
    of one item, built with the keywords ``item_kwargs`` (one mapping shared by
    all items). ``item_is_valid``: a function of an item's value; ``value``
    holds the values of the items that pass it. ``focus_after_init``: the
    first item takes the keyboard focus when shown. ``add_button_text``: the
    label of the add button. The input starts with one item.
    """

    def __init__(
        self,
        header=None,
        item_class=None,
        item_kwargs=None,
        item_is_valid=None,
        focus_after_init=False,
        add_button_text="add",
        **kwargs,
    ):
        super().__init__(**kwargs)
        if item_class is None:
            raise TypeError("ListInput needs an item_class")
        self.header = header
        self.item_class = item_class
        self.item_kwargs = dict(item_kwargs or {})
        self.item_is_valid = item_is_valid or _accept_all
        self.items = []
        self._rows = []
        self.items_box = widgets.VBox()
        self.items_box.add_class(OVERFLOW_VISIBLE)
        self.add_button = Button(description=add_button_text, icon="plus", on_click=lambda _button: self.add_item())
        self.add_class("morvantis-list-input")
        self.add_class(OVERFLOW_VISIBLE)
        self.add_item(focus_after_init=focus_after_init)
        self.children = [part for part in (header, self.items_box, self.add_button) if part is not None]

    def add_item(self, focus_after_init=True):
        """Add a new item at the end and return it."""
        kwargs = dict(self.item_kwargs)
        if focus_after_init:
            kwargs["focus_after_init"] = True
        item = self.item_class(**kwargs)
        remove = CloseButton(on_click=lambda _button: self.remove_item(item))
        row = widgets.HBox([item, remove])
        row.add_class(OVERFLOW_VISIBLE)
        self.items.append(item)
        self._rows.append(row)
        self.items_box.children = list(self._rows)
        return item

    def remove_item(self, item):
        """Remove ``item`` and its row."""
        index = next((i for i, candidate in enumerate(self.items) if candidate is item), None)
        if index is None:
            return
        del self.items[index]
        del self._rows[index]
        # The removed row is never shown again: it closes with its item.
        replace_children(self.items_box, self._rows)

    @property
    def value(self):
        return [item.value for item in self.items if self.item_is_valid(item.value)]

    def test_add(self):
        """Act as if the user clicked the add button; returns the new item."""
        self.add_button.test_click()
        return self.items[-1]

    def test_remove(self, index):
        """Act as if the user clicked the remove button of item ``index``."""
        self._rows[index].children[1].test_click()


class SideBySideDictItem(widgets.HBox):
    """An entry of a ``DictInput``: key and value side by side, then the remove button."""

    def __init__(self, key_widget, value_widget, remove_button, **kwargs):
        super().__init__([key_widget, value_widget, remove_button], **kwargs)
        self.key_widget = key_widget
        self.value_widget = value_widget
        self.remove_button = remove_button
        self.add_class(OVERFLOW_VISIBLE)


class IndentationDictItem(widgets.VBox):
    """An entry of a ``DictInput``: the key with the remove button, the value
    indented below it."""

    def __init__(self, key_widget, value_widget, remove_button, **kwargs):
        key_row = widgets.HBox([key_widget, remove_button])
        value_row = widgets.HBox([value_widget], layout=widgets.Layout(margin="0 0 0 40px"))
        for row in (key_row, value_row):
            row.add_class(OVERFLOW_VISIBLE)
        super().__init__([key_row, value_row], **kwargs)
        self.key_widget = key_widget
        self.value_widget = value_widget
        self.remove_button = remove_button
        self.add_class(OVERFLOW_VISIBLE)


class DictInput(widgets.VBox):
    """Entries of a key input and a value input, with buttons to add and remove entries.

    ``item_class``: the layout of an entry (``SideBySideDictItem`` or
    ``IndentationDictItem``). ``key_class``/``value_class`` are built with
    ``key_kwargs``/``value_kwargs`` (mappings shared by all entries).
    ``value`` maps the key of every entry whose key passes ``key_is_valid``
    and whose value passes ``value_is_valid`` to its value, in entry order;
    of two entries with the same key the later value wins. The input starts
    with one entry.
    """

    def __init__(
        self,
        header=None,
        item_class=SideBySideDictItem,
        add_button_text="add",
        focus_after_init=False,
        key_class=None,
        key_kwargs=None,
        key_is_valid=None,
        value_class=None,
        value_kwargs=None,
        value_is_valid=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        if key_class is None or value_class is None:
            raise TypeError("DictInput needs a key_class and a value_class")
        self.header = header
        self.item_class = item_class
        self.key_class = key_class
        self.key_kwargs = dict(key_kwargs or {})
        self.key_is_valid = key_is_valid or _accept_all
        self.value_class = value_class
        self.value_kwargs = dict(value_kwargs or {})
        self.value_is_valid = value_is_valid or _accept_all
        self.entries = []
        self.entries_box = widgets.VBox()
        self.entries_box.add_class(OVERFLOW_VISIBLE)
        self.add_button = Button(description=add_button_text, icon="plus", on_click=lambda _button: self.add_entry())
        self.add_class("morvantis-dict-input")
        self.add_class(OVERFLOW_VISIBLE)
        self.add_entry(focus_after_init=focus_after_init)
        self.children = [part for part in (header, self.entries_box, self.add_button) if part is not None]

    def add_entry(self, focus_after_init=True):
        """Add a new entry at the end and return it."""
        key_kwargs = dict(self.key_kwargs)
        if focus_after_init:
            key_kwargs["focus_after_init"] = True
        key_widget = self.key_class(**key_kwargs)
        value_widget = self.value_class(**self.value_kwargs)
        entry = None
        remove = CloseButton(on_click=lambda _button: self.remove_entry(entry))
        entry = self.item_class(key_widget, value_widget, remove)
        self.entries.append(entry)
        self.entries_box.children = list(self.entries)
        return entry

    def remove_entry(self, entry):
        """Remove ``entry``."""
        self.entries = [candidate for candidate in self.entries if candidate is not entry]
        # The removed entry is never shown again: it closes with its inputs.
        replace_children(self.entries_box, self.entries)

    @property
    def value(self):
        result = {}
        for entry in self.entries:
            key, value = entry.key_widget.value, entry.value_widget.value
            if self.key_is_valid(key) and self.value_is_valid(value):
                result[key] = value
        return result

    def test_add(self):
        """Act as if the user clicked the add button; returns the new entry."""
        self.add_button.test_click()
        return self.entries[-1]

    def test_remove(self, index):
        """Act as if the user clicked the remove button of entry ``index``."""
        self.entries[index].remove_button.test_click()
