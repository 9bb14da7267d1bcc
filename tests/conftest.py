"""Shared fixtures: synchronous mode, the usage log, a fake front end and
clean configuration for every test."""

import atexit

import ipywidgets
import pytest

from morvantis import _environment, config
from morvantis.helper import utils


@pytest.fixture
def sync_mode(monkeypatch):
    """Run background work synchronously, so exceptions reach the test."""
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)


@pytest.fixture
def background(monkeypatch):
    """Run actions on their queue's worker thread, as in a kernel."""
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)


@pytest.fixture
def usage_log():
    """The live list of usage events (``UsageEvent``), empty at the start."""
    utils.clear_usage_log()
    yield utils.USAGE_LOG
    utils.clear_usage_log()


class FakeFrontend(list):
    """The custom messages sent by widgets, as (widget, content) pairs."""

    def reply(self, widget, content, buffers=None):
        """Deliver a custom message from the browser to ``widget``."""
        message = {"content": {"data": {"method": "custom", "content": content}}, "buffers": buffers or []}
        widget._handle_msg(message)


@pytest.fixture
def fake_frontend(monkeypatch):
    """Record every custom widget message instead of sending it."""
    sent = FakeFrontend()

    def send(widget, content, buffers=None):
        sent.append((widget, content))

    monkeypatch.setattr(ipywidgets.Widget, "send", send)
    return sent


@pytest.fixture(autouse=True)
def _reset_configuration():
    switches = (config.SHOW_MORVANTIS_UI, config.SHOW_NEW_VERSION_NOTIFICATION)
    yield
    config.reset_options()
    config.SHOW_MORVANTIS_UI, config.SHOW_NEW_VERSION_NOTIFICATION = switches


@pytest.fixture(autouse=True)
def _no_shell_left_behind():
    # ipywidgets' Output makes IPython's shell singleton to format what it
    # shows; a later test that runs outside IPython must not find it.
    from IPython.core.interactiveshell import InteractiveShell

    existed = InteractiveShell.initialized()
    yield
    if not existed and InteractiveShell.initialized():
        _retire(InteractiveShell.instance())
        InteractiveShell.clear_instance()


def _retire(shell):
    """Take back what a shell made for a test registered to run at exit, and
    stop its history thread: at exit each shell would clear its namespace and
    collect garbage, one full collection per shell (minutes after a full run
    on a busy machine)."""
    atexit.unregister(shell.atexit_operations)
    saver = getattr(shell.history_manager, "save_thread", None)
    if saver is not None and saver.is_alive():
        saver.stop()  # its run unregisters the stop it registered
    script_magics = shell.magics_manager.registry.get("ScriptMagics")
    if script_magics is not None:
        atexit.unregister(script_magics.kill_bg_processes)
