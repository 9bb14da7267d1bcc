"""A form is out of the user's hands from the click on its Execute until that
execution has ended.

An execution reads its form when its turn comes, on the queue's worker, maybe
after actions clicked before it. So that it works from the form as it was at
its click, whatever a step or a plug-in reads (its data, its record, the steps
view and the cell's code all come from that one state), the form is held
meanwhile: the content its window shows carries the class "morvantis-busy"
(dimmed, no pointer input), and the state that the page sends for its widgets
is refused and answered with the widgets' state as it stands. What the
system sets from Python goes on as usual.

A hold ends with its execution, however that ends: run, failed, or dropped
unrun because the interface closed. The page then gets again the state of
every widget it tried to change meanwhile. Each click holds the form once: a
form clicked twice is free when both executions have ended.
"""

import threading
import weakref

from morvantis.widgets._ownership import tree_widgets
from morvantis._after_fork import renewed_in_a_child

BUSY_CLASS = "morvantis-busy"

_HOLDS = "_mvx_holds"  # in a widget's __dict__: the holds of forms it belongs to
_REFUSED = "_mvx_refused_state"  # in a widget's __dict__: the names the page tried to change

# Clicks hold forms on the kernel's thread, executions end on a worker.
_lock = renewed_in_a_child(threading.RLock())
# The held forms by the id of their view (a Hold keeps the view alive). Kept
# apart from the view: what a view holds it owns, and its content is the
# window's to close.
_held = {}


class Hold:
    """One click's hold on a form; ``release`` ends it, once, whoever calls it."""

    def __init__(self, view):
        self._view = view
        self._released = False

    def release(self):
        with _lock:
            if self._released:
                return
            self._released = True
            view, self._view = self._view, None
            _unhold(view)


class _HeldForm:
    def __init__(self):
        self.holds = 0
        self.widgets = []  # the widgets whose page state is refused
        self.contents = []  # the content boxes that carry the busy class


def hold_form(view):
    """Hold the form of ``view`` (the content its outlet shows for it, and
    content shown for it later) until the returned ``Hold`` is released."""
    hold = Hold(view)
    with _lock:
        form = _held.get(id(view))
        if form is None:
            form = _held[id(view)] = _HeldForm()
        form.holds += 1
        if form.holds == 1:
            content_of = getattr(getattr(view, "outlet", None), "content_of", None)
            if content_of is not None:
                form_content_shown(view, content_of(view))
    return hold


def is_busy(view):
    """Whether the form of ``view`` is held by an execution that waits or runs."""
    return id(view) in _held


def form_content_shown(view, content):
    """A window shows ``content`` for ``view``: while the form is held (its
    execution waits or runs), that content is held with it."""
    if content is None:
        return
    with _lock:
        form = _held.get(id(view))
        if form is None:
            return
        if not any(shown is content for shown in form.contents):
            form.contents.append(content)
            if hasattr(content, "add_class"):
                content.add_class(BUSY_CLASS)
        held = {id(widget) for widget in form.widgets}
        for widget in tree_widgets(content):
            if id(widget) not in held:
                form.widgets.append(widget)
                _hold_widget(widget)


def _hold_widget(widget):
    holds = widget.__dict__.get(_HOLDS, 0)
    widget.__dict__[_HOLDS] = holds + 1
    if holds == 0:
        # The page's changes come in through set_state; what the system sets
        # from Python does not pass here.
        widget.__dict__["set_state"] = _refusing_set_state(weakref.ref(widget))


def _refusing_set_state(reference):
    def set_state(sync_data):
        """Take the page's state, unless the widget's form is busy: then
        answer with the state as it stands."""
        widget = reference()
        if widget is None:
            return
        with _lock:
            busy = widget.__dict__.get(_HOLDS, 0) > 0
            if busy:
                names = [name for name in sync_data if name in widget.keys]
                widget.__dict__.setdefault(_REFUSED, set()).update(names)
        if not busy:
            type(widget).set_state(widget, sync_data)
        elif names:
            widget.send_state(names)

    return set_state


def _unhold(view):
    form = _held.get(id(view))
    if form is None:
        return
    form.holds -= 1
    if form.holds > 0:
        return
    del _held[id(view)]
    for content in form.contents:
        if hasattr(content, "remove_class"):
            content.remove_class(BUSY_CLASS)
    for widget in form.widgets:
        holds = widget.__dict__.get(_HOLDS, 0) - 1
        if holds > 0:
            widget.__dict__[_HOLDS] = holds
            continue
        widget.__dict__.pop(_HOLDS, None)
        widget.__dict__.pop("set_state", None)
        refused = widget.__dict__.pop(_REFUSED, None)
        if refused and widget.comm is not None:
            # The page shows what the execution used.
            widget.send_state(sorted(refused))
