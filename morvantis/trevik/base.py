"""Bases of the analysis views: widgets whose content comes from a set-up hook.

``Embeddable`` builds its content in its constructor; ``AsyncEmbeddable`` shows a
loading indicator and builds it in the background. Both hand every constructor
argument to the hook ``init_embeddable`` and keep the keyword ``frame_keeper``.
"""

import ast
import contextlib
import functools
import html
import threading
import warnings
import weakref

import ipywidgets as widgets
import pandas as pd

from morvantis.helper import (
    execute_asynchronously,
    log_function,
    notification,
    replace_code_placeholder,
    string_to_code,
)
from morvantis.helper.background import stopping_point
from morvantis.helper.utils import WARNINGS_LOCK
from morvantis.widgets._ownership import building, close_tree, is_building, own, replace_children
from morvantis._after_fork import renewed_in_a_child



@contextlib.contextmanager
def silenced_warnings(category=Warning, message=""):
    """Ignore the warnings of ``category`` whose text starts with the pattern
    ``message`` while the block runs (for a library's noise inside a view's
    own work)."""
    # The one lock of every block that changes the warning filters (see
    # quiet_warnings): two such blocks never interleave.
    with WARNINGS_LOCK, warnings.catch_warnings():
        # A build that waited for the lock may meet the interpreter's end here.
        stopping_point()
        warnings.filterwarnings("ignore", message=message, category=category)
        yield


def css_spinner():
    """The markup of a small spinning indicator."""
    return '<span class="morvantis-spinner" role="status" aria-label="Loading"></span>'


def get_loading_widget():
    """A widget that says the view is loading."""
    return widgets.HTML(css_spinner() + " Loading ...")


def error_widget(exception):
    """The escaped text of ``exception``, shown in a view's place."""
    text = f"{type(exception).__name__}: {exception}"
    return widgets.HTML(f'<pre class="morvantis-view-error">{html.escape(text)}</pre>')


class Embeddable(widgets.VBox):
    """A view built by its hook ``init_embeddable`` when it is created.

    The view owns what it shows: a widget it showed once closes with the view,
    not when other content replaces it, so the view may show it again any
    number of times. What the box makes itself for the time of the build (its
    loading text, progress bars from ``progress_bar``) closes as soon as it is
    shown no more."""

    def __init__(self, *args, **kwargs):
        super().__init__()
        self.frame_keeper = kwargs.get("frame_keeper")
        self.init_embeddable(*args, **kwargs)

    def init_embeddable(self, *args, **kwargs):
        """Build the view's content; subclasses override it."""
        raise NotImplementedError

    @property
    def loading(self):
        """The box's loading text; a new one once the one shown before was
        closed, so that the view may show it again after other content."""
        loading = self.__dict__.get("_loading")
        if loading is None or loading.comm is None:
            loading = self.__dict__["_loading"] = self._made_by_the_box(get_loading_widget())
        return loading

    def progress_bar(self):
        """A new progress bar (0 to 1) of the box, for a stretch of the build:
        it closes once the view shows it no more."""
        return self._made_by_the_box(widgets.FloatProgress(value=0.0, min=0.0, max=1.0))

    def _made_by_the_box(self, widget):
        self.__dict__.setdefault("_mvx_made_by_the_box", {})[id(widget)] = widget
        return widget

    def set_content(self, *content):
        """Show the given widgets, in order, as the view's content. The view
        keeps what it made until it closes; what the box made itself and
        shows no more (a loading text, a progress bar) closes now."""
        made_by_the_box = self.__dict__.get("_mvx_made_by_the_box", {})
        shown = {id(widget) for widget in content}
        replaced = [made_by_the_box.pop(id(child)) for child in self.children
                    if id(child) not in shown and id(child) in made_by_the_box]
        owned = self.__dict__.setdefault("_mvx_shown_ids", set())
        own(self, *(widget for widget in content if id(widget) not in made_by_the_box and id(widget) not in owned))
        owned.update(id(widget) for widget in content if id(widget) not in made_by_the_box)
        self.children = list(content)
        for widget in replaced:
            close_tree(widget)


class AsyncEmbeddable(Embeddable):
    """A view that shows ``loading`` while its hook runs in the background.
    A failing hook leaves its escaped error in the view's place.

    The view may be closed (with its interface) before its hook ends: what
    the hook shows afterwards is closed at once instead of shown."""

    def __init__(self, *args, **kwargs):
        widgets.VBox.__init__(self)
        closes_what_it_shows(self)
        self.frame_keeper = kwargs.get("frame_keeper")
        self.set_content(self.loading)
        execute_asynchronously(self._run_init_embeddable, *args, **kwargs)

    def _run_init_embeddable(self, *args, **kwargs):
        with building(self):
            try:
                self.init_embeddable(*args, **kwargs)
            except Exception as exception:  # shown in the view's place, not lost
                self.set_content(error_widget(exception))


# --- View decorators --------------------------------------------------------------
# Each is applied bare to a view function. The four embeddable ones turn the
# view's result into one widget; the others keep arguments and result.


def _shown(result):
    """The widgets a view's result stands for, in order."""
    if result is None:
        return []
    if isinstance(result, (tuple, list)):
        return [item for item in result if item is not None]
    return [result]


# A view that is built in the background may be closed (with its interface)
# before its build ends. Its box then closes what it shows at the close and
# whatever the build gives it to show later: nothing of a closed view stays
# open. One lock, so that the build's thread and the closing thread never
# close the same widget at once.
_CLOSING_LOCK = renewed_in_a_child(threading.RLock())


def closes_what_it_shows(box):
    """Make ``box`` close its children once it is closed, also those it gets
    later (from a build that ends after the close); returns ``box``."""
    box.observe(_close_what_a_closed_box_shows, names=["comm", "children"])
    return box


def _close_what_a_closed_box_shows(change):
    box = change["owner"]
    if box.comm is not None or is_building(box):
        return  # a build closes what its closed view shows once it ends
    if change["name"] == "children":
        # The children it had before were closed with it, or here before.
        before = {id(child) for child in change["old"]}
        shown = [child for child in change["new"] if id(child) not in before]
    else:
        shown = list(box.children)
    with _CLOSING_LOCK:
        for child in shown:
            close_tree(child)


def _view_box(kwargs):
    box = closes_what_it_shows(widgets.VBox())
    box.add_class("morvantis-embeddable")
    box.frame_keeper = kwargs.get("frame_keeper")
    return box


def _run_into(box, loading, view, args, kwargs, with_outlet):
    """Run the view and show its result (or its escaped error) in ``box``,
    in place of ``loading``, which closes once nothing shows it any more."""
    with building(box):
        _run_view_into(box, loading, view, args, kwargs, with_outlet)


def _run_view_into(box, loading, view, args, kwargs, with_outlet):
    try:
        if with_outlet:
            # The view gets the loading text the box showed, now in its outlet.
            outlet = closes_what_it_shows(widgets.VBox([loading]))
            box.children = [outlet]
            view(*args, outlet=outlet, loading=loading, **kwargs)
            if not any(child is loading for child in outlet.children):
                close_tree(loading)
        else:
            replace_children(box, _shown(view(*args, **kwargs)))
    except Exception as exception:  # shown in the view's place, never a spinner forever
        replace_children(box, [error_widget(exception)])
        close_tree(loading)  # the view may have moved it


def embeddable_plain_blocking(view):
    """The view returns a widget, a tuple of widgets or None; the call shows it at once."""

    @functools.wraps(view)
    def embeddable(*args, **kwargs):
        box = _view_box(kwargs)
        box.children = _shown(view(*args, **kwargs))
        return box

    return embeddable


def embeddable_plain_async(view):
    """As ``embeddable_plain_blocking``, computed in the background behind a loading indicator."""

    @functools.wraps(view)
    def embeddable(*args, **kwargs):
        box = _view_box(kwargs)
        loading = get_loading_widget()
        box.children = [loading]
        execute_asynchronously(_run_into, box, loading, view, args, kwargs, False)
        return box

    return embeddable


def embeddable_with_outlet_blocking(view):
    """The view gets the keywords ``outlet`` (a box whose children it sets) and
    ``loading``, None here: the view runs to its end before the box is shown,
    so a loading indicator would never be seen (and would only cost widgets)."""

    @functools.wraps(view)
    def embeddable(*args, **kwargs):
        box = _view_box(kwargs)
        outlet = widgets.VBox()
        view(*args, outlet=outlet, loading=None, **kwargs)
        box.children = [outlet]
        return box

    return embeddable


def embeddable_with_outlet_async(view):
    """As ``embeddable_with_outlet_blocking``, run in the background."""

    @functools.wraps(view)
    def embeddable(*args, **kwargs):
        box = _view_box(kwargs)
        loading = get_loading_widget()
        box.children = [loading]
        execute_asynchronously(_run_into, box, loading, view, args, kwargs, True)
        return box

    return embeddable


def high_level_function(function):
    """Marks a view of the package's user API; the call is unchanged."""
    return function


def user_exposed_function(function):
    """Marks a view that notebook code calls through the package; the call is unchanged."""
    return function


def maybe_show_notifications(function):
    """Marks a view that may show notifications; the call is unchanged."""
    return function


def catch_empty_df(view):
    """A DataFrame without rows gets a notice in place of the view."""

    @functools.wraps(view)
    def guarded(df, *args, **kwargs):
        if isinstance(df, pd.DataFrame) and len(df.index) == 0:
            return notification("The DataFrame has no rows, so there is nothing to show.", type="info")
        return view(df, *args, **kwargs)

    return guarded


# --- Lazy widgets -------------------------------------------------------------------


def lazy_widget_old(view, args, kwargs):
    """A pair (placeholder, loader): the loader runs ``view(*args, **kwargs)``
    and makes the placeholder show its result. Nothing runs before."""
    placeholder = closes_what_it_shows(widgets.VBox())
    placeholder.add_class("morvantis-lazy-widget")

    def load():
        placeholder.children = _shown(view(*args, **kwargs))

    return placeholder, load


def new_lazy_widget_decorator(view, *args, **kwargs):
    """As ``lazy_widget_old``, with the view's arguments given directly."""
    return lazy_widget_old(view, args, kwargs)


# --- Column and row reducers -------------------------------------------------------


class ColumnsReducer(widgets.VBox):
    """Lets the user keep at most ``max_columns`` columns of ``df`` and shows
    what ``on_render`` returns for the labels of the kept ones."""

    def __init__(
        self,
        df=None,
        max_columns=100,
        on_render=None,
        columns_name="columns",
        render_content_after_init=True,
        **kwargs,
    ):
        super().__init__()
        self.add_class("morvantis-columns-reducer")
        self._df = df
        self._on_render = on_render
        self.max_columns = max_columns
        labels = list(df.columns)
        self.selector = None
        self.render_button = None
        self.outlet = widgets.VBox()
        head = []
        if len(labels) > max_columns:
            from morvantis.widgets import Multiselect

            note = widgets.HTML(
                f"The DataFrame has {len(labels):,} {html.escape(str(columns_name))}; "
                f"the first {max_columns:,} are shown. Choose at most {max_columns:,}:"
            )
            self.selector = Multiselect(options=[(str(label), label) for label in labels], value=labels[:max_columns])
            self.render_button = widgets.Button(description="Show")
            self.render_button.on_click(lambda _button: self.render())
            head = [note, self.selector, self.render_button]
        self.children = [*head, self.outlet]
        if render_content_after_init or self.selector is None:
            self.render()

    def chosen_labels(self):
        """The labels of the kept columns, in the order in which they are shown."""
        if self.selector is None:
            return list(self._df.columns)
        return list(self.selector.value)[: self.max_columns]

    def render(self):
        """Show what ``on_render`` returns for the chosen labels, in place of
        (and closing) what it showed for the choice before."""
        replace_children(self.outlet, _shown(self._on_render(df_column_indices=self.chosen_labels())))


class RowsSampler(widgets.VBox):
    """Shows what ``on_render`` returns for ``df`` cut to at most ``max_rows``
    rows, drawn with the seed of the option "global.random_seed"."""

    def __init__(self, df=None, max_rows=10000, on_render=None, notification_text=None, **kwargs):
        super().__init__()
        from morvantis.config import get_option

        shown = df
        head = []
        if len(df.index) > max_rows:
            shown = df.sample(n=max_rows, random_state=get_option("global.random_seed"))
            text = notification_text or f"The DataFrame has more than {max_rows:,} rows; a sample of {max_rows:,} is shown."
            head = [notification(html.escape(text), type="info")]
        self.children = [*head, *_shown(on_render(shown))]


# --- Small widgets ------------------------------------------------------------------


# The managers made for a call from a notebook cell, each with its frame's
# column labels that the caller's DataFrame spells otherwise (the manager
# turns labels into texts): {label in the manager's frame: the caller's label}.
_CALLER_LABELS = weakref.WeakKeyDictionary()


def remember_caller_labels(frame_keeper, caller_columns):
    """Map the caller's column labels to those of ``frame_keeper``'s frame:
    returns {caller's label: manager's label} for the labels that differ, and
    remembers the reverse for the one-line calls the views show."""
    current = list(frame_keeper.get_current_df().columns)
    caller = list(caller_columns)
    if len(current) < len(caller):
        return {}
    # A frame whose index became columns has them in front of the others.
    pairs = zip(caller, current[len(current) - len(caller):])
    unique = [label for label in caller if _hashable(label) and caller.count(label) == 1]
    to_manager = {label: new for label, new in pairs if label in unique and not _same_label(label, new)}
    if to_manager:
        _CALLER_LABELS[frame_keeper] = {new: label for label, new in to_manager.items()}
    return to_manager


def _hashable(value):
    try:
        hash(value)
    except TypeError:
        return False
    return True


def _same_label(a, b):
    return type(a) is type(b) and a == b


def _in_caller_labels(call, frame_keeper):
    """``call`` with the text literals among its arguments that name a
    relabelled column written as the caller's label, as long as the caller's
    DataFrame is still the one the manager started from (no step yet)."""
    labels = _CALLER_LABELS.get(frame_keeper) if frame_keeper is not None else None
    if not labels or list(frame_keeper.transformations):
        return call
    try:
        tree = ast.parse(call, mode="eval")
    except SyntaxError:
        return call
    if not isinstance(tree.body, ast.Call):
        return call
    nodes = [*tree.body.args, *(keyword.value for keyword in tree.body.keywords)]
    replacements = [
        (node.col_offset, node.end_col_offset, string_to_code(labels[node.value]))
        for node in nodes
        if isinstance(node, ast.Constant) and isinstance(node.value, str) and node.value in labels
        and node.lineno == node.end_lineno == 1
    ]
    # The offsets count bytes of the UTF-8 text.
    data = call.encode("utf-8")
    for start, end, text in sorted(replacements, reverse=True):
        data = data[:start] + text.encode("utf-8") + data[end:]
    return data.decode("utf-8")


def get_function_hint(code, frame_keeper=None, **kwargs):
    """A widget that shows the one-line call ``code`` (with the DataFrame's
    name in place of the placeholder) and a button that copies it."""
    from morvantis.widgets import CopyButton

    name = frame_keeper.get_current_df_name() if frame_keeper is not None else "df"
    call = _in_caller_labels(replace_code_placeholder(code, old_df_name=name), frame_keeper)
    text = widgets.HTML(f"<code>{html.escape(call)}</code>")
    hint = widgets.HBox([text, CopyButton(copy_string=call)])
    hint.add_class("morvantis-function-hint")
    hint.code = call
    return hint


__all__ = [
    "AsyncEmbeddable",
    "ColumnsReducer",
    "Embeddable",
    "RowsSampler",
    "catch_empty_df",
    "css_spinner",
    "embeddable_plain_async",
    "embeddable_plain_blocking",
    "embeddable_with_outlet_async",
    "embeddable_with_outlet_blocking",
    "get_function_hint",
    "get_loading_widget",
    "high_level_function",
    "lazy_widget_old",
    "log_function",
    "maybe_show_notifications",
    "new_lazy_widget_decorator",
    "silenced_warnings",
    "user_exposed_function",
]
