"""A script that scored in worker processes leaves none of them behind: the
fork server and its workers end, and are reaped, before the interpreter
does, so that none outlives the script as an orphan. The resource tracker is
left to end with the process, as Python leaves it: the user's own shared
memory may be registered in it, and the user's exit handlers use it after
the package's end. The user's own fork server is not the package's."""

import json
import os
import subprocess
import sys
import textwrap
import weakref

import ppscore as pps
import pytest

from morvantis.trevik import scoring
from tests.trevik.test_parallel_scores import parallel  # noqa: F401

LINUX = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="a subreaper is Linux's")

# Script lines: score workers on this machine whatever its cores (one beside
# the script), up before the pairs are scored where WAIT is true; `started`
# gathers the workers' pids.
WORKERS_ON_ANY_MACHINE = """
    import morvantis.trevik.__modules__ as M
    from morvantis.trevik import scoring

    scoring.PARALLEL_MIN_CORES = 1
    scoring.PARALLEL_MIN_SECONDS = 0
    scoring.available_cores = lambda: 2
    started = set()

    class Recording(scoring.ProcessPoolExecutor):
        def submit(self, *args, **kwargs):
            future = super().submit(*args, **kwargs)
            started.update(self._processes or ())
            return future

    scoring.ProcessPoolExecutor = Recording
    if WAIT:
        start = scoring._Workers.start
        scoring._Workers.start = lambda self, wait=True: start(self, wait=True)

    def children_of_ours():
        import psutil
        found = {"servers": [], "trackers": []}
        for child in psutil.Process().children():
            command = " ".join(child.cmdline())
            if "multiprocessing.forkserver import main" in command:
                found["servers"].append(child.pid)
            elif "multiprocessing.resource_tracker import main" in command:
                found["trackers"].append(child.pid)
        return found
"""

SCRIPT = WORKERS_ON_ANY_MACHINE + """
    import atexit, json, multiprocessing.forkserver
    from multiprocessing import shared_memory
    import numpy as np
    import pandas as pd

    df = pd.DataFrame(np.random.RandomState(2).normal(size=(30_000, 5)), columns=[f"c{i}" for i in range(5)])
    M.pp_score_features(df, "c0", None)
    M._scores_for_pp_scores_heatmap_(df, df_column_indices=list(df.columns))

    # The user's shared memory, registered in the resource tracker that was
    # started for the workers, is still there for the user's exit handler.
    mine = shared_memory.SharedMemory(create=True, size=16)

    @atexit.register
    def use_it_at_the_end():
        again = shared_memory.SharedMemory(name=mine.name)
        print("shared memory at the end:", again.size >= 16, flush=True)
        again.close()
        mine.close()
        mine.unlink()

    user_server = multiprocessing.forkserver._forkserver
    found = {"started": sorted(started), **children_of_ours(),
             "user's fork server": [user_server._preload_modules, user_server._forkserver_pid]}
    print(json.dumps(found))
"""

# Runs the script as its child and adopts the script's orphans (as their
# subreaper), so that every process that outlives the script is seen, then
# reaps them: those that end by themselves, and the rest once killed.
WATCHER = """
    import ctypes, json, os, signal, subprocess, sys, time
    import psutil

    PR_SET_CHILD_SUBREAPER = 36
    assert ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    done = subprocess.run([sys.executable, sys.argv[1]], capture_output=True, text=True, timeout=600)
    adopted = [child.pid for child in psutil.Process().children()]
    ended = []
    deadline = time.monotonic() + 60
    while len(ended) < len(adopted) and time.monotonic() < deadline:
        for pid in set(adopted) - set(ended):
            if os.waitpid(pid, os.WNOHANG)[0]:
                ended.append(pid)
        time.sleep(0.01)
    for pid in set(adopted) - set(ended):
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    print(json.dumps({"status": done.returncode, "stdout": done.stdout, "stderr": done.stderr,
                      "adopted": adopted, "ended by themselves": ended}))
"""


def watched_run(tmp_path, script_text):
    """Run ``script_text`` as a script under the watcher (see ``WATCHER``);
    what the watcher saw, once the script ended with status 0 and nothing
    on stderr."""
    script = tmp_path / "script.py"
    script.write_text(script_text)
    watcher = tmp_path / "watcher.py"
    watcher.write_text(textwrap.dedent(WATCHER))
    run = subprocess.run([sys.executable, str(watcher), str(script)], capture_output=True, text=True, timeout=900,
                         cwd=tmp_path, env={**os.environ, "PYTHONPATH": os.getcwd()})
    assert run.returncode == 0, run.stderr
    outcome = json.loads(run.stdout)
    assert outcome["status"] == 0 and outcome["stderr"] == "", outcome
    return outcome


@LINUX
@pytest.mark.parametrize("wait", [True, False], ids=["workers up first", "script ends while they start"])
def test_a_script_that_scored_in_workers_leaves_no_process_of_them(tmp_path, wait):
    outcome = watched_run(tmp_path, f"WAIT = {wait}\n" + textwrap.dedent(SCRIPT))
    lines = outcome["stdout"].splitlines()
    found = json.loads(lines[0])
    assert found["servers"], found
    if wait:
        assert found["started"], found  # the workers really started
    # Neither the fork server nor a worker outlived the script.
    assert set(outcome["adopted"]) <= set(found["trackers"]), (outcome, found)
    # The resource tracker ended by itself with the script.
    assert sorted(outcome["ended by themselves"]) == sorted(outcome["adopted"]), outcome
    assert lines[1:] == ["shared memory at the end: True"], outcome
    assert found["user's fork server"] == [["__main__"], None], found  # neither loaded nor started


def test_a_call_still_running_when_the_workers_end_scores_on_alone(monkeypatch, parallel):  # noqa: F811
    # The end (of a kernel, of a script) comes while a call waits for its
    # workers: the pairs left are scored here, with the sequential results,
    # and no worker starts afterwards.
    from tests.trevik.test_parallel_scores import kinds_frame, run_both, same_state

    monkeypatch.setattr(scoring, "_fork_server", scoring._ForkServer())  # this test's own, ended by it
    monkeypatch.setattr(scoring, "_executors", weakref.WeakSet())
    df = kinds_frame()
    pairs = [(x, "y") for x in df.columns] + [(x, "word") for x in df.columns]
    keywords = {"random_seed": 5, "catch_errors": True}
    score_one = lambda frame, x, y, kw: pps.score(frame, x=x, y=y, **kw)  # noqa: E731
    seen = {}

    def end_after_the_first_pairs(index):
        if index == 3 and not seen:
            seen["server"] = scoring._fork_server._forkserver_pid
            seen["workers"] = [popen.pid for popen in scoring._fork_server.workers()]
            scoring._end_the_processes(kernel_ends=False)

    (a, state_a), (b, state_b) = run_both(
        monkeypatch, lambda: scoring.score_pairs(df, pairs, keywords, score_one, on_scored=end_after_the_first_pairs))
    assert a == b and same_state(state_a, state_b)
    assert seen["server"] and seen["workers"], seen
    for pid in [seen["server"], *seen["workers"]]:
        with pytest.raises(ProcessLookupError):
            os.kill(pid, 0)  # ended and reaped
    made = len(parallel)
    scoring.score_pairs(df, pairs[:4], keywords, score_one)
    assert len(parallel) == made  # no worker after the end
