"""What a thread of the package writes in a kernel reaches the cell that
started it, whatever ipykernel's notes of which thread started which say:
those notes outlive their threads and thread ids are reused, so they can
close into a loop, and a thread that looked its cell up along them would
spin for ever (and the interpreter's end would wait for it)."""

from tests.kernel.test_display_in_kernel import kernel_manager, kernel_specs, run_cell, started_client  # noqa: F401

# Every lookup along ipykernel's chain of starters loops.
A_PACKAGE_THREAD_WRITES = """\
import sys, threading
from morvantis.helper.background import start_background_thread

class Loop(dict):
    def __contains__(self, ident):
        return True

    def __getitem__(self, ident):
        return ident

kept = [(stream, stream._thread_to_parent) for stream in (sys.stdout, sys.stderr)]
for stream, _notes in kept:
    stream._thread_to_parent = Loop()
try:
    done = threading.Event()
    def write():
        print("written by a package thread", file=sys.stderr, flush=True)
        done.set()
    start_background_thread(write, "morvantis-test-writer")
    assert done.wait(30), "the package's thread never wrote"
finally:
    for stream, notes in kept:
        stream._thread_to_parent = notes
"""


def test_a_package_thread_writes_to_its_cell_whatever_the_kernels_thread_notes_say(kernel_manager):  # noqa: F811
    texts = []
    with started_client(kernel_manager) as client:
        reply = run_cell(client, A_PACKAGE_THREAD_WRITES, texts, timeout=120)
        assert reply["content"]["status"] == "ok", (reply["content"], "".join(texts))
        assert "written by a package thread" in "".join(texts)


# While the kernel handles a widget's message (a click), the kernel's own
# notion of the parent is that message; a thread started then belongs, as
# the kernel decides for the threads it starts, to the cell run last.
STARTED_AS_IF_ON_A_CLICK = """\
import sys, threading
from ipykernel.kernelbase import Kernel
from morvantis.helper.background import start_background_thread

cell = Kernel.instance()._new_threads_parent_header
for stream in (sys.stdout, sys.stderr):
    stream.parent_header = dict(cell, msg_id="a-click", msg_type="comm_msg")
try:
    done = threading.Event()
    start_background_thread(lambda: (print("written after a click", flush=True), done.set()), "morvantis-test-click")
    assert done.wait(30), "the package's thread never wrote"
finally:
    for stream in (sys.stdout, sys.stderr):
        stream.parent_header = cell
"""


def test_a_package_thread_started_on_a_click_writes_to_the_cell_run_last(kernel_manager):  # noqa: F811
    with started_client(kernel_manager) as client:
        message_id = client.execute(STARTED_AS_IF_ON_A_CLICK)
        parents = []
        while True:
            message = client.get_iopub_msg(timeout=60)
            if message["msg_type"] == "stream" and "written after a click" in message["content"]["text"]:
                parents.append(message["parent_header"].get("msg_id"))
            if (message["msg_type"] == "status" and message["content"]["execution_state"] == "idle"
                    and message["parent_header"].get("msg_id") == message_id):
                break
        assert parents == [message_id]
