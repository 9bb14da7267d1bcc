"""The score views' worker processes in a real kernel: a kernel that scored
in them ends as soon as it is shut down or restarted, with no process of the
package left behind, and an interrupt of the kernel (which reaches its whole
process group) is the cell's, never the workers'."""

import json
import os
import time

import psutil
import pytest

from tests.kernel.test_display_in_kernel import execute_ok, kernel_manager, kernel_specs, run_cell, started_client  # noqa: F401

SETUP = """\
import gc, threading, time
import numpy as np
import pandas as pd
import psutil
from IPython.display import display
from ipykernel.kernelbase import Kernel
import morvantis as mvx
from morvantis.trevik import scoring

# ipykernel's garbage-collection callback loses an interrupt that lands in
# it (see test_ctrl_c_in_kernel): taken away, so that the tests tell what
# the package does with the interrupt.
gc.callbacks[:] = [callback for callback in gc.callbacks
                   if getattr(callback, "__self__", None) is not Kernel.instance()]

# Workers on this machine whatever its cores and load: one beside the
# kernel, up before a view scores its pairs.
scoring.PARALLEL_MIN_CORES = 1
scoring.PARALLEL_MIN_SECONDS = 0
scoring.available_cores = lambda: 2
_start = scoring._Workers.start
scoring._Workers.start = lambda self, wait=True: _start(self, wait=True)

in_workers = []  # the futures of the pairs handed to workers
worker_pids = set()  # every worker process started
moments = {}

class Recording(scoring.ProcessPoolExecutor):
    def submit(self, function, *args, **kwargs):
        future = super().submit(function, *args, **kwargs)
        if self._processes:
            moments.setdefault("workers up", time.monotonic())
        worker_pids.update(self._processes or ())
        if function is scoring._score_prepared:
            in_workers.append(future)
        return future

scoring.ProcessPoolExecutor = Recording

def scored_in_workers():
    return any(f.done() and not f.cancelled() and f.exception() is None for f in list(in_workers))

def builds_running():
    return any(t.name == "morvantis-background" for t in threading.enumerate())

def package_processes():
    found = {"server": [], "workers": [], "tracker": []}
    for child in psutil.Process().children():
        try:
            command = " ".join(child.cmdline())
            if "multiprocessing.forkserver import main" in command:
                found["server"].append(child.pid)
                found["workers"] += [worker.pid for worker in child.children()]
            elif "multiprocessing.resource_tracker import main" in command:
                found["tracker"].append(child.pid)
        except psutil.Error:
            pass
    return found

def wait_until(condition, seconds=240):
    deadline = time.monotonic() + seconds
    while not condition():
        assert time.monotonic() < deadline, "waited in vain"
        time.sleep(0.01)

rng = np.random.RandomState(0)
df = pd.DataFrame(rng.normal(size=(30_000, 5)), columns=[f"c{i}" for i in range(5)])
wide = pd.DataFrame(rng.normal(size=(30_000, 16)), columns=[f"c{i}" for i in range(16)])  # 240 pairs
"""

SCORE_BOTH = """\
in_workers.clear()
display(mvx.predictors(df, target="c0"))
display(mvx.patterns(df))
wait_until(lambda: not builds_running())
assert scored_in_workers(), "no pair was scored in a worker"
"""

# A pattern build that goes on for a while once its workers score.
BUSY = """\
in_workers.clear()
display(mvx.patterns(wide))
wait_until(lambda: scored_in_workers() and package_processes()["workers"])
assert builds_running()
"""


def run_ok(client, code, texts):
    reply = run_cell(client, code, texts)
    assert reply["content"]["status"] == "ok", (reply["content"], "".join(texts))


PROCESSES = "print({**package_processes(), 'started': sorted(worker_pids)})"

# The kernel's end, as the kernel sees it: when the shutdown request comes,
# and which child processes ipykernel finds once its shutdown handler (the
# package's end in it) has run. It signals those and waits until none is
# left, for seconds: the package's part of the end is the time in between.
NOTE_THE_END = """\
import json, time
_kernel = Kernel.instance()
_handle_shutdown = _kernel.control_handlers["shutdown_request"]
def _noting_shutdown(*args, **kwargs):
    _end_notes["asked"] = time.monotonic()
    return _handle_shutdown(*args, **kwargs)
_kernel.control_handlers["shutdown_request"] = _noting_shutdown
_at_shutdown = type(_kernel)._at_shutdown
async def _noting_at_shutdown(self):
    _end_notes.update(children=[child.pid for child in self._process_children()], signalled=time.monotonic())
    with open({path!r}, "w") as notes:
        json.dump(_end_notes, notes)
    return await _at_shutdown(self)
type(_kernel)._at_shutdown = _noting_at_shutdown
_end_notes = {{}}
"""


def end_the_kernel(kernel_manager, client, end, tmp_path, texts):
    """Shut down or restart the kernel; its status and what ``NOTE_THE_END``
    noted. The manager waits for the kernel's own end as long as a loaded
    machine needs (the interpreter's end unloads the scientific stack)
    before it sends SIGTERM."""
    notes = tmp_path / "end.json"
    run_ok(client, NOTE_THE_END.format(path=str(notes)), texts)
    kernel = kernel_manager.provisioner.process
    kernel_manager.shutdown_wait_time = 120
    started = time.monotonic()
    (kernel_manager.shutdown_kernel if end == "shutdown" else kernel_manager.restart_kernel)()
    seconds = time.monotonic() - started
    status = kernel.wait(timeout=60)
    noted = json.loads(notes.read_text())
    print(f"{end}: {seconds:.2f} s; the package's part {noted['signalled'] - noted['asked']:.2f} s")
    return status, noted


def check_the_end(status, noted):
    # The kernel ended by itself, and when ipykernel came to signal its child
    # processes none was left: it went on at once. The package's part of the
    # end takes hundredths of a second on a quiet machine (its waits end
    # after half a second each); the bound here only tells a hang, since a
    # loaded machine stretches every step.
    assert status == 0, f"the kernel's status: {status}"
    assert noted["children"] == [], noted
    assert noted["signalled"] - noted["asked"] < 10, noted


# The build's turns (its widget work between the kernel's messages) come
# once the cell that started it has ended: an end asked right after that
# cell meets the kernel holding its loop for the build.
@pytest.mark.parametrize("busy", [False, True, "right after its cell"],
                         ids=["idle", "while a score build runs", "right after the cell that started a build"])
@pytest.mark.parametrize("end", ["shutdown", "restart"])
def test_a_kernel_that_scored_in_workers_ends_at_once_and_leaves_no_process(kernel_manager, tmp_path, end, busy):  # noqa: F811
    texts = []
    with started_client(kernel_manager) as client:
        run_ok(client, SETUP, texts)
        run_ok(client, SCORE_BOTH, texts)
        if busy is True:
            run_ok(client, BUSY, texts)
        texts.clear()
        run_ok(client, BUSY + PROCESSES if busy else PROCESSES, texts)
        found = eval("".join(texts).splitlines()[-1])  # noqa: S307 - a dict of lists of pids the kernel printed
        assert found["server"] and found["started"], found
        assert bool(found["workers"]) == bool(busy), found  # the workers of a view end with it
        processes = []
        for pid in {pid for pids in found.values() for pid in pids}:
            try:
                processes.append(psutil.Process(pid))
            except psutil.NoSuchProcess:
                pass  # a worker of a view that has ended
        check_the_end(*end_the_kernel(kernel_manager, client, end, tmp_path, texts))
        # Ended and reaped by the kernel before it ended: none runs on.
        assert [p.pid for p in processes if p.is_running()] == []
        if end == "restart":
            client.wait_for_ready(timeout=60)
            execute_ok(client, "assert 'scoring' not in globals()")


# A queue's semaphore is unlinked by its finalizer, which then tells the
# resource tracker. The queues of a pool go as its manager thread ends, once
# it has seen its workers end: the finalizers of the last one, slowed down
# here as a loaded machine may, run while the kernel's end goes on. The
# tracker must not be stopped before they have told it (it would report the
# semaphore as leaked and fail to unlink it, and the late word would start a
# new tracker).
SLOW_SEMAPHORE_CLEANUP = """\
import _multiprocessing
from multiprocessing import resource_tracker, synchronize, util

def _slow_cleanup(name):
    _multiprocessing.sem_unlink(name)
    if not any(getattr(f, "_callback", None) is synchronize.SemLock._cleanup for f in list(util._finalizer_registry.values())):
        time.sleep(0.3)  # the last one
    resource_tracker.unregister(name, "semaphore")

synchronize.SemLock._cleanup = staticmethod(_slow_cleanup)
"""


def test_the_end_stops_the_resource_tracker_once_the_workers_semaphores_are_gone(kernel_manager, tmp_path):  # noqa: F811
    texts = []
    stderr = tmp_path / "stderr"
    with open(stderr, "w") as kernels_stderr, started_client(kernel_manager, stderr=kernels_stderr) as client:
        run_ok(client, SETUP + SLOW_SEMAPHORE_CLEANUP, texts)
        run_ok(client, BUSY, texts)
        check_the_end(*end_the_kernel(kernel_manager, client, "shutdown", tmp_path, texts))
    for text in ("leaked", "No such file", "Traceback", "resource_tracker"):
        assert text not in stderr.read_text(), stderr.read_text()


# The end comes while the first worker's start waits for the fork server to
# load its modules (made to take long here), once the view has scored its
# pairs in the kernel meanwhile: the server, which has forked nothing yet, is
# ended at once, not waited for.
WHILE_THE_SERVER_LOADS = """\
import os, pathlib, tempfile
folder = tempfile.mkdtemp()
pathlib.Path(folder, "slow_to_load.py").write_text("import time\\ntime.sleep(60)\\n")
os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), folder]))  # the server's
scoring._fork_server._preload_modules.append("slow_to_load")
scoring._Workers.start = _start  # the view does not wait for its workers
display(mvx.predictors(df, target="c0"))
wait_until(lambda: package_processes()["server"] and scoring._fork_server._launches)
wait_until(lambda: not builds_running())
assert scoring._fork_server._launches
"""


def left_in_the_session(session):
    """The processes (zombies too) of the session ``session``."""
    left = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rpartition(b")")[2].split()
        except (OSError, ValueError):
            continue
        if entry.isdigit() and int(fields[3]) == session:
            left.append((int(entry), fields[0].decode()))
    return left


@pytest.mark.parametrize("end", ["shutdown", "restart"])
def test_a_kernel_ended_while_its_first_workers_start_leaves_no_process(kernel_manager, tmp_path, end):  # noqa: F811
    texts = []
    with started_client(kernel_manager) as client:
        run_ok(client, SETUP, texts)
        run_ok(client, WHILE_THE_SERVER_LOADS, texts)
        kernel = kernel_manager.provisioner.process
        check_the_end(*end_the_kernel(kernel_manager, client, end, tmp_path, texts))
        # jupyter_client starts each kernel in a session of its own: nothing
        # of it may be left, no zombie either (one that lost its parent).
        deadline = time.monotonic() + 10
        while left_in_the_session(kernel.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert left_in_the_session(kernel.pid) == []
        if end == "restart":
            client.wait_for_ready(timeout=60)


# The resource tracker that the package started for its workers is the
# user's too: what the user registers in it after a score view (shared
# memory, the semaphores of a pool) is unlinked at the kernel's end, by the
# tracker, as without the package, whether the user's pool still runs (its
# processes hold the tracker, which must then not be killed) or not.
USERS_OWN = """\
import multiprocessing
from multiprocessing import shared_memory
memory = shared_memory.SharedMemory(create=True, size=4096, name={name!r})
context = multiprocessing.get_context({method!r})
lock = context.Lock()
pool = context.Pool(2)
assert pool.map(abs, [-1, -2]) == [1, 2]
{then}
print([memory.name, lock._semlock.name])
"""


@pytest.mark.parametrize("then", ["", "pool.close(); pool.join()"], ids=["pool running", "pool closed"])
@pytest.mark.parametrize("method", ["spawn", "forkserver", "fork"])
def test_the_users_shared_memory_and_semaphores_are_unlinked_at_the_kernels_end(kernel_manager, method, then):  # noqa: F811
    texts = []
    with started_client(kernel_manager) as client:
        run_ok(client, SETUP, texts)
        run_ok(client, SCORE_BOTH, texts)
        texts.clear()
        run_ok(client, USERS_OWN.format(name=f"mvx-test-{os.getpid()}-{time.monotonic_ns()}", method=method, then=then), texts)
        names = eval("".join(texts).splitlines()[-1])  # noqa: S307 - the list of names the kernel printed
        files = [f"/dev/shm/{names[0]}"] + ([f"/dev/shm/sem.{names[1].lstrip('/')}"] if names[1] else [])
        assert all(os.path.exists(file) for file in files), files
        kernel = kernel_manager.provisioner.process
        kernel_manager.shutdown_kernel()
        kernel.wait(timeout=60)
    # Unlinked by the tracker once the last process that holds it has ended.
    deadline = time.monotonic() + 30
    while any(os.path.exists(file) for file in files) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert [file for file in files if os.path.exists(file)] == []


# The workers start: their fork server is up but loads the scientific stack.
WHILE_THE_WORKERS_START = """\
in_workers.clear()
display(mvx.patterns(wide))
wait_until(lambda: package_processes()["server"])
assert not package_processes()["workers"]
"""

WHILE_THEY_SCORE = BUSY

WAIT_FOR_THE_INTERRUPT = """\
try:
    print("ready to be interrupted", flush=True)
    time.sleep(240)
finally:
    moments["interrupted"] = time.monotonic()
"""


@pytest.mark.parametrize("moment", [WHILE_THE_WORKERS_START, WHILE_THEY_SCORE],
                         ids=["while the workers start", "while they score"])
def test_an_interrupt_stops_the_cell_and_leaves_the_workers_alone(kernel_manager, monkeypatch, tmp_path, moment):  # noqa: F811
    # Under pytest ipykernel leaves the output of the kernel's processes to
    # its own stderr; here it shows it in the notebook, as outside tests.
    monkeypatch.delenv("PYTEST_CURRENT_TEST", raising=False)
    texts = []
    stderr = tmp_path / "stderr"
    with open(stderr, "w") as kernels_stderr, started_client(kernel_manager, stderr=kernels_stderr) as client:
        run_ok(client, SETUP, texts)
        reply = run_cell(client, moment + WAIT_FOR_THE_INTERRUPT, texts, marker="ready to be interrupted",
                         then=kernel_manager.interrupt_kernel)
        assert reply["content"]["status"] == "error", reply["content"]
        assert reply["content"]["ename"] == "KeyboardInterrupt", reply["content"]
        # The interrupted build scores on in its workers (started after the
        # interrupt, where it came while they started), and the next views
        # use them too.
        run_ok(client, "wait_until(lambda: not builds_running()); assert scored_in_workers()", texts)
        if moment is WHILE_THE_WORKERS_START:
            run_ok(client, "assert moments['interrupted'] < moments['workers up'], moments", texts)
        run_ok(client, SCORE_BOTH, texts)
        kernel_manager.shutdown_kernel()
    # Nothing of the package's processes in any cell or on the kernel's
    # stderr, its end included: no traceback of a worker's start, no
    # semaphore unlinked twice or left to the resource tracker.
    for output in ("".join(texts), stderr.read_text()):
        for text in ("Traceback", "KeyboardInterrupt", "Error in a morvantis background task", "Exception ignored",
                     "leaked", "resource_tracker"):
            assert text not in output, output
