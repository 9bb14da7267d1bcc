"""The view bases: the hook receives the constructor's arguments, the async
base shows a loading indicator while the hook runs in the background, and a
failing hook leaves its escaped error in the view's place. A view built in
the background closes its loading text when the build ends, and what a build
makes after its view was closed is closed too."""

import threading
import time

import ipywidgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from morvantis import _environment
from morvantis.trevik.base import (
    AsyncEmbeddable,
    ColumnsReducer,
    Embeddable,
    css_spinner,
    embeddable_plain_async,
    embeddable_with_outlet_async,
    get_loading_widget,
)
from morvantis.widgets._ownership import close_tree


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


class ShowsAgain(AsyncEmbeddable):
    """Shows its widgets in turn, each several times, as views that redraw do."""

    def init_embeddable(self, **kwargs):
        a, b = ipywidgets.HTML("a"), ipywidgets.VBox([ipywidgets.Button()])
        progress = self.progress_bar()
        # None stands for the loading text, as the view reads it at that moment.
        self.steps = [(a,), (b,), (a, b), (None,), (a,), (progress, None), (progress, b), (b,), (None,), (a, b)]
        self.seen = []
        for content in self.steps:
            content = tuple(self.loading if widget is None else widget for widget in content)
            self.set_content(*content)
            self.seen.append([widget.comm is not None for widget in self.children])
        self.made = (a, b, progress)


class ShowsAgainAtOnce(Embeddable):
    init_embeddable = ShowsAgain.init_embeddable


@pytest.mark.parametrize("asynchronous", [False, True], ids=["embeddable", "async embeddable"])
def test_a_view_shows_its_widgets_and_the_loading_text_again_any_number_of_times(monkeypatch, asynchronous):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    threads, before = set(threading.enumerate()), set(_instances)
    view = ShowsAgain() if asynchronous else ShowsAgainAtOnce()
    wait_for_builds(threads)
    # Every content shown was open, and the view shows the last one.
    assert [all(open_ for open_ in seen) for seen in view.seen] == [True] * len(view.steps)
    a, b, progress = view.made
    assert list(view.children) == [a, b]
    # What the view made stays open while it lives; what the box made
    # closed once it was shown no more.
    assert [widget.comm is not None for widget in (a, b, progress)] == [True, True, False]
    assert [widget for widget in opened_since(before) if isinstance(widget, ipywidgets.HTML) and css_spinner() in widget.value] == []
    close_tree(view)
    assert opened_since(before) == []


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


# --- views built in the background: their loading text, and a close before the end ---------

ASYNC_KINDS = ["plain", "with outlet", "async embeddable"]


def background_view(kind, build):
    """A view of ``kind`` that shows what ``build()`` returns, built in the background."""
    if kind == "plain":
        return embeddable_plain_async(lambda **kwargs: build())()
    if kind == "with outlet":

        def fill(outlet=None, loading=None, **kwargs):
            outlet.children = [build()]

        return embeddable_with_outlet_async(fill)()

    class Built(AsyncEmbeddable):
        def init_embeddable(self, **kwargs):
            self.set_content(ipywidgets.FloatProgress(), self.loading)  # as the score views do
            self.set_content(build())

    return Built()


def opened_since(before):
    return [_instances[key] for key in set(_instances) - before if key in _instances]


def wait_for_builds(threads_before):
    def ended():
        return not [t for t in threading.enumerate() if t.name == "morvantis-background" and t not in threads_before]

    wait_for(ended, 60)


@pytest.mark.parametrize("fails", [False, True], ids=["built", "failed"])
@pytest.mark.parametrize("kind", ASYNC_KINDS)
def test_a_built_view_closes_its_loading_text_and_leaves_nothing_after_its_close(monkeypatch, kind, fails):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    threads, before = set(threading.enumerate()), set(_instances)

    def build():
        if fails:
            raise ValueError("no data")
        return ipywidgets.VBox([ipywidgets.HTML("done")])

    view = background_view(kind, build)
    wait_for_builds(threads)
    shown = [widget for widget in opened_since(before) if isinstance(widget, ipywidgets.HTML)]
    error = '<pre class="morvantis-view-error">ValueError: no data</pre>'
    assert [widget.value for widget in shown] == ([error] if fails else ["done"])
    close_tree(view)
    assert opened_since(before) == []


@pytest.mark.parametrize("kind", ASYNC_KINDS)
def test_a_view_closed_before_its_build_ends_closes_what_the_build_makes(monkeypatch, kind):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    threads, before = set(threading.enumerate()), set(_instances)
    started, release = threading.Event(), threading.Event()

    def build():
        started.set()
        release.wait(60)
        return ipywidgets.VBox([ipywidgets.HTML("done"), ipywidgets.Button()])

    try:
        view = background_view(kind, build)
        assert started.wait(60)
        close_tree(view)  # its interface closes while the view builds
    finally:
        release.set()
    wait_for_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []


def test_the_columns_reducer_closes_what_it_showed_for_the_choice_before():
    df = pd.DataFrame({f"c{number}": [number] for number in range(101)})
    reducer = ColumnsReducer(
        df, max_columns=100, on_render=lambda df_column_indices: ipywidgets.VBox([ipywidgets.HTML(str(len(df_column_indices)))])
    )
    (first,) = reducer.outlet.children
    reducer.render_button.click()  # "Show"
    (second,) = reducer.outlet.children
    assert second is not first and second.children[0].value == "100"
    assert first.comm is None and first.children[0].comm is None
    close_tree(reducer)
