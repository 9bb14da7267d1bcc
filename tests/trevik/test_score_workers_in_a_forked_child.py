"""A child forked from a process that scored in worker processes (with
``os.fork`` or a ``multiprocessing`` process started with fork) scores in
workers of its own: the parent's fork server is not the child's. The child's
end leaves none of its processes behind, and the parent's workers go on."""

import json
import sys
import textwrap

import pytest

from tests.trevik.test_score_processes_at_the_end import WORKERS_ON_ANY_MACHINE, watched_run

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="a subreaper is Linux's")

SCRIPT = WORKERS_ON_ANY_MACHINE + """
    import json, multiprocessing, os, sys
    import numpy as np
    import pandas as pd

    df = pd.DataFrame(np.random.RandomState(2).normal(size=(30_000, 5)), columns=[f"c{i}" for i in range(5)])

    def scored_in_workers():
        started.clear()
        M.pp_score_features(df, "c0", None)
        return {"workers": bool(started), **children_of_ours()}

    def child():
        print("child:", json.dumps(scored_in_workers()), flush=True)

    before = scored_in_workers()
    if MODE == "os.fork":
        pid = os.fork()
        if pid == 0:
            try:
                child()
            finally:
                sys.exit(0)  # through the interpreter's end
        status = os.waitpid(pid, 0)[1]
    else:
        process = multiprocessing.get_context("fork").Process(target=child)
        process.start()
        process.join()
        status = process.exitcode
    print("parent:", json.dumps({"before": before, "child's status": status, "after": scored_in_workers()}))
"""


@pytest.mark.parametrize("mode", ["os.fork", "multiprocessing"])
def test_a_forked_child_scores_in_workers_of_its_own(tmp_path, mode):
    outcome = watched_run(tmp_path, f"MODE = {mode!r}\nWAIT = True\n" + textwrap.dedent(SCRIPT))
    lines = dict(line.split(": ", 1) for line in outcome["stdout"].splitlines())
    child, parent = json.loads(lines["child"]), json.loads(lines["parent"])
    assert parent["before"]["workers"] and parent["child's status"] == 0, parent
    assert child["workers"] and child["servers"], child  # a server of the child's own
    # The parent's server, unchanged, still starts the parent's workers.
    assert parent["after"] == parent["before"], parent
    # Nothing of the child's or the parent's was left behind but the
    # parent's resource tracker (the child shares it), which ended by itself.
    assert set(outcome["adopted"]) <= set(parent["after"]["trackers"]), (outcome, parent)
    assert outcome["ended by themselves"] == outcome["adopted"], outcome
