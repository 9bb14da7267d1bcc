"""A kernel asked to end (a restart, a shutdown) sends no widget message from
the package's background work: the page forgot the kernel's widgets when the
user asked, and takes the close of a widget it no longer knows for an error.

The work here ends only after the kernel was asked to end, and the kernel's
process waits for it (as it waits for the score workers' last pairs)."""

import time

import pytest

from tests.kernel.test_display_in_kernel import execute_ok, kernel_manager, kernel_specs, started_client  # noqa: F401

SETUP = """\
import atexit, threading, time
import ipywidgets as widgets
from IPython import get_ipython
from morvantis.helper.actions import run_in_order
from morvantis.trevik.base import AsyncEmbeddable

ended = threading.Event()
atexit.register(ended.wait, 60)

def once_the_end_is_asked():
    while not get_ipython().exit_now:
        time.sleep(0.01)
"""

# A view built in the background: its content replaces (and closes) the
# loading text.
VIEW = """\
class SlowView(AsyncEmbeddable):
    def init_embeddable(self):
        try:
            once_the_end_is_asked()
            self.set_content(widgets.HTML("built"))
        finally:
            ended.set()

display(SlowView())
"""

# An action in a queue: it replaces what a box shows and closes it.
ACTION = """\
box = widgets.VBox([widgets.HTML("before")])
display(box)

def action():
    try:
        once_the_end_is_asked()
        shown = box.children[0]
        box.children = (widgets.HTML("after"),)
        shown.close()
    finally:
        ended.set()

run_in_order(None, action)
"""


def _messages_until_the_kernel_ends(kernel_manager, client, timeout=90):  # noqa: F811
    messages = []
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            messages.append(client.get_iopub_msg(timeout=0.2))
        except Exception:  # noqa: BLE001 - nothing came meanwhile (queue.Empty)
            if not kernel_manager.is_alive():
                return messages
    raise AssertionError("the kernel did not end")


@pytest.mark.parametrize("work", [VIEW, ACTION], ids=["view built in the background", "queued action"])
def test_no_widget_message_after_the_kernel_is_asked_to_end(kernel_manager, work):  # noqa: F811
    with started_client(kernel_manager) as client:
        execute_ok(client, SETUP)
        execute_ok(client, work)
        # As the server does for a restart: the kernel replies, then ends.
        client.control_channel.send(client.session.msg("shutdown_request", {"restart": True}))
        messages = _messages_until_the_kernel_ends(kernel_manager, client)
        types = [message["msg_type"] for message in messages]
        assert "shutdown_reply" in types  # the kernel tells its end on IOPub too
        after_the_end = types[types.index("shutdown_reply"):]
        assert [kind for kind in after_the_end if kind.startswith("comm")] == []
        # The work ran to its end without an error.
        assert [message["content"].get("text") for message in messages if message["msg_type"] == "stream"] == []
