"""Closing the figures a view replaced, once the page is done drawing them.

The page draws a plotly ``FigureWidget`` in the background and, when done,
sends the drawn layout back to the kernel (plotly's ``_js2py_layoutDelta``
state). A figure closed before that message has gone makes the page fail on
it ("no comm channel defined"). So a replaced figure closes once the page has
reported drawing it, at once when it did so already; every other replaced
widget closes at once. A view keeps at most ``WAITING_LIMIT`` replaced
figures waiting and closes the oldest beyond that: a figure that no page drew
(the page replaced it before drawing it, or no page is open).

The one name of plotly's internals used here is ``DRAWN_REPORT``;
tests/views/test_plot_creator.py fails when the pinned plotly renames it.
"""

from morvantis.widgets._ownership import close_tree

DRAWN_REPORT = "_js2py_layoutDelta"
WAITING_LIMIT = 4
_DRAWN = "_mvx_drawn"


class ReplacedFigures:
    """The figures one view replaced that wait for the page's report."""

    def __init__(self):
        self._waiting = []

    def watch(self, figure):
        """Note when the page reports that it drew ``figure``."""
        if DRAWN_REPORT in figure.trait_names():
            figure.observe(_reported, names=DRAWN_REPORT)
            figure.__dict__[_DRAWN] = False

    def retire(self, widget):
        """Close ``widget``, which its view shows no more: a figure the page
        may still be drawing once the page reports it drew it."""
        if widget.__dict__.get(_DRAWN) is not False:
            close_tree(widget)
            return
        widget.__dict__[_WAITING_IN] = self
        self._waiting.append(widget)
        while len(self._waiting) > WAITING_LIMIT:
            close_tree(self._waiting.pop(0))

    def waiting(self):
        return list(self._waiting)

    def _drawn(self, figure):
        if any(waiting is figure for waiting in self._waiting):
            self._waiting = [waiting for waiting in self._waiting if waiting is not figure]
            close_tree(figure)

    def close_owned_widgets(self):
        """Close every figure still waiting (the view closes)."""
        waiting, self._waiting = self._waiting, []
        for figure in waiting:
            close_tree(figure)


_WAITING_IN = "_mvx_waiting_in"


def _reported(change):
    if not change["new"]:
        return  # plotly empties the state once it applied the report
    figure = change["owner"]
    figure.__dict__[_DRAWN] = True
    waiting_in = figure.__dict__.pop(_WAITING_IN, None)
    if waiting_in is not None:
        waiting_in._drawn(figure)
