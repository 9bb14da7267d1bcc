"""A child that a fork makes while the package is at work (another thread
starts the package's threads, takes its locks, waits on its conditions) uses
the package and ends: a fork copies only the forking thread, so nothing in
the child may wait for a lock or a thread of the parent's other threads.

Every run is a fresh interpreter; each child is forked at a moment of its
own, in three ways: ``os.fork`` from the main thread (the child ends through
the interpreter's end), from another thread, and a ``multiprocessing``
process started with fork."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]

SCRIPT = """\
import multiprocessing
import os
import sys
import threading
import time
import warnings

import pandas as pd

from morvantis.helper.actions import run_in_order
from morvantis.helper.background import execute_asynchronously, main_thread_priority, yield_to_main_thread
from morvantis.helper.utils import quiet_warnings, string_to_code
from morvantis.wrangler import create_dataframe_ui

FORKS = 12
CHILD_WAIT = 90  # seconds for the children to use the package and end

def use_the_package():
    done = threading.Event()
    execute_asynchronously(done.set)
    ran = threading.Event()
    run_in_order(None, ran.set)
    with quiet_warnings("nothing"):
        warnings.warn("nothing to see")
    df = pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    assert done.wait(30) and ran.wait(30), "the package's threads did not run in the child"
    assert string_to_code(root.frame_keeper.get_current_df().shape) == "(3, 2)"

# Another thread keeps the package busy: it starts threads, queues actions,
# holds the warnings lock and gives way to the main thread's priority work.
stop = threading.Event()
def busy():
    while not stop.is_set():
        execute_asynchronously(yield_to_main_thread)
        run_in_order(None, time.sleep, 0.001)
        with quiet_warnings("busy"):
            time.sleep(0.0005)

for _ in range(2):
    threading.Thread(target=busy, daemon=True).start()

def end_child(code):
    sys.stdout.flush()
    os._exit(code)

def in_a_thread(results):
    pid = os.fork()
    if pid == 0:
        use_the_package()
        end_child(0)
    results.append(pid)

mode = sys.argv[1]
children, hung, failed = [], 0, 0
for number in range(FORKS):
    time.sleep(0.003 * number)  # each fork at another moment of the busy threads' work
    if mode == "main":
        with main_thread_priority():
            pid = os.fork()
        if pid == 0:
            try:
                use_the_package()
            except BaseException:
                os._exit(3)
            stop.set()
            sys.exit(0)  # through the interpreter's end, with the package's exit hook
        children.append(pid)
    elif mode == "thread":
        results = []
        forker = threading.Thread(target=in_a_thread, args=(results,))
        forker.start()
        forker.join()
        children.append(results[0])
    else:
        process = multiprocessing.get_context("fork").Process(target=use_the_package)
        process.start()
        children.append(process)

deadline = time.monotonic() + CHILD_WAIT  # the children run side by side
for child in children:
    while True:
        if isinstance(child, int):
            pid, status = os.waitpid(child, os.WNOHANG)
            code = os.waitstatus_to_exitcode(status) if pid else None
        else:
            child.join(0)
            code = child.exitcode
        if code is not None:
            failed += code != 0
            break
        if time.monotonic() > deadline:
            hung += 1
            os.kill(child if isinstance(child, int) else child.pid, 9)
            break
        time.sleep(0.01)
stop.set()
print(f"forks {len(children)} hung {hung} failed {failed}", flush=True)
"""


@pytest.mark.parametrize("mode", ["main", "thread", "multiprocessing"])
def test_children_forked_while_the_package_works_use_it_and_end(tmp_path, mode):
    script = tmp_path / "forks.py"
    script.write_text(SCRIPT)
    path = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), str(ROOT)]))
    run = subprocess.run([sys.executable, str(script), mode], capture_output=True, text=True, timeout=900,
                         cwd=tmp_path, env={**os.environ, "PYTHONPATH": path})
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.stdout.splitlines()[-1] == "forks 12 hung 0 failed 0", run.stdout + run.stderr[-3000:]



# A view's first build imports its libraries on a package thread. The child
# of a fork that comes halfway through such an import, made by another
# thread, imports the module itself, in full, with the submodules it had
# imported, and ends. An import that the user's code had begun (on the main
# thread or a thread of its own) stays in the child as Python leaves it: the
# half-run module, whose submodule has registered into it once.
HALF_IMPORT_SCRIPT = """\
import os
import sys
import threading
import time

from morvantis.helper.background import execute_asynchronously

sys.path.insert(0, os.getcwd())
parent = os.getpid()
os.environ["FORKED_FROM"] = str(parent)
importer, forker = sys.argv[1:]

def halfway():
    deadline = time.monotonic() + 60
    while not os.path.exists("halfway"):
        assert time.monotonic() < deadline, "the import never began"
        time.sleep(0.005)

def child():
    assert os.getpid() != parent
    if importer == "a package thread":
        import slow_library
        assert slow_library.LOADED
    else:
        slow_library = sys.modules["slow_library"]
        assert not hasattr(slow_library, "LOADED")  # half run, as the parent left it
    assert slow_library.REGISTRY == [slow_library.Thing] and slow_library.part.REGISTRY is slow_library.REGISTRY
    done = threading.Event()
    execute_asynchronously(done.set)
    assert done.wait(30)

def fork():
    pid = os.fork()
    if pid == 0:
        try:
            child()
        except BaseException as error:
            print("child:", repr(error), flush=True)
            os._exit(3)
        sys.exit(0)  # through the interpreter's end, with the package's exit hook
    return pid

def fork_and_wait():
    halfway()
    if forker == "main":
        pid = fork()
    else:
        pids = []
        thread = threading.Thread(target=lambda: pids.append(fork()))
        thread.start()
        thread.join()
        pid = pids[0]
    deadline = time.monotonic() + 60
    while True:
        ended, status = os.waitpid(pid, os.WNOHANG)
        if ended:
            print("child ended with", os.waitstatus_to_exitcode(status), flush=True)
            break
        if time.monotonic() > deadline:
            os.kill(pid, 9)
            print("child hung", flush=True)
            break
        time.sleep(0.01)
    open("go on", "w").close()

if importer == "a package thread":
    execute_asynchronously(__import__, "slow_library")
    fork_and_wait()
elif importer == "a thread of the script":
    importing = threading.Thread(target=__import__, args=("slow_library",))
    importing.start()
    fork_and_wait()
    importing.join()
else:  # the main thread imports, another thread forks
    waiter = threading.Thread(target=fork_and_wait)
    waiter.start()
    import slow_library
    waiter.join()
"""

# Halfway, the parent's import waits until the parent's script says so.
SLOW_LIBRARY = """\
import os
import time

REGISTRY = []
from .part import Thing

if os.environ["FORKED_FROM"] == str(os.getpid()):
    open("halfway", "w").close()
    while not os.path.exists("go on"):
        time.sleep(0.005)
LOADED = True
"""

PART_OF_IT = """\
from slow_library import REGISTRY


class Thing:
    pass

REGISTRY.append(Thing)
"""


@pytest.mark.parametrize("importer, forker", [("a package thread", "main"), ("a package thread", "thread"),
                                              ("the main thread", "thread"), ("a thread of the script", "main")])
def test_a_child_forked_while_another_thread_imports_a_module_redoes_only_the_packages_import(tmp_path, importer,
                                                                                                forker):
    (tmp_path / "half_import.py").write_text(HALF_IMPORT_SCRIPT)
    (tmp_path / "slow_library").mkdir()
    (tmp_path / "slow_library" / "__init__.py").write_text(SLOW_LIBRARY)
    (tmp_path / "slow_library" / "part.py").write_text(PART_OF_IT)
    path = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), str(ROOT)]))
    run = subprocess.run([sys.executable, "half_import.py", importer, forker], capture_output=True, text=True,
                         timeout=300, cwd=tmp_path, env={**os.environ, "PYTHONPATH": path})
    assert run.returncode == 0, run.stdout + run.stderr[-3000:]
    assert run.stdout.splitlines()[-1] == "child ended with 0", run.stdout + run.stderr[-3000:]
