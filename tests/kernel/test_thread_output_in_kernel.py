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
