"""The view bases: the hook receives the constructor's arguments, the async
base shows a loading indicator while the hook runs in the background, and a
failing hook leaves its escaped error in the view's place."""

import threading
import time

import ipywidgets
import pytest

from morvantis import _environment
from morvantis.trevik.base import AsyncEmbeddable, Embeddable, css_spinner, get_loading_widget


class Recorder(Embeddable):
    def init_embeddable(self, *args, **kwargs):
        self.received = (args, kwargs)
        self.set_content(ipywidgets.HTML("a"), ipywidgets.HTML("b"))


def test_the_hook_gets_every_argument_and_the_manager_is_kept():
    keeper = object()
    view = Recorder(1, "x", frame_keeper=keeper, other=2)
    assert view.received == ((1, "x"), {"frame_keeper": keeper, "other": 2})
    assert view.frame_keeper is keeper
    assert [child.value for child in view.children] == ["a", "b"]
    assert Recorder().frame_keeper is None


def test_the_loading_widget_shows_the_spinner():
    assert css_spinner() in get_loading_widget().value


def wait_for(condition, seconds=5.0):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, "condition not reached"
        time.sleep(0.01)


def test_the_async_base_shows_loading_until_the_hook_is_done(monkeypatch):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    release = threading.Event()

    class Slow(AsyncEmbeddable):
        def init_embeddable(self, text, frame_keeper=None):
            release.wait(5)
            self.set_content(ipywidgets.HTML(text))

    view = Slow("done", frame_keeper="keeper")
    assert view.children == (view.loading,) and view.frame_keeper == "keeper"
    release.set()
    wait_for(lambda: view.children and view.children[0] is not view.loading)
    assert view.children[0].value == "done"


@pytest.mark.usefixtures("sync_mode")
def test_a_failing_hook_shows_its_escaped_error():
    class Failing(AsyncEmbeddable):
        def init_embeddable(self):
            raise ValueError("<script>alert(1)</script>")

    (note,) = Failing().children
    assert "ValueError: &lt;script&gt;alert(1)&lt;/script&gt;" in note.value and "<script>" not in note.value
