"""Input widgets: one-line text, single choice and multiple choice.

Each offers ``test_*`` operations that act like the user in the browser
(they go through the same path as a message from the front end).
"""

import html
from collections.abc import Mapping

import ipywidgets as widgets
from traitlets import List, Unicode, observe, validate

from morvantis import __widgets_version__
from morvantis.helper.error import MorvantisError
from morvantis.widgets._common import setup_widget
from morvantis.widgets._matching import strip_space, typed_choice
from morvantis.widgets._ownership import handler_of


class Text(widgets.Text):
    """A one-line text input.

    ``execute``: an object whose ``execute()`` runs when the user presses Enter
    (a transformation or a loader). ``on_submit``: called with the input on Enter.
    ``on_change``: called with the input whenever the text changes.
    """

    def __init__(
        self,
        value="",
        description="",
        placeholder="",
        width=None,
        focus_after_init=False,
        css_classes=None,
        execute=None,
        on_submit=None,
        on_change=None,
        **kwargs,
    ):
        super().__init__(
            value="" if value is None else value,
            description=description,
            placeholder=placeholder,
            **kwargs,
        )
        if description:
            self.style.description_width = "initial"
        setup_widget(self, "morvantis-text", width, css_classes, focus_after_init)
        if execute is not None:
            self.on_submit(lambda _widget: execute.execute())
        if on_submit is not None:
            self.on_submit(on_submit)
        if on_change is not None:
            self.observe(handler_of(self, lambda _change: on_change(self)), names="value")

    def on_submit(self, callback, remove=False):
        """Register ``callback`` (called with the input) for Enter."""
        self._submission_callbacks.register_callback(handler_of(self, callback), remove=remove)

    def test_type(self, text):
        """Act as if the user typed ``text`` into the input."""
        self.set_state({"value": text})

    def test_submit(self):
        """Act as if the user pressed Enter."""
        self._handle_string_msg(self, {"event": "submit"}, [])


def _option_label(record):
    """The label a choice widget shows for an option record."""
    label = str(record.get("label", record["value"]))
    if record.get("description"):
        label = f"{label} - {record['description']}"
    return label


def _records_as_pairs(options):
    """Options with records turned into (label, value) pairs; other options
    are left as they are (a mapping of labels to values too)."""
    if isinstance(options, Mapping) or isinstance(options, str):
        return options
    options = tuple(options)
    if not any(isinstance(option, Mapping) for option in options):
        return options
    pairs = []
    for option in options:
        if isinstance(option, Mapping):
            pairs.append((_option_label(option), option["value"]))
        elif isinstance(option, (list, tuple)) and len(option) == 2:
            pairs.append((str(option[0]), option[1]))
        else:
            pairs.append((str(option), option))
    return tuple(pairs)


class Singleselect(widgets.Dropdown):
    """A dropdown with one choice.

    ``options``: plain values (each its own label), (label, value) pairs, or
    mappings with the keys "label", "value" and optionally "description"
    (shown beside the label, as in ``Multiselect``). ``value`` is the chosen value, None while nothing is chosen. With
    ``set_soft_value`` the dropdown always holds one of its option values (while
    it has options): it starts with the first one, and assigning None keeps the
    current choice. ``on_change`` is called with the dropdown at every change of
    the choice, by the user or by code.
    """

    def __init__(
        self,
        options=(),
        value=None,
        placeholder="",
        focus_after_init=False,
        set_soft_value=False,
        width=None,
        on_change=None,
        css_classes=None,
        **kwargs,
    ):
        self.set_soft_value = bool(set_soft_value)
        self.placeholder = placeholder
        if value is not None:
            kwargs["value"] = value
        elif not self.set_soft_value:
            kwargs["index"] = None  # nothing preselected
        super().__init__(options=_records_as_pairs(options), **kwargs)
        setup_widget(self, "morvantis-singleselect", width, css_classes, focus_after_init)
        if on_change is not None:
            self.observe(handler_of(self, lambda _change: on_change(self)), names="value")

    def __setattr__(self, name, value):
        # With a soft value, None never replaces a choice (the trait would
        # accept None without asking any validator).
        if name == "value" and value is None and getattr(self, "set_soft_value", False) and self._options_values:
            current = self.value
            keep = current is not None and any(self.equals(current, v) for v in self._options_values)
            value = current if keep else self._options_values[0]
        if name == "index" and value is None and getattr(self, "set_soft_value", False) and self._options_values:
            value = self.index if self.index is not None else 0
        super().__setattr__(name, value)

    @validate("options")
    def _validate_options(self, proposal):
        proposal.value = _records_as_pairs(proposal.value)
        return super()._validate_options(proposal)

    @observe("options")
    def _propagate_options(self, change):
        if not self.set_soft_value and self._initializing_traits_ is not True:
            self._keep_offered_choice()
            return
        super()._propagate_options(change)
        if (
            self.set_soft_value
            and self.index is None
            and self._options_values
            and self._initializing_traits_ is not True
        ):
            self.index = 0

    def _keep_offered_choice(self):
        # New options keep a choice that they still offer, else nothing is
        # chosen (ipywidgets would choose the first option and report it as
        # a change).
        current = self.value
        options = self._options_full
        self.set_trait("_options_labels", tuple(option[0] for option in options))
        self._options_values = tuple(option[1] for option in options)
        index = None
        if current is not None:
            index = next((i for i, v in enumerate(self._options_values) if self.equals(v, current)), None)
        self.index = index

    def test_pick(self, value):
        """Act as if the user chose the option whose value is ``value``."""
        for index, option_value in enumerate(self._options_values):
            if self.equals(option_value, value):
                self.set_state({"index": index})
                return
        raise ValueError(f"{value!r} is not an option of this dropdown")


class _ChoiceTags(widgets.TagsInput):
    """The tag input of ``Multiselect``, drawn by the package's own view: it
    turns committed text into the first choice that matches it, and ``typed``
    follows the text in the input as the user types."""

    _view_name = Unicode("MvxTagsInputView").tag(sync=True)
    _view_module = Unicode("morvantis").tag(sync=True)
    _view_module_version = Unicode(__widgets_version__).tag(sync=True)

    # The text in the input, not (yet) a choice.
    typed = Unicode("").tag(sync=True)
    # One per allowed tag: its name without the description (the tag itself when it has none).
    names = List(Unicode()).tag(sync=True)


class Multiselect(widgets.VBox):
    """An input for choosing several values, first pick first.

    ``options``: plain values, (label, value) pairs, or mappings with the keys
    "label", "value" and optionally "description" (shown beside the label); a
    DataFrame's column index works too. ``value`` is the list of chosen values,
    the empty list when none; assigning a list chooses those values.
    ``on_change`` is called with the widget at every change of ``value``.
    """

    def __init__(
        self,
        options=(),
        value=None,
        placeholder="",
        focus_after_init=False,
        width=None,
        on_change=None,
        css_classes=None,
        **kwargs,
    ):
        super().__init__(**kwargs)
        self._tags = _ChoiceTags(allow_duplicates=False, placeholder=placeholder)
        self._labels = []
        self._values = []
        self._names = []
        self._on_change = widgets.CallbackDispatcher()
        self.placeholder = placeholder
        self.options = options
        if value:
            self.value = value
        setup_widget(self, "morvantis-multiselect", width, css_classes, focus_after_init)
        self.children = [self._tags]
        self._tags.observe(handler_of(self, lambda _change: self._on_change(self)), names="value")
        if on_change is not None:
            self.on_change(on_change)

    def on_change(self, callback, remove=False):
        self._on_change.register_callback(callback, remove=remove)

    @property
    def options(self):
        return list(self._values)

    @options.setter
    def options(self, options):
        labels, values, names = [], [], []
        for option in options:
            if isinstance(option, dict):
                label, value = _option_label(option), option["value"]
                name = str(option.get("label", value))
            elif isinstance(option, tuple) and len(option) == 2:
                label, value = str(option[0]), option[1]
                name = label
            else:
                label, value = str(option), option
                name = label
            base, number = label, 2
            while label in labels:  # labels must be unique to map back to values
                label, number = f"{base} ({number})", number + 1
            labels.append(label)
            values.append(value)
            names.append(name)
        chosen = [tag for tag in self._tags.value if tag in labels]
        self._labels, self._values, self._names = labels, values, names
        with self._tags.hold_trait_notifications():
            self._tags.value = chosen
            self._tags.allowed_tags = labels
            self._tags.names = names

    @property
    def value(self):
        return [self._values[self._labels.index(tag)] for tag in self._tags.value if tag in self._labels]

    @value.setter
    def value(self, values):
        self._tags.value = [self._label_of(value) for value in values or []]

    def _label_of(self, value):
        for label, option_value in zip(self._labels, self._values):
            if option_value is value or option_value == value:
                return label
        raise ValueError(f"{value!r} is not an option of this input")

    @property
    def typed_text(self):
        """The text in the input that is not a choice (yet), "" when none."""
        return strip_space(self._tags.typed)

    def check_typed_text(self, kind="choice"):
        """Raise MorvantisError when the input holds text that is not a
        choice: the user typed it and would lose it without a word. ``kind``
        names a choice in the message ("column", say)."""
        typed = self.typed_text
        if not typed:
            return
        suggestion, chosen = self._typed_choice()
        if chosen:
            return
        shown = html.escape(typed)
        if suggestion is None:
            raise MorvantisError(
                f"<b>No {html.escape(kind)} matches '{shown}'.</b> "
                f"Please choose a {html.escape(kind)} from the list, or remove the text."
            )
        raise MorvantisError(
            f"<b>'{shown}' is typed but not chosen.</b> "
            f"Please press Enter to choose '{html.escape(suggestion)}', or remove the text."
        )

    def _typed_choice(self):
        """What Enter does with the text in the input, as the page's Enter
        does it (``typed_choice``): (label, True) when the text names a chosen
        label, (label, False) for the label it adds, (None, False) when none
        matches."""
        return typed_choice(self._labels, self._tags.typed, self._names, self._tags.value)

    def test_type(self, text):
        """Act as if the user typed ``text`` into the input."""
        self._tags.set_state({"typed": text})

    def test_enter(self):
        """Act as if the user pressed Enter in the input: the typed text
        becomes the choice it names (``typed_choice``), is cleared when that
        is chosen already, or stays when none matches."""
        if not self.typed_text:
            return
        label, chosen = self._typed_choice()
        if chosen:
            self._tags.set_state({"typed": ""})
        elif label is not None:
            self._tags.set_state({"value": [*self._tags.value, label], "typed": ""})

    def test_pick(self, value):
        """Act as if the user added the option whose value is ``value``."""
        self._tags.set_state({"value": [*self._tags.value, self._label_of(value)]})

    def test_remove(self, value):
        """Act as if the user removed the chosen option ``value``."""
        label = self._label_of(value)
        self._tags.set_state({"value": [tag for tag in self._tags.value if tag != label]})
