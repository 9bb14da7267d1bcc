import threading

import pytest

from morvantis import _environment
from morvantis.helper import MorvantisError, execute_asynchronously
from morvantis.helper.gui_outlets import (
    TabWindow,
    Window,
    WindowToBeOverriden,
    WindowWithLoaderAndErrorModal,
    show_loader_and_maybe_error_modal,
)
from morvantis.widgets import Tab


def _displayed(widget):
    return widget.layout.display != "none"


# --- execute_asynchronously -----------------------------------------------------------


def test_execute_asynchronously_in_sync_mode_runs_at_once_and_raises(sync_mode):
    calls = []
    assert execute_asynchronously(calls.append, "x") is None
    assert calls == ["x"]
    with pytest.raises(ZeroDivisionError):
        execute_asynchronously(lambda: 1 / 0)


def test_execute_asynchronously_runs_in_the_background():
    release, done, seen = threading.Event(), threading.Event(), []

    def work(value):
        release.wait(5)
        seen.append((value, threading.current_thread() is not threading.main_thread()))
        done.set()

    thread = execute_asynchronously(work, value=7)
    assert seen == []  # returned before the work ran
    release.set()
    thread.join(5)
    assert seen == [(7, True)]


def test_a_background_exception_is_reported_not_lost(usage_log, capsys):
    def failing():
        raise KeyError("missing column")

    execute_asynchronously(failing).join(5)
    errors = [e for e in usage_log if e.kind == "error"]
    assert len(errors) == 1 and errors[0].details["error"].type == "KeyError"
    assert "missing column" in errors[0].details["error"].traceback
    assert "missing column" in capsys.readouterr().err


class _FakeClocks:
    """Wall clock and the main thread's CPU clock, advanced only by sleeps:
    a busy main thread uses the CPU for all of the time slept, an idle one none."""

    def __init__(self, busy):
        self.busy = busy
        self.now = 100.0
        self.cpu = 0.0

    def perf_counter(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds
        if self.busy:
            self.cpu += seconds

    def clock_gettime(self, clock):
        return self.cpu


@pytest.mark.parametrize("busy", [False, True])
def test_background_work_pauses_while_the_main_thread_works_and_not_for_good(monkeypatch, busy):
    from morvantis.helper import background

    clocks = _FakeClocks(busy)
    monkeypatch.setattr(background, "time", clocks)
    monkeypatch.setattr(background, "_main_thread_cpu_clock", lambda: 1)
    monkeypatch.setattr(background._yield_state, "last", None, raising=False)
    start = clocks.now
    background.yield_to_main_thread(max_wait=0.2)
    waited = clocks.now - start
    if busy:  # paused, and not for good
        assert 0.2 <= waited < 0.2 + 2 * background.YIELD_WINDOW
    else:  # one look, then on
        assert waited == pytest.approx(background.YIELD_WINDOW)


def test_background_work_leaves_the_switch_interval_alone():
    import sys

    interval = sys.getswitchinterval()
    seen = []
    execute_asynchronously(lambda: seen.append(sys.getswitchinterval())).join(5)
    assert seen == [interval]  # a process-wide setting is the user's


def _yield_in_background(max_wait):
    """Starts a thread that gives way to the main thread; the event is set
    when the give-way has returned."""
    from morvantis.helper import background

    resumed = threading.Event()

    def give_way():
        background.yield_to_main_thread(max_wait=max_wait)
        resumed.set()

    thread = threading.Thread(target=give_way)
    thread.start()
    return thread, resumed


def test_background_work_waits_while_the_main_thread_has_priority():
    from morvantis.helper import background

    with background.main_thread_priority():
        with background.main_thread_priority():  # blocks nest
            thread, resumed = _yield_in_background(max_wait=10)
        assert background.main_thread_has_priority()
        assert not resumed.wait(0.1)  # paused while the outer block runs
    assert not background.main_thread_has_priority()
    assert resumed.wait(5)  # and on as soon as it ended
    thread.join(5)


def test_priority_pause_ends_after_its_longest_wait():
    from morvantis.helper import background

    with background.main_thread_priority():
        thread, resumed = _yield_in_background(max_wait=0.05)
        assert resumed.wait(5)  # while the main thread still has priority
    thread.join(5)


def test_priority_off_the_main_thread_changes_nothing():
    from morvantis.helper import background

    seen = []

    def elsewhere():
        with background.main_thread_priority():
            seen.append(background.main_thread_has_priority())

    thread = threading.Thread(target=elsewhere)
    thread.start()
    thread.join(5)
    assert seen == [False]


# --- windows ------------------------------------------------------------------------


class View:
    def __init__(self, message=None):
        self.message = message
        self.events = []

    def get_exception_message(self, exception):
        return self.message

    def tab_got_selected(self):
        self.events.append("selected")

    def df_did_change(self):
        self.events.append("changed")


def test_window_shows_the_top_view_and_restores_the_one_beneath():
    window, first, second = Window(), View(), View()
    window.show_view(first)
    window.set_title("First <view>")
    content = Window()
    window.set_content(content)
    assert window.does_display(first)
    assert "First &lt;view&gt;" in window.title_outlet.value
    assert window.content_outlet.children == (content,)

    window.push_view(second)
    assert window.does_display(second) and not window.does_display(first)
    assert window.content_outlet.children == ()
    window.pop_view()
    assert window.does_display(first)
    assert window.content_outlet.children == (content,)
    assert "First" in window.title_outlet.value

    window.hide()
    assert not window.is_visible() and not _displayed(window)
    window.show()
    assert window.is_visible() and _displayed(window)


def test_window_classes():
    assert isinstance(WindowWithLoaderAndErrorModal(), Window)
    placeholder = WindowToBeOverriden()
    assert not placeholder.does_display(View()) and not placeholder.is_visible()


class Section:
    def __init__(self):
        self.calls, self.active_window = [], None

    def register_window(self, window):
        self.calls.append(("register", window))

    def activate_tab(self, window):
        self.calls.append(("activate", window))
        self.active_window = window
        window.tab_got_selected()


def test_tab_window_registers_activates_and_forwards_events():
    section, view, tab, box = Section(), View(), Tab(closable=True), Window()
    window = TabWindow(section, view, tab, box)
    assert section.calls == [("register", window), ("activate", window)]
    assert window.tab is tab and window.outlet is box and box.children == (window,)
    assert isinstance(window, Window)

    window.show_view(view)
    window.set_title("Data")
    assert tab.title == "Data"
    window.tab_got_selected()
    window.df_did_change()
    assert view.events == ["selected", "changed"]
    assert window.is_visible()
    section.active_window = None
    assert not window.is_visible()


# --- the execute decorator ------------------------------------------------------------


class Executable(View):
    def __init__(self, error=None, message=None):
        super().__init__(message)
        self.outlet = Window()
        self.error = error
        self.ran_on = None
        self.loader_was_shown = None

    @show_loader_and_maybe_error_modal
    def run(self, *args, **kwargs):
        self.ran_on = threading.current_thread()
        self.loader_was_shown = _displayed(self.outlet.loader_outlet)
        self.arguments = (args, kwargs)
        if self.error is not None:
            raise self.error


def _error_text(view):
    return view.outlet.error_outlet.children[0].value


def test_decorator_runs_in_the_background_with_a_loader():
    view = Executable()
    view.run(view, 1, key="k").join(5)
    assert view.ran_on is not threading.main_thread()
    assert view.loader_was_shown and not _displayed(view.outlet.loader_outlet)
    assert view.arguments == ((view, 1), {"key": "k"})
    assert not _displayed(view.outlet.error_outlet)


@pytest.mark.parametrize(
    "error, message, expected",
    [
        (ValueError("<b>bad</b> & worse"), None, "&lt;b&gt;bad&lt;/b&gt; &amp; worse"),
        (ValueError("raw"), "The view says <b>no</b>", "The view says <b>no</b>"),
        (MorvantisError("The name <b>1x</b> is not valid"), None, "The name <b>1x</b> is not valid"),
    ],
)
def test_decorator_shows_the_error_instead_of_raising(error, message, expected, usage_log):
    view = Executable(error, message)
    view.run().join(5)  # raises nothing
    assert _displayed(view.outlet.error_outlet)
    assert expected in _error_text(view)
    assert "<b>bad</b>" not in _error_text(view)
    assert not _displayed(view.outlet.loader_outlet)
    logged = [e.details["error"] for e in usage_log if e.kind == "error"]
    assert [(text.type, text.message) for text in logged] == [(type(error).__name__, str(error))]


def test_decorator_in_sync_mode_finishes_before_returning(sync_mode):
    view = Executable(ValueError("boom"))
    assert view.run() is None
    assert view.ran_on is threading.main_thread()
    assert "boom" in _error_text(view)


def test_decorator_shows_the_traceback_when_asked(sync_mode, monkeypatch):
    monkeypatch.setattr(_environment, "SHOW_RAW_EXCEPTIONS", True)
    view = Executable(ValueError("<boom>"))
    view.run()
    assert "Traceback" in _error_text(view) and "<pre>" in _error_text(view)
    assert "&lt;boom&gt;" in _error_text(view)


def test_decorator_survives_a_failing_get_exception_message(sync_mode):
    view = Executable(ValueError("original"))
    view.get_exception_message = lambda exception: 1 / 0
    view.run()
    assert "original" in _error_text(view)


def test_a_new_execution_clears_the_previous_error(sync_mode):
    view = Executable(ValueError("first"))
    view.run()
    view.error = None
    view.run()
    assert not _displayed(view.outlet.error_outlet)
