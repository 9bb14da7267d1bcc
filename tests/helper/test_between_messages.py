"""Background work that makes and closes widgets takes its turn between the
kernel's messages: a page that asks for every widget's state at once (after a
kernel restart, a reconnect) gets an answer made in one piece."""

import threading
import time

import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from morvantis.helper import background


def snapshot_of_every_widget(left_by_earlier_tests=frozenset()):
    # As the kernel answers a page that restores its widgets: one pass over
    # them all (the widgets earlier tests left open are passed over: their
    # states are theirs to answer for).
    return {widget.model_id: widget.get_state() for key, widget in _instances.items()
            if key not in left_by_earlier_tests}


@pytest.fixture
def kernel_loop(monkeypatch):
    """A loop on a thread of its own that stands for the kernel's main thread
    (this test's thread may run a loop of its own already)."""
    import asyncio

    from tornado.ioloop import IOLoop

    started, holder = threading.Event(), {}

    def run():
        asyncio.set_event_loop(asyncio.new_event_loop())
        holder["loop"] = IOLoop.current()
        started.set()
        holder["loop"].start()

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    assert started.wait(5)
    loop = holder["loop"]
    monkeypatch.setattr(background, "_kernel_loop", lambda: loop)
    yield loop
    loop.add_callback(loop.stop)
    thread.join(5)


def test_snapshots_never_see_a_build_half_done(kernel_loop, monkeypatch):
    from morvantis.wrangler import create_dataframe_ui

    # The bounds on waiting and holding have tests of their own; here they
    # must not end a turn on a slow machine.
    monkeypatch.setattr(background, "TURN_WAIT", 60.0)
    monkeypatch.setattr(background, "TURN_HOLD", 60.0)

    df = pd.DataFrame({"a": range(50), "t": ["x"] * 50})

    def build_and_close():
        for _ in range(3):
            create_dataframe_ui(df, {"df": df}, df_name="df").close()

    earlier = frozenset(_instances)
    threads = [background.execute_asynchronously(build_and_close) for _ in range(3)]
    failures, snapshots, finished = [], [], threading.Event()

    def snapshot():  # a message of the page, handled by the kernel's loop
        try:
            snapshot_of_every_widget(earlier)
            snapshots.append(1)
        except (RuntimeError, AttributeError) as error:  # a dict changed, a widget closed
            failures.append(repr(error))
        if any(thread.is_alive() for thread in threads):
            kernel_loop.call_later(0.002, snapshot)
        else:
            finished.set()

    kernel_loop.add_callback(snapshot)
    assert finished.wait(120)
    assert failures == [] and snapshots


def test_work_goes_on_beside_a_kernel_busy_with_a_long_message(kernel_loop, monkeypatch):
    monkeypatch.setattr(background, "TURN_WAIT", 0.05)
    cell_ends = threading.Event()
    kernel_loop.add_callback(cell_ends.wait, 10)  # a cell that runs on
    ran = threading.Event()
    thread = background.execute_asynchronously(ran.set)
    assert ran.wait(5)
    cell_ends.set()
    thread.join(5)


def test_the_kernel_waits_for_long_work_only_so_long(kernel_loop, monkeypatch):
    monkeypatch.setattr(background, "TURN_HOLD", 0.1)
    release, handled = threading.Event(), threading.Event()
    thread = background.execute_asynchronously(release.wait, 10)
    deadline = time.monotonic() + 5
    while not background._turn_state["holding"]:  # until the work has its turn
        assert time.monotonic() < deadline
        time.sleep(0.001)
    started = time.monotonic()
    kernel_loop.add_callback(handled.set)  # the next message
    assert handled.wait(5)
    assert time.monotonic() - started < 2  # handled after TURN_HOLD, not after the work
    release.set()
    thread.join(5)


def test_a_build_in_the_background_patches_no_library_hook():
    import ipywidgets

    from morvantis.wrangler import create_dataframe_ui

    hook = ipywidgets.Widget._widget_construction_callback
    df = pd.DataFrame({"a": [1, 2]})
    root = []
    background.execute_asynchronously(lambda: root.append(create_dataframe_ui(df, {"df": df}, df_name="df"))).join(30)
    assert ipywidgets.Widget._widget_construction_callback is hook
    root[0].close()
