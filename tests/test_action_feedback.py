"""What the side window tells while steps run in the background as in a
kernel: the loading indicator shows until the last queued step has ended,
and a step's error stays until the user acts on it, whatever other steps end
meanwhile."""

import threading

import pandas as pd
import pytest

from morvantis import _environment, config
from morvantis.helper.gui_outlets import Window, show_loader_and_maybe_error_modal
from morvantis.transformations import user_snippet as us
from morvantis.wrangler import create_dataframe_ui
from tests.support import wait_until_idle

WAIT = 30  # seconds; generous for a busy machine


def _session_of(df):
    """An interface on ``df`` whose steps' code can wait on the semaphores
    ``started`` and ``proceed``; yields its manager and the namespace."""
    symbols = {"df": df, "started": threading.Semaphore(0), "proceed": threading.Semaphore(0)}
    root = create_dataframe_ui(df, symbols, df_name="df")
    yield root.frame_keeper, symbols
    symbols["proceed"].release(10)  # a failed test leaves no step waiting
    wait_until_idle(root.frame_keeper)
    root.close()


@pytest.fixture
def session(background):
    config.set_option("global.undo_levels", 100)
    yield from _session_of(pd.DataFrame({"n": [1, 2, 3]}))


def open_step(keeper, code):
    """Open a custom-code form through the main tab and type ``code``."""
    wrangler = keeper.wrangler
    wrangler.open_transformation(us.UserSnippet)
    step = wrangler.side_window_outlet.displayed_views()[-1]
    step.input_.value = code
    return step


def displayed(widget):
    return widget.layout.display != "none"


def error_texts(window):
    """The texts of the errors the window shows (each followed by its close control)."""
    if not displayed(window.error_outlet):
        return []
    return [child.value for child in window.error_outlet.children if hasattr(child, "value")]


# --- errors ---------------------------------------------------------------------------


def test_a_queued_steps_error_stays_while_later_steps_end(session):
    keeper, _symbols = session
    side = keeper.wrangler.side_window_outlet
    a = open_step(keeper, "(__import__('time').sleep(0.4), df.assign(a=1))[1]")
    a.execute()
    b = open_step(keeper, "raise ValueError('boom')")
    b.execute()  # while a runs
    c = open_step(keeper, "df.assign(c=2)")
    c.execute()
    wait_until_idle(keeper)

    assert list(keeper.get_current_df().columns) == ["n", "a", "c"]
    assert len(keeper.transformations) == 2
    texts = error_texts(side)
    assert len(texts) == 1 and "ValueError" in texts[0] and "boom" in texts[0]
    assert side.is_visible() and displayed(side)

    # The user closes it: the window, which shows nothing else, goes away.
    side.error_outlet.children[1].click()
    assert error_texts(side) == [] and not side.is_visible()


@pytest.mark.parametrize("act", ["reopen", "run again", "close the window"])
def test_a_steps_error_goes_when_the_user_acts_on_it(session, act):
    keeper, _symbols = session
    wrangler, side = keeper.wrangler, keeper.wrangler.side_window_outlet
    step = open_step(keeper, "df.assign(s=1)")
    step.execute()
    wait_until_idle(keeper)
    wrangler.display_transformation(step)  # edited again
    step.input_.value = "raise ValueError('boom')"
    step.execute()
    wait_until_idle(keeper)
    assert ["boom" in text for text in error_texts(side)] == [True]

    if act == "reopen":
        wrangler.display_transformation(step)
        assert side.does_display(step)
    elif act == "run again":
        step.input_.value = "df.assign(s=2)"
        step.execute()
        assert error_texts(side) == []  # from the click on
        wait_until_idle(keeper)
        assert keeper.get_current_df()["s"].tolist() == [2, 2, 2]
    else:
        side.close_button.click()
        assert not side.is_visible()
    assert error_texts(side) == []


def test_each_views_error_stays_until_its_own_is_acted_on(background):
    class View:
        pass

    window = Window()
    first, second = View(), View()
    window.show_error("first <b>failed</b>", source=first)
    window.show_error("second failed", source=second)
    window.show_error("first failed again", source=first)  # replaces its own earlier one
    assert error_texts(window) == ["second failed", "first failed again"]
    window.show_view(second)  # shown again
    assert error_texts(window) == ["first failed again"]
    window.show_error("no view", source=None)
    window.error_outlet.children[1].click()  # the close control of the first's error
    assert error_texts(window) == ["no view"]
    window.hide_error()
    assert error_texts(window) == [] and window.error_outlet.children == ()
    window.close()


@pytest.mark.parametrize(
    "code, shown",
    [
        ("raise SystemExit(3)", "<b>SystemExit</b>: 3"),
        ("raise KeyboardInterrupt('stop here')", "<b>KeyboardInterrupt</b>: stop here"),
        ("raise GeneratorExit('generator gone')", "<b>GeneratorExit</b>: generator gone"),
        ("import asyncio\nraise asyncio.CancelledError('cancelled')", "<b>CancelledError</b>: cancelled"),
        ("raise BaseException('b')", "<b>BaseException</b>: b"),
        ("class Stop(BaseException): pass\nraise Stop('halt')", "<b>Stop</b>: halt"),
        # Made by type() in a namespace without __name__: the class has no
        # __module__, which the standard traceback formatting needs.
        ("raise type('Odd', (BaseException,), {})('odd one')", "<b>Odd</b>: odd one"),
        (
            "class Mute(Exception):\n    def __str__(self):\n        raise RuntimeError('no text')\nraise Mute()",
            "<b>Mute</b>",
        ),
    ],
)
def test_whatever_the_users_code_raises_is_shown_like_any_error(session, capfd, code, shown):
    keeper, _symbols = session
    side = keeper.wrangler.side_window_outlet
    failing = open_step(keeper, code)
    failing.execute()
    failing.execute()  # clicked twice: the worker survived the first
    wait_until_idle(keeper)
    texts = error_texts(side)
    assert len(texts) == 1 and shown in texts[0]
    assert side.does_display(failing)

    open_step(keeper, "df.assign(after=1)").execute()  # the queue goes on
    wait_until_idle(keeper)
    assert list(keeper.get_current_df().columns) == ["n", "after"]
    assert capfd.readouterr().err == ""


# --- forms opened while a step runs ------------------------------------------------------


@pytest.mark.parametrize("opened_while_running", [False, True], ids=["opened-before", "opened-while-running"])
def test_a_form_opened_while_a_step_runs_stays_with_what_the_user_typed(background, opened_while_running):
    from morvantis.transformation_plugins import text_column_ops as tco

    df = pd.DataFrame({"t": ["ab", "cd"]})
    symbols = {"df": df, "started": threading.Semaphore(0), "proceed": threading.Semaphore(0)}
    root = create_dataframe_ui(df, symbols, df_name="df")
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    side = wrangler.side_window_outlet

    def open_uppercase():
        wrangler.open_transformation(tco.ToUppercase)
        return side.displayed_views()[-1]

    try:
        slow = us.UserSnippet(frame_keeper=keeper)  # as run from a cell: no form in the side window
        slow.input_.value = GATED
        form = None if opened_while_running else open_uppercase()
        slow.execute()
        assert symbols["started"].acquire(timeout=WAIT)
        form = form or open_uppercase()
        form.test_set_to_uppercase_input(["t"])
        form.new_column_name_suffix_input.value = "_big"
        symbols["proceed"].release()
        wait_until_idle(keeper)
        assert list(keeper.get_current_df().columns) == ["t", "g"]
        # A form made for the DataFrame before the step closes with the
        # change; one the user opened while the step ran is theirs.
        assert (side.does_display(form), side.is_visible()) == (opened_while_running, opened_while_running)
        if opened_while_running:
            assert (form.columns_input.value, form.new_column_name_suffix_input.value) == (["t"], "_big")
            form.execute()
            wait_until_idle(keeper)
            assert keeper.get_current_df()["t_big"].tolist() == ["AB", "CD"]
    finally:
        symbols["proceed"].release(10)
        wait_until_idle(keeper)
        root.close()


@pytest.fixture
def text_session(background):
    yield from _session_of(pd.DataFrame({"t": ["ab", "cd", "ef"]}))


@pytest.mark.parametrize("clicked", ["step", "undo"])
def test_a_form_opened_while_an_action_waits_its_turn_stays_with_what_the_user_typed(text_session, clicked):
    from morvantis.transformation_plugins import text_column_ops as tco

    keeper, symbols = text_session
    wrangler, side = keeper.wrangler, keeper.wrangler.side_window_outlet
    if clicked == "undo":
        open_step(keeper, "df.assign(u=1)").execute()
        wait_until_idle(keeper)
    slow = us.UserSnippet(frame_keeper=keeper)  # as run from a cell: no form in the side window
    slow.input_.value = GATED
    slow.execute()
    assert symbols["started"].acquire(timeout=WAIT)
    # Clicked while the slow step runs: it waits its turn.
    if clicked == "step":
        open_step(keeper, "df.assign(w=2)").execute()
    else:
        wrangler.undo_button.click()
    # The user opens a form meanwhile and fills it in.
    wrangler.open_transformation(tco.ToUppercase)
    form = side.displayed_views()[-1]
    form.test_set_to_uppercase_input(["t"])
    form.new_column_name_suffix_input.value = "_big"
    symbols["proceed"].release()
    wait_until_idle(keeper)

    expected = {"step": ["t", "g", "w"], "undo": ["t", "u"]}[clicked]
    assert list(keeper.get_current_df().columns) == expected
    # The form was opened after the click: it was made for what the click brings, and stays.
    assert side.does_display(form) and side.is_visible()
    assert (form.columns_input.value, form.new_column_name_suffix_input.value) == (["t"], "_big")
    form.execute()
    wait_until_idle(keeper)
    assert keeper.get_current_df()["t_big"].tolist() == ["AB", "CD", "EF"]


# --- a form rendered while a queued action starts ------------------------------------------


class HeldForm(us.UserSnippet):
    """A custom-code form whose render waits halfway (after the window shows
    it) until ``hold`` returns."""

    hold = None

    def render(self, *args, **kwargs):
        hold, type(self).hold = type(self).hold, None  # the first render only
        if hold is not None:
            hold()
        return super().render(*args, **kwargs)


class WatchedLock:
    """A window's lock that calls ``on_wait`` whenever a thread other than
    the test's asks for it."""

    def __init__(self, lock, on_wait):
        self._lock, self._on_wait = lock, on_wait

    def acquire(self, blocking=True, timeout=-1):
        if threading.current_thread() is not threading.main_thread():
            self._on_wait()
        return self._lock.acquire(blocking, timeout)

    def release(self):
        self._lock.release()

    def __enter__(self):
        self.acquire()
        return self

    def __exit__(self, *exc_info):
        self.release()


def test_a_form_rendered_while_a_queued_undo_starts_is_shown_whole_and_stays(session):
    keeper, symbols = session
    wrangler, side = keeper.wrangler, keeper.wrangler.side_window_outlet
    open_step(keeper, "df.assign(a=1)").execute()
    wait_until_idle(keeper)
    open_step(keeper, GATED).execute()
    assert symbols["started"].acquire(timeout=WAIT)
    wrangler.undo_button.click()  # waits behind the running step

    # The form's render goes on once the queue has got as far as it can: the
    # undo has closed what it closes, or an action waits to close forms until
    # the render has ended.
    go_on, holding = threading.Event(), threading.Event()
    change_seen = wrangler.df_did_change

    def df_did_change():
        change_seen()
        if keeper.redo_transformations:  # the undo's change
            go_on.set()

    def hold():
        holding.set()
        symbols["proceed"].release()  # the running step ends, the undo starts
        go_on.wait(WAIT)

    wrangler.df_did_change = df_did_change
    side.views_lock = WatchedLock(getattr(side, "views_lock", threading.RLock()),
                                  on_wait=lambda: holding.is_set() and go_on.set())
    HeldForm.hold = hold
    try:
        wrangler.open_transformation(HeldForm)
        wait_until_idle(keeper)
    finally:
        HeldForm.hold = None
    assert list(keeper.get_current_df().columns) == ["n", "a"]  # the running step was undone
    # The form was opened after the undo's click: it is shown whole, and stays.
    assert error_texts(side) == []
    assert [type(view) for view in side.displayed_views()] == [HeldForm] and side.is_visible()
    form = side.displayed_views()[-1]
    assert form.input_.comm is not None and form.execute_button.comm is not None
    form.input_.value = "df.assign(b=2)"
    form.execute()
    wait_until_idle(keeper)
    assert list(keeper.get_current_df().columns) == ["n", "a", "b"]


# --- the loading indicator --------------------------------------------------------------

# Each run says it started and waits until the test lets it end.
GATED = "(started.release(), proceed.acquire(timeout=60), df.assign(g=1))[2]"


@pytest.mark.parametrize("same_form", [True, False], ids=["one-form-twice", "two-forms"])
def test_the_loader_shows_until_the_last_queued_step_has_ended(session, same_form):
    keeper, symbols = session
    started, proceed = symbols["started"], symbols["proceed"]
    side = keeper.wrangler.side_window_outlet
    first = open_step(keeper, GATED)
    first.execute()
    second = first if same_form else open_step(keeper, GATED)
    second.execute()
    assert displayed(side.loader_outlet)  # from the click on

    assert started.acquire(timeout=WAIT)
    proceed.release()  # the first ends ...
    assert started.acquire(timeout=WAIT)  # ... and the second runs
    assert displayed(side.loader_outlet)
    proceed.release()
    wait_until_idle(keeper)
    assert not displayed(side.loader_outlet)
    assert list(keeper.get_current_df().columns) == ["n", "g"]
    assert len(keeper.transformations) == (1 if same_form else 2)


def test_the_loader_counts_the_executions_of_the_window_in_sync_mode(monkeypatch):
    """Also when executions run on the caller's thread, one nested in another."""
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)
    window, seen = Window(), []

    class View:
        outlet = window

        @show_loader_and_maybe_error_modal
        def outer(self):
            self.inner()
            seen.append(("after inner", displayed(window.loader_outlet)))
            raise ValueError("outer failed")

        @show_loader_and_maybe_error_modal
        def inner(self):
            seen.append(("inner", displayed(window.loader_outlet)))

    View().outer()
    assert seen == [("inner", True), ("after inner", True)]
    assert not displayed(window.loader_outlet)
    assert "outer failed" in error_texts(window)[0]
    window.close()
