"""The life of a DataFrame's interactive interface around its build: how the
build in the background gives way to the kernel's main thread, and how the
interface closes through the owners of its widgets.

The builder itself is ``morvantis.wrangler.create_dataframe_ui``.
"""

import contextlib
import threading

import ipywidgets


def give_way_to_the_main_thread():
    """Built in the background (the display hook does), the interface lets
    the kernel's main thread go first between its parts: a display or the
    user's code that runs meanwhile does not wait for the whole build."""
    if threading.current_thread() is threading.main_thread():
        return lambda: None
    from morvantis.helper.background import yield_to_main_thread

    return yield_to_main_thread


def close_interface_once_closed(change):
    if change["new"] is None:
        close_interface(change["owner"])


def interface_is_closed(view):
    """Whether the interface that shows ``view`` (a tab of it) is closed or
    closing: nothing is built on it any more. A view that is shown among no
    tabs counts as closed once the window that shows it is."""
    root = getattr(view, "parent_tabs", None)
    if root is not None:
        return section_is_closed(root)
    window = getattr(view, "outlet", None)
    return isinstance(window, ipywidgets.Widget) and window.comm is None


def section_is_closed(root):
    """Whether the interface whose root widget (its tab section) is ``root``
    is closed or closing."""
    if getattr(root, "__dict__", {}).get("_mvx_closing"):
        return True
    return isinstance(root, ipywidgets.Widget) and root.comm is None


def close_interface(root, keep=frozenset()):
    """Close every widget of the interface whose root widget is ``root``: the
    widgets it shows, the views of its tabs, and the forms of its manager's
    steps, shown or not; but what ``keep`` holds (see ``tree_ids``), such as
    a loader that shows itself in the interface that replaces this one.

    Each widget is closed by its owner (see ``morvantis.widgets._ownership``),
    so closing takes time in proportion to the interface's own widgets. A
    closed widget leaves the widget registry: nothing holds the interface any
    more once the caller lets go of ``root``.
    """
    from morvantis.helper.actions import queue_of

    if root.__dict__.get("_mvx_closing"):
        return
    root.__dict__["_mvx_closing"] = True
    frame_keeper = getattr(root, "frame_keeper", None)
    if frame_keeper is None:
        _close_widgets_of(root, None, keep)
        return
    # Held while this close runs: the close after the action that runs now
    # waits for it, so that two threads never close the same widgets at once.
    closing = threading.Lock()
    with closing:
        # Once the close begins, no action that waits its turn starts: they are
        # dropped first. An action that runs at this moment ends on its own
        # (it finds the interface closing); what it made meanwhile is closed
        # once it has ended.
        queue_of(frame_keeper).close(then=lambda: _close_again(closing, root, frame_keeper, keep))
        # The manager tells the closed interface of no change any more.
        if getattr(frame_keeper, "wrangler", None) is not None:
            frame_keeper.register_wrangler(None)
        if getattr(frame_keeper, "tab_section", None) is root:
            frame_keeper.register_tab_section(None)
        _close_widgets_of(root, frame_keeper, keep)


def _close_again(closing, root, frame_keeper, keep):
    with closing:
        _close_widgets_of(root, frame_keeper, keep)


def _close_widgets_of(root, frame_keeper, keep):
    from morvantis.widgets._ownership import close_tree, weakly_owned

    views = []
    if frame_keeper is not None:
        # The steps of the history, and every other form made for the
        # DataFrame that is still alive (shown or not).
        views = [*frame_keeper.transformations, *frame_keeper.redo_transformations, *weakly_owned(frame_keeper)]
    close_tree(root, keep)
    for window in list(getattr(root, "tab_windows", ())):
        close_tree(window, keep)
    for view in views:
        close_tree(view, keep)


_CANNOT_BE_SHOWN_AGAIN = (
    "<b>This form cannot be shown again</b>: a widget it shows was closed. Please create the transformation again."
)


def show_kept_form(wrangler, form):
    """Show ``form``, a form the user keeps in a variable, in the side window
    of ``wrangler``; a form its window closed opens again first (see
    ``reopen_closed_form``). Raises MorvantisError where it cannot."""
    from morvantis.widgets._ownership import is_closed

    if is_closed(form):
        reopen_closed_form(form)
    wrangler.display_transformation(form)


@contextlib.contextmanager
def closed_widgets_explained():
    """For a form put into a window and rendered in the block: a render that
    shows a widget that was closed (a widget of the notebook that the user's
    code closed, say) raises MorvantisError with a message that says so; any
    other error is raised as it is."""
    from morvantis.helper.error import MorvantisError

    try:
        yield
    except AttributeError as error:
        if not _names_a_closed_widget(error):
            raise
        raise MorvantisError(_CANNOT_BE_SHOWN_AGAIN) from error


def _names_a_closed_widget(error):
    """Whether ``error`` is ipywidgets failing to name a closed widget: a
    widget's model id is its comm's, and a closed widget has no comm."""
    trace = error.__traceback__
    if trace is None:
        return False
    while trace.tb_next is not None:
        trace = trace.tb_next
    frame = trace.tb_frame
    widget = frame.f_locals.get("self")
    return frame.f_code.co_name == "model_id" and isinstance(widget, ipywidgets.Widget) and widget.comm is None


def reopen_closed_form(form):
    """Open again the widgets of ``form``, a form that its window closed when
    it dropped it and that the user kept in a variable and shows again: each
    widget opens under its old model id, after the widgets it shows, and the
    form counts as open again (its Execute runs). What the user typed stays.

    Raises MorvantisError when the form cannot open again: its interface
    closed with it (nothing runs on that DataFrame any more), or it shows a
    widget that closed without it."""
    from morvantis.helper.actions import queue_of
    from morvantis.helper.error import MorvantisError
    from morvantis.widgets import _ownership

    if interface_is_closed(form) or queue_of(form.frame_keeper).is_closed():
        raise MorvantisError(
            "<b>This form closed with its interface</b>, so it cannot be shown again. "
            "Please create the transformation again."
        )
    parts = _ownership.kept_tree(form)
    closed = {id(part): part for part in parts if isinstance(part, ipywidgets.Widget) and part.comm is None}
    for widget in closed.values():
        for shown in _widgets_in_state_of(widget):
            if shown.comm is None and id(shown) not in closed:
                raise MorvantisError(_CANNOT_BE_SHOWN_AGAIN)
    opened, entered = set(), set()
    for widget in closed.values():
        # A widget's state names the widgets it shows: they open first.
        pending = [(widget, False)]
        while pending:
            current, children_opened = pending.pop()
            if id(current) in opened:
                continue
            if children_opened:
                opened.add(id(current))
                current.open()
                # A closed widget no longer shows itself when displayed.
                current.__dict__.pop("_repr_mimebundle_", None)
                continue
            if id(current) in entered:
                continue
            entered.add(id(current))
            pending.append((current, True))
            pending.extend((shown, False) for shown in _widgets_in_state_of(current)
                           if id(shown) in closed and id(shown) not in opened)
    for part in parts:
        if not isinstance(part, ipywidgets.Widget):
            part.__dict__.pop(_ownership._CLOSED, None)


def _widgets_in_state_of(widget):
    """The widgets that the synced state of ``widget`` refers to."""
    found = []
    pending = [getattr(widget, name, None) for name in widget.keys]
    while pending:
        value = pending.pop()
        if isinstance(value, ipywidgets.Widget):
            found.append(value)
        elif isinstance(value, (list, tuple)):
            pending.extend(value)
        elif isinstance(value, dict):
            pending.extend(value.values())
    return found
