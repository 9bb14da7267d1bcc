"""Background work that makes and closes widgets takes its turn between the
kernel's messages: a page that asks for every widget's state at once (after a
kernel restart, a reconnect) gets an answer made in one piece."""

import threading
import time

import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from morvantis.helper import utils


def snapshot_of_every_widget():
    # As the kernel answers a page that restores its widgets: one pass.
    return {widget.model_id: widget.get_state() for widget in _instances.values()}


@pytest.fixture
def kernel_loop(monkeypatch):
    """A loop on this (the main) thread that stands for the kernel's."""
    from tornado.ioloop import IOLoop

    loop = IOLoop()
    monkeypatch.setattr(utils, "_kernel_loop", lambda: loop)
    yield loop
    loop.close()


def test_snapshots_never_see_a_build_half_done(kernel_loop):
    from morvantis.wrangler import create_dataframe_ui

    df = pd.DataFrame({"a": range(50), "t": ["x"] * 50})

    def build_and_close():
        for _ in range(3):
            create_dataframe_ui(df, {"df": df}, df_name="df").close()

    threads = [utils.execute_asynchronously(build_and_close) for _ in range(3)]
    failures, snapshots = [], []

    def snapshot():
        try:
            snapshot_of_every_widget()
            snapshots.append(1)
        except (RuntimeError, AttributeError) as error:  # a dict changed, a widget closed
            failures.append(repr(error))
        if any(thread.is_alive() for thread in threads):
            kernel_loop.call_later(0.002, snapshot)
        else:
            kernel_loop.stop()

    kernel_loop.add_callback(snapshot)
    kernel_loop.start()
    assert failures == [] and snapshots


def test_work_goes_on_beside_a_kernel_busy_with_a_long_message(kernel_loop, monkeypatch):
    monkeypatch.setattr(utils, "TURN_WAIT", 0.05)
    ran = threading.Event()
    thread = utils.execute_asynchronously(ran.set)  # the loop does not run: a cell still runs
    assert ran.wait(5)
    thread.join(5)


def test_the_kernel_waits_for_long_work_only_so_long(kernel_loop, monkeypatch):
    monkeypatch.setattr(utils, "TURN_HOLD", 0.1)
    release = threading.Event()
    thread = utils.execute_asynchronously(release.wait, 10)
    started = time.monotonic()
    kernel_loop.add_callback(kernel_loop.stop)  # the next message
    kernel_loop.start()
    assert time.monotonic() - started < 2  # handled after TURN_HOLD, not after the work
    release.set()
    thread.join(5)


def test_a_build_in_the_background_patches_no_library_hook():
    import ipywidgets

    from morvantis.wrangler import create_dataframe_ui

    hook = ipywidgets.Widget._widget_construction_callback
    df = pd.DataFrame({"a": [1, 2]})
    root = []
    utils.execute_asynchronously(lambda: root.append(create_dataframe_ui(df, {"df": df}, df_name="df"))).join(30)
    assert ipywidgets.Widget._widget_construction_callback is hook
    root[0].close()
