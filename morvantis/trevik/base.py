"""Bases of the analysis views: widgets whose content comes from a set-up hook.

``Embeddable`` builds its content in its constructor; ``AsyncEmbeddable`` shows a
loading indicator and builds it in the background. Both hand every constructor
argument to the hook ``init_embeddable`` and keep the keyword ``frame_keeper``.
"""

import contextlib
import html
import threading
import warnings

import ipywidgets as widgets

from morvantis.helper import execute_asynchronously

# ``warnings.catch_warnings`` changes process-wide state: every view that
# silences a library's warnings takes this one lock, so two never interleave.
_WARNINGS_LOCK = threading.RLock()


@contextlib.contextmanager
def silenced_warnings(category=Warning, message=""):
    """Ignore the warnings of ``category`` whose text starts with the pattern
    ``message`` while the block runs (for a library's noise inside a view's
    own work)."""
    with _WARNINGS_LOCK, warnings.catch_warnings():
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
    """A view built by its hook ``init_embeddable`` when it is created."""

    def __init__(self, *args, **kwargs):
        super().__init__()
        self.frame_keeper = kwargs.get("frame_keeper")
        self.init_embeddable(*args, **kwargs)

    def init_embeddable(self, *args, **kwargs):
        """Build the view's content; subclasses override it."""
        raise NotImplementedError

    def set_content(self, *content):
        """Show the given widgets, in order, as the view's content."""
        self.children = list(content)


class AsyncEmbeddable(Embeddable):
    """A view that shows ``loading`` while its hook runs in the background.
    A failing hook leaves its escaped error in the view's place."""

    def __init__(self, *args, **kwargs):
        widgets.VBox.__init__(self)
        self.frame_keeper = kwargs.get("frame_keeper")
        self.loading = get_loading_widget()
        self.set_content(self.loading)
        execute_asynchronously(self._run_init_embeddable, *args, **kwargs)

    def _run_init_embeddable(self, *args, **kwargs):
        try:
            self.init_embeddable(*args, **kwargs)
        except Exception as exception:  # shown in the view's place, not lost
            self.set_content(error_widget(exception))
