"""Outlets: the windows into which views render, and the execute decorator.

A view is put into an outlet with ``show_view`` (replacing what it showed) or
``push_view`` (on top of it) and then fills it through ``set_title`` and
``set_content``. Each window also has a loading indicator and an error area,
which ``show_loader_and_maybe_error_modal`` uses while a view executes.

The indicator shows while any execution started in the window waits or runs.
The error area keeps the error of each view until the user acts on it: closes
it, runs that view again or shows it again; other views ending meanwhile do
not take it away.
"""

import functools
import html
import threading
import weakref

import ipywidgets as widgets

from morvantis import _environment
from morvantis.helper.actions import next_mark, run_in_order
from morvantis.helper.busy_forms import form_content_shown, hold_form
from morvantis.helper.error import MorvantisError
from morvantis.helper.background import BackgroundThreadStopped, on_a_package_thread, report_background_exception
from morvantis.helper.utils import describe_exception, log_error, notification
from morvantis.widgets._ownership import close_tree, making_for, replace_children, tree_ids
from morvantis._after_fork import renewed_in_a_child

_PENDING = "_mvx_pending_actions"  # executions queued or running
_WAITING = "_mvx_waiting_actions"  # executions queued, not started
# Clicks count executions up on the kernel's thread, workers count them down.
_counts_lock = renewed_in_a_child(threading.Lock())


def _count(view, name, step):
    """Add ``step`` to the count ``name`` of ``view``; return the new count."""
    with _counts_lock:
        count = view.__dict__.get(name, 0) + step
        view.__dict__[name] = count
        return count

LOADING_HTML = '<i class="fa fa-spinner fa-spin"></i> Loading ...'


def _set_displayed(widget, displayed):
    widget.layout.display = "" if displayed else "none"


class Window(widgets.VBox):
    """A window that shows one view at a time: its title above its content.

    ``push_view`` keeps the views beneath; ``pop_view`` shows the one below again.
    """

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.add_class("morvantis-window")
        self._stack = []  # entries: {"view", "title", "content", "opened"}; the last is shown
        self._visible = True
        # Held while a view is put into the window and renders (``render_in``,
        # ``add_to``) and while views are dropped and closed. Forms open on the
        # kernel's thread while a queued action closes them on its worker: a
        # form is never closed halfway through its render, and a close waits
        # to see the form just opened. Taken before ``_feedback_lock``, never
        # after it.
        self.views_lock = renewed_in_a_child(threading.RLock())
        # Executions started and not ended yet, and the errors shown: entries
        # [reference to the source, notification, close button], oldest first.
        # Clicks come on the kernel's thread, executions end on a worker.
        self._feedback_lock = renewed_in_a_child(threading.RLock())
        self._loading = 0
        self._errors = []
        self.title_outlet = widgets.HTML()
        self.title_outlet.add_class("morvantis-window-title")
        self.loader_outlet = widgets.HTML(LOADING_HTML)
        self.loader_outlet.add_class("morvantis-loader")
        self.error_outlet = widgets.VBox()
        self.error_outlet.add_class("morvantis-error-modal")
        self.content_outlet = widgets.VBox()
        self.content_outlet.add_class("morvantis-window-content")
        for part in (self.title_outlet, self.loader_outlet, self.error_outlet):
            _set_displayed(part, False)
        self.children = [self.title_outlet, self.loader_outlet, self.error_outlet, self.content_outlet]

    # --- views ---------------------------------------------------------------

    def show_view(self, view):
        with self.views_lock:
            dropped, self._stack = self._stack, [_entry(view)]
            self._show_top()
            self._drop_entries(dropped)
            self._remove_errors(view)  # shown again: the user looks at it anew

    def push_view(self, view):
        """Show ``view`` on top of the views shown. A view already in the
        window moves to the top (its content is rendered anew), so that it
        never stands in the window twice."""
        with self.views_lock:
            earlier = [entry for entry in self._stack if entry["view"] is view]
            self._stack = [entry for entry in self._stack if entry["view"] is not view]
            if earlier:
                entry = earlier[-1]
                entry["opened"] = next_mark()
                self._stack.append(entry)
            else:
                self._stack.append(_entry(view))
            self._show_top()
            self._remove_errors(view)

    def pop_view(self):
        """Remove the view on top and show the one beneath it again."""
        with self.views_lock:
            dropped = [self._stack.pop()] if self._stack else []
            self._show_top()
            self._drop_entries(dropped)

    def does_display(self, view):
        return bool(self._stack) and self._stack[-1]["view"] is view

    def displayed_views(self):
        """The views of the window, bottom first."""
        return [entry["view"] for entry in self._stack]

    def content_of(self, view):
        """The content the window shows for ``view`` (on top or beneath), or None."""
        for entry in reversed(self._stack):
            if entry["view"] is view:
                return entry["content"]
        return None

    def shown_since(self):
        """The mark (``morvantis.helper.actions.next_mark``) taken when the
        view on top was shown; None while the window shows no view."""
        return self._stack[-1]["opened"] if self._stack else None

    def set_title(self, title):
        if self._stack:
            self._stack[-1]["title"] = title
        self._show_title(title)

    def set_content(self, widget):
        with self.views_lock:
            replaced = None
            if self._stack:
                replaced, self._stack[-1]["content"] = self._stack[-1]["content"], widget
            self.content_outlet.children = [widget] if widget is not None else []
            if replaced is not None and replaced is not widget:
                # What the view shows again, and what it holds for later, stays open.
                close_tree(replaced, keep=tree_ids(widget, self._stack[-1]["view"]))
            if self._stack:
                form_content_shown(self._stack[-1]["view"], widget)  # a busy form stays busy
            if self.comm is None and widget is not None:
                # The window closed (its interface closed on another thread
                # while the view rendered): nothing shows the content again.
                close_tree(widget)

    def _drop_entries(self, entries):
        """Close the content boxes the window no longer shows: those of views
        it dropped, and the earlier one of a view shown again in its place
        (the view renders new content). The views live on with their owners
        (a step with the history), and so do the widgets they hold; what only
        the box held is closed."""
        shown = {id(entry["content"]) for entry in self._stack if entry["content"] is not None}
        for entry in entries:
            if entry["content"] is not None and id(entry["content"]) not in shown:
                close_tree(entry["content"], keep=tree_ids(entry["view"]))

    def _mvx_owned_widgets(self):
        """The views of the window and their content, shown or beneath."""
        return [part for entry in self._stack for part in (entry["view"], entry["content"]) if part is not None]

    def _show_top(self):
        entry = self._stack[-1] if self._stack else {"title": "", "content": None}
        self._show_title(entry["title"])
        self.content_outlet.children = [entry["content"]] if entry["content"] is not None else []

    def _show_title(self, title):
        self.title_outlet.value = f"<h3>{html.escape(str(title))}</h3>" if title else ""
        _set_displayed(self.title_outlet, bool(title))

    # --- visibility -------------------------------------------------------------

    def show(self):
        self._visible = True
        _set_displayed(self, True)

    def hide(self):
        self._visible = False
        _set_displayed(self, False)

    def is_visible(self):
        return self._visible

    # --- loading indicator and error window -------------------------------------------

    def show_loader(self):
        """Count one more execution that waits or runs; the indicator shows."""
        with self._feedback_lock:
            self._loading += 1
            _set_displayed(self.loader_outlet, True)

    def hide_loader(self):
        """Count one execution as ended; the indicator goes out with the last."""
        with self._feedback_lock:
            self._loading = max(self._loading - 1, 0)
            if self._loading == 0:
                _set_displayed(self.loader_outlet, False)

    def show_error(self, message_html, source=None):
        """Show the HTML ``message_html`` with a control that closes it, and
        the window with it (a step that ended meanwhile may have hidden it). It
        takes the place of the error shown for the same ``source`` (the view
        that failed); the errors of other sources stay."""
        note = notification(message_html, type="error")
        close_button = widgets.Button(description="Close", icon="times")
        entry = [_reference(source), note, close_button]
        close_button.on_click(lambda _button: self._close_error(entry))
        with self._feedback_lock:
            self._errors = [item for item in self._errors if not _refers_to(item[0], source)] + [entry]
            self._show_errors()
        self.show()

    def hide_error(self, source=None):
        """Remove the error of ``source``; without a source, every error."""
        with self._feedback_lock:
            kept = [] if source is None else [item for item in self._errors if not _refers_to(item[0], source)]
            changed = len(kept) != len(self._errors)
            self._errors = kept
            self._show_errors()
        if changed:
            self._errors_removed()

    def has_error(self):
        """Whether the error area shows an error."""
        return bool(self._errors)

    def _remove_errors(self, source):
        # The window shows ``source`` again: its error goes, the window stays.
        with self._feedback_lock:
            kept = [item for item in self._errors if not _refers_to(item[0], source)]
            if len(kept) != len(self._errors):
                self._errors = kept
                self._show_errors()

    def _close_error(self, entry):
        with self._feedback_lock:
            if not any(item is entry for item in self._errors):
                return
            self._errors = [item for item in self._errors if item is not entry]
            self._show_errors()
        self._errors_removed()

    def _errors_removed(self):
        """Called after errors were removed (a window that hides while it
        shows nothing does so here)."""

    def _show_errors(self):
        replace_children(self.error_outlet, [part for item in self._errors for part in item[1:]])
        _set_displayed(self.error_outlet, bool(self._errors))


def _entry(view):
    return {"view": view, "title": "", "content": None, "opened": next_mark()}


def _reference(source):
    if source is None:
        return None
    try:
        return weakref.ref(source)
    except TypeError:
        return lambda: source


def _refers_to(reference, source):
    if reference is None:
        return source is None
    return source is not None and reference() is source


class TabWindow(Window):
    """The window of one tab of a tab section.

    Built with the section, the view, the tab's header widget and the box of
    the section's pool that holds the tab's content. It registers itself with
    the section and makes its tab the active one. Its title is the tab's title.
    """

    def __init__(self, section, view, tab, outlet):
        super().__init__()
        self.add_class("morvantis-tab-window")
        self.section = section
        self.view = view
        self.tab = tab
        self.outlet = outlet
        outlet.children = [self]
        section.register_window(self)
        section.activate_tab(self)

    def _show_title(self, title):
        if title and hasattr(self.tab, "set_title"):
            self.tab.set_title(title)

    def is_visible(self):
        return self._visible and getattr(self.section, "active_window", None) is self

    def tab_got_selected(self):
        """Tell the view shown on top that its tab was selected."""
        if self._stack:
            _call_if_present(self._stack[-1]["view"], "tab_got_selected")

    def df_did_change(self):
        """Tell every view of the window that the DataFrame changed."""
        for view in unique_objects(self.displayed_views()):
            _call_if_present(view, "df_did_change")


def _call_if_present(view, name):
    method = getattr(view, name, None)
    if method is not None:
        method()


def unique_objects(objects):
    """``objects`` without repeats, by identity (views need not be hashable
    or comparable), in their order."""
    seen = []
    for obj in objects:
        if not any(obj is other for other in seen):
            seen.append(obj)
    return seen


class WindowToBeOverriden:
    """The outlet of a view that has not been put into a window yet.

    It displays nothing and is never visible; title and content are dropped.
    Errors of an execution are shown in the output of the running cell.
    """

    def show_view(self, view):
        pass

    def push_view(self, view):
        pass

    def set_title(self, title):
        pass

    def set_content(self, widget):
        pass

    def show(self):
        pass

    def hide(self):
        pass

    def does_display(self, view):
        return False

    def is_visible(self):
        return False

    def show_loader(self):
        pass

    def hide_loader(self):
        pass

    def hide_error(self, source=None):
        pass

    def show_error(self, message_html, source=None):
        from IPython.display import display

        display(notification(message_html, type="error"))


class WindowWithLoaderAndErrorModal(Window):
    """A stand-alone window (for a loader displayed in a notebook cell)."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.add_class("morvantis-window-with-loader-and-error-modal")


# --- The execute decorator ----------------------------------------------------------


def get_error_message(view, exception):
    """The HTML text of the error window for ``exception`` raised by ``view``.

    The view's ``get_exception_message`` wins when it returns a text. Otherwise
    a MorvantisError shows its own HTML message, and any other exception its
    type and escaped text. With ``SHOW_RAW_EXCEPTIONS`` the escaped traceback
    follows.
    """
    message = None
    get_message = getattr(view, "get_exception_message", None)
    if get_message is not None:
        try:
            with making_for(view):  # the view's code: what it makes is the view's
                message = get_message(exception)
        except BaseException as message_error:  # noqa: B036 - the original error must still show
            log_error("execution", view, "get_exception_message failed", error=message_error)
    described = describe_exception(exception)
    if message is None:
        if isinstance(exception, MorvantisError) and described.message is not None:
            message = described.message
        elif described.message is None:  # its text cannot be made: the type tells what happened
            message = f"<b>{html.escape(described.type)}</b>"
        else:
            message = f"<b>{html.escape(described.type)}</b>: {html.escape(described.message)}"
    if _environment.SHOW_RAW_EXCEPTIONS:
        message += f"<pre>{html.escape(described.traceback)}</pre>"
    return message


def _run_with_loader_and_error_window(function, view, args, kwargs, outlet):
    try:
        function(view, *args, **kwargs)
    except BackgroundThreadStopped:
        raise  # the interpreter ends: no error of the form's
    except BaseException as exception:  # noqa: B036 - shown in the form, not swallowed
        # Views run the user's code: whatever it raises in the background
        # (SystemExit, KeyboardInterrupt, asyncio.CancelledError, a
        # BaseException of its own) is an error of that code like any other,
        # shown in the form; it must not end the queue's worker. On the
        # caller's own thread an interrupt is the user's Ctrl-C: it reaches
        # the caller, as during plain pandas work.
        if isinstance(exception, KeyboardInterrupt) and not on_a_package_thread():
            raise
        _show_execution_error(view, exception, outlet)
    finally:
        outlet.hide_loader()


def _show_execution_error(view, exception, outlet):
    try:
        message = get_error_message(view, exception)
        log_error("execution", view, message, error=exception)
        outlet.show_error(message, source=view)
    except BaseException:  # noqa: B036 - no window to show it in: do not lose the error
        report_background_exception(view, exception)


def _run_pending(function, view, args, kwargs, outlet, hold):
    _count(view, _WAITING, -1)
    try:
        try:
            _run_with_loader_and_error_window(function, view, args, kwargs, outlet)
        finally:
            hold.release()
    finally:
        if _count(view, _PENDING, -1) == 0:
            # A window that dropped the view while it waited closes it now,
            # unless it lives on elsewhere (a step in the history).
            ended = getattr(getattr(view, "outlet", None), "execution_ended", None)
            if ended is not None:
                ended(view)


def _drop_pending(function, view, args, kwargs, outlet, hold):
    # It never runs (the interface closed): the form is the user's again, and
    # the execution counts as ended.
    hold.release()
    _count(view, _WAITING, -1)
    _count(view, _PENDING, -1)
    outlet.hide_loader()


_run_pending.when_dropped = _drop_pending


def has_pending_actions(view):
    """Whether an execute of ``view`` waits in its queue or runs."""
    return getattr(view, "__dict__", {}).get(_PENDING, 0) > 0


def has_waiting_actions(view):
    """Whether an execute of ``view`` waits in its queue (has not started)."""
    return getattr(view, "__dict__", {}).get(_WAITING, 0) > 0


def _orderer_of(view):
    from morvantis.helper.panel_kinds import Transformation

    if isinstance(view, Transformation) and getattr(view, "frame_keeper", None) is not None:
        return view.frame_keeper
    return view


def show_loader_and_maybe_error_modal(function):
    """Decorate a view method that executes: run it in the background while the
    view's window shows a loading indicator, and show an exception in the
    window's error area instead of raising it.

    The method runs in the queue of the view's ``FrameKeeper`` (see
    ``morvantis.helper.actions``): after every action clicked before it, on
    their result. Until it has ended, the view's form is busy
    (``morvantis.helper.busy_forms``): the run reads the form as it was at the
    click. With ``DEACTIVATE_ASYNC_CALLS`` set, the method runs on the
    caller's thread before the call returns (errors are still shown, not
    raised).
    """

    @functools.wraps(function)
    def wrapper(view, *args, **kwargs):
        outlet = getattr(view, "outlet", None)
        if outlet is None or not hasattr(outlet, "show_loader"):
            outlet = WindowToBeOverriden()
        hide_error = getattr(outlet, "hide_error", None)
        if hide_error is not None:
            hide_error(view)  # of its earlier attempt; other views' errors stay
        outlet.show_loader()  # until this execution has ended, after those before it
        run_args = (function, view, args, kwargs, outlet)
        if _environment.DEACTIVATE_ASYNC_CALLS or not hasattr(view, "__dict__"):
            _run_with_loader_and_error_window(*run_args)
            return None
        _count(view, _PENDING, 1)
        _count(view, _WAITING, 1)
        # The run reads the form at its turn: until it has ended, the form is
        # out of the user's hands, so that it runs what the click saw.
        hold, ticket = hold_form(view), None
        try:
            # Every action on one DataFrame's manager waits for the one before; a
            # loader makes a new manager each time and orders its own runs.
            ticket = run_in_order(_orderer_of(view), _run_pending, *run_args, hold)
        finally:
            if ticket is None or not ticket.is_alive():
                hold.release()  # it ran already, or it never will (the interface closed)
        return ticket  # callers ignore it; tests join it

    return wrapper
