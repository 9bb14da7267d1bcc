"""Closing the figures a view replaced, once the page is done with them.

The page draws a plotly ``FigureWidget`` in the background and, when done,
sends the drawn layout back to the kernel (plotly's ``_js2py_layoutDelta``
state). A figure closed before that message has gone makes the page fail on
it ("no comm channel defined"). And a page that counts the views of a widget
(ipywidgets' ``_view_count``, which plotly's widget switches on) reports the
count whenever it drops a view: a figure closed before that report has gone
puts "No such comm" into the kernel's log, which the page shows in its log
console. The page drops the view when the view that showed the figure takes
it out, whether to show another figure or to close.

So the page counts no views of a watched figure while it is shown: when the
view closes, the figure closes with it and the page reports nothing. Right
before a view takes a watched figure out (``will_retire``) the page is asked
to count from none, so that dropping its view reports a count below none;
the replaced figure closes (``retire``) once the page has reported drawing
it and dropping its view. Every other replaced widget closes at once. A view
keeps at most ``WAITING_LIMIT`` replaced figures waiting and closes the
oldest beyond that: a figure that no page drew or dropped (the page replaced
it before drawing it, or no page is open).

The page's reports arrive on the kernel's main thread while a view may
replace its figure on a background thread: one lock keeps each figure's
record whole.

The one name of plotly's internals used here is ``DRAWN_REPORT``;
tests/views/test_library_internals.py fails when the pinned plotly renames
it. ``VIEW_COUNT`` is ipywidgets' count of a widget's views in the page
(None: not counted).
"""

import threading

from morvantis.widgets._ownership import close_tree
from morvantis._after_fork import renewed_in_a_child

DRAWN_REPORT = "_js2py_layoutDelta"
VIEW_COUNT = "_view_count"
WAITING_LIMIT = 4
_DRAWN = "_mvx_drawn"
_WAITING_IN = "_mvx_waiting_in"
# The most views the page reported since it was asked to count them.
_VIEWS_COUNTED = "_mvx_views_counted"
# Whether the page is done showing the figure.
_DROPPED = "_mvx_dropped"

_lock = renewed_in_a_child(threading.RLock())


class ReplacedFigures:
    """The figures one view replaced that wait for the page's reports."""

    def __init__(self):
        self._waiting = []

    def watch(self, figure):
        """Note when the page reports that it drew ``figure``; the page
        counts no views of it while it is shown."""
        if DRAWN_REPORT not in figure.trait_names():
            return
        figure.__dict__[_DRAWN] = False
        figure.observe(_reported, names=DRAWN_REPORT)
        if VIEW_COUNT in figure.trait_names():
            figure.observe(_views_reported, names=VIEW_COUNT)
            setattr(figure, VIEW_COUNT, None)

    def will_retire(self, widget):
        """Ask the page to report when it drops its view of ``widget``, a
        watched figure that its view is about to take out."""
        if _DRAWN not in widget.__dict__ or VIEW_COUNT not in widget.trait_names():
            return
        with _lock:
            widget.__dict__[_VIEWS_COUNTED] = 0
            widget.__dict__[_DROPPED] = False
        setattr(widget, VIEW_COUNT, 0)

    def retire(self, widget):
        """Close ``widget``, which its view shows no more: a watched figure
        once the page is done with it."""
        state = widget.__dict__
        beyond = []
        with _lock:
            watched = _DRAWN in state
            if watched and _VIEWS_COUNTED not in state:
                state[_DROPPED] = True  # not counted: the drawing report decides
            waits = watched and not _done_with(widget)
            if waits:
                state[_WAITING_IN] = self
                self._waiting.append(widget)
                if len(self._waiting) > WAITING_LIMIT:
                    beyond = self._waiting[:-WAITING_LIMIT]
                    self._waiting = self._waiting[-WAITING_LIMIT:]
                for figure in beyond:
                    figure.__dict__.pop(_WAITING_IN, None)
        if not waits:
            close_tree(widget)
        for figure in beyond:
            close_tree(figure)

    def waiting(self):
        return list(self._waiting)

    def _release(self, figure):
        """Close ``figure``, which waited here, now that the page is done with it."""
        with _lock:
            if not any(waiting is figure for waiting in self._waiting):
                return
            self._waiting = [waiting for waiting in self._waiting if waiting is not figure]
        close_tree(figure)

    def close_owned_widgets(self):
        """Close every figure still waiting (the view closes)."""
        with _lock:
            waiting, self._waiting = self._waiting, []
        for figure in waiting:
            close_tree(figure)


def _done_with(figure):
    state = figure.__dict__
    return state.get(_DRAWN) is not False and state.get(_DROPPED, False)


def _release_if_done(figure):
    with _lock:
        waiting_in = figure.__dict__.get(_WAITING_IN)
        if waiting_in is None or not _done_with(figure):
            return
        del figure.__dict__[_WAITING_IN]
    waiting_in._release(figure)


def _reported(change):
    if not change["new"]:
        return  # plotly empties the state once it applied the report
    figure = change["owner"]
    with _lock:
        figure.__dict__[_DRAWN] = True
    _release_if_done(figure)


def _views_reported(change):
    figure = change["owner"]
    views = change["new"]
    with _lock:
        state = figure.__dict__
        counted = state.get(_VIEWS_COUNTED)
        if counted is None or views is None:
            return  # not asked to count
        if views > counted:
            # A view shown after the count began: dropped once it goes too.
            state[_VIEWS_COUNTED] = views
            state[_DROPPED] = False
        elif views < counted:
            state[_DROPPED] = True
    _release_if_done(figure)
