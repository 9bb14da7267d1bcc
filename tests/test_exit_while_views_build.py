"""A script that ends while the package's views build in the background
exits cleanly, at whatever moment of the builds it ends.

Once the interpreter finalizes, CPython ends a daemon thread where it next
takes the interpreter lock, with pthread_exit; a build thread inside the
compiled core then unwinds C++ frames that release Python objects without
the lock (a segmentation fault) or that must not throw (an abort). Each run
here is a fresh interpreter, as a script; the fault struck a run now and
then, so every exit moment is tried more than once."""

import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]

# Two interfaces of a frame of 2,000,000 rows of mixed columns, each with its
# tab views, then a column summary and a relation view as a script writes
# them; the script ends `exit_after` seconds after the views were made, while
# the builds run (for about a second more on a fast machine), and says how
# many ran then.
SCRIPT = """\
import sys
import threading
import time

import numpy as np
import pandas as pd

import morvantis as mvx
from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui

exit_after = float(sys.argv[1])
rows = 2_000_000
rng = np.random.default_rng(0)
words = np.array([f"word {i}" for i in range(5_000)], dtype=object)
cities = np.array(["Oslo", "Rome", "Lima", "Pune", "Kyiv", "Baku"], dtype=object)
df = pd.DataFrame({
    "a": pd.Series(rng.normal(50.0, 15.0, rows)).mask(rng.random(rows) < 0.05),
    "b": rng.exponential(3.0, rows).astype("float32"),
    "count": pd.array(rng.integers(0, 1_000, rows), dtype="Int64"),
    "name": words[rng.integers(0, len(words), rows)],
    "city": pd.Categorical(cities[rng.integers(0, len(cities), rows)]),
    "flag": pd.array(rng.random(rows) < 0.5, dtype="boolean"),
    "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**8, rows), unit="s"),
    "code": words[rng.integers(0, 100, rows)],
})
interfaces = []
for _ in range(2):
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    for _label, module, name in TAB_VIEWS:
        root.frame_keeper.wrangler.open_tab_view(module, name)
    interfaces.append(root)
summary = mvx.column_summary(df, "a")
relation = mvx.plot(df, "a", "b")
time.sleep(exit_after)
print("builds at exit:", sum(t.name == "morvantis-background" for t in threading.enumerate()), flush=True)
"""

RUNS_PER_MOMENT = 2  # side by side
RUN_TIMEOUT = 300  # seconds; an exit that hangs fails the test too
NOT_CLEAN = ("Error in a morvantis background task", "Traceback", "Exception ignored", "terminate called")


@pytest.fixture(scope="module")
def script(tmp_path_factory):
    path = tmp_path_factory.mktemp("exit") / "views_then_exit.py"
    path.write_text(SCRIPT)
    return path


def _run(script, exit_after):
    # The package of this checkout, unless PYTHONPATH names another first.
    path = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), str(ROOT)]))
    return subprocess.run(
        [sys.executable, str(script), str(exit_after)], capture_output=True, text=True,
        timeout=RUN_TIMEOUT, cwd=script.parent, env={**os.environ, "PYTHONPATH": path},
    )


@pytest.mark.parametrize("exit_after", [0.0, 0.05, 0.1, 0.2, 0.3, 0.5])
def test_a_script_that_ends_while_views_build_exits_cleanly(script, exit_after):
    with ThreadPoolExecutor(RUNS_PER_MOMENT) as pool:
        runs = list(pool.map(lambda _: _run(script, exit_after), range(RUNS_PER_MOMENT)))
    for run in runs:
        assert run.returncode == 0, f"exit status {run.returncode}\n{run.stderr[-3000:]}"
        assert not [text for text in NOT_CLEAN if text in run.stderr], run.stderr[-3000:]
    # The runs ended while views built: they tried what they are meant to.
    assert any(int(run.stdout.rsplit(":", 1)[1]) > 0 for run in runs), [run.stdout for run in runs]


# Background work that runs on when the script ends; the script reports how
# long the threading module's exit hooks took and whether the work still ran
# after them (the interpreter finalizes next).
BACKGROUND_WORK_SCRIPT = """\
import atexit
import threading
import time

from morvantis.helper.utils import execute_asynchronously

started = threading.Event()

def busy(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sum(range(1_000))

{work}

execute_asynchronously(work)
assert started.wait(60)
hooks = {{}}
threading._register_atexit(lambda: hooks.setdefault("start", time.monotonic()))  # runs before the package's
atexit.register(lambda: print(time.monotonic() - hooks["start"],
                              any(t.name == "morvantis-background" for t in threading.enumerate())))
"""

LONG_WORK = """\
def work():  # as a score of many pairs: minutes in Python
    started.set()
    busy(600)
"""

WORK_THAT_CATCHES_AN_ERROR = """\
def work():  # as the core around some calls: an error is caught and the work goes on
    started.set()
    try:
        busy(600)
    except BaseException:
        pass
    busy(600)
"""


@pytest.mark.parametrize("work", [LONG_WORK, WORK_THAT_CATCHES_AN_ERROR], ids=["long work", "work that catches an error"])
def test_background_work_is_stopped_quietly_when_a_script_ends(tmp_path, work):
    from morvantis.helper.utils import STOP_DEADLINE

    script = tmp_path / "work_then_exit.py"
    script.write_text(BACKGROUND_WORK_SCRIPT.format(work=work))
    run = _run(script, 0)
    assert run.returncode == 0, run.stderr
    assert run.stderr == ""
    seconds, running = run.stdout.split()
    assert running == "False"  # the work ended before the interpreter finalized,
    assert float(seconds) < STOP_DEADLINE  # stopped, not waited for until the deadline


# Steps of the user's own code queued on an interface; the script ends once
# the first has started.
QUEUED_STEPS_SCRIPT = """\
import threading
import time

import pandas as pd

from morvantis.transformations.user_snippet import UserSnippet
from morvantis.wrangler import create_dataframe_ui

started = threading.Event()


def work(number, df):
    print("step", number, "starts", flush=True)
    started.set()
    end = time.monotonic() + 600
    while time.monotonic() < end:
        sum(range(1_000))
    return df


df = pd.DataFrame({"a": [1, 2, 3]})
root = create_dataframe_ui(df, {"df": df, "work": work}, df_name="df")
for number in range(3):
    step = UserSnippet(frame_keeper=root.frame_keeper)
    step.input_.value = f"work({number}, df)"
    step.execute()
assert started.wait(120)
"""


def test_steps_queued_when_a_script_ends_are_stopped_not_shown_as_errors(tmp_path):
    script = tmp_path / "steps_then_exit.py"
    script.write_text(QUEUED_STEPS_SCRIPT)
    run = _run(script, 0)
    assert run.returncode == 0, run.stderr
    assert run.stderr == ""
    assert run.stdout == "step 0 starts\n"  # no error shown, and the steps waiting never start
