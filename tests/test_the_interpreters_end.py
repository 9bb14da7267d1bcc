"""The interpreter's end with the package at work: every run is a fresh
interpreter, as a script.

At the end the package's work behaves as the work of Python's executors:
work not started does not start, work that runs is waited for before the
interpreter finalizes (the package's builds stop at their next stopping
point), the user's code runs to its end untouched, and nothing changes the
interpreter for other code (a tracer, a debugger). Work handed to the package
once the end has begun runs on the caller's thread."""

import json
import os
import signal
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
RUN_TIMEOUT = 600  # seconds; an exit that hangs fails the test too
NOT_CLEAN = ("Error in a morvantis background task", "Traceback", "Exception ignored", "terminate called",
             "Fatal Python error", "Segmentation fault", "Aborted")

FRAME = """\
import numpy as np
import pandas as pd

def make_frame(rows):
    rng = np.random.default_rng(0)
    words = np.array([f"word {i}" for i in range(5_000)], dtype=object)
    cities = np.array(["Oslo", "Rome", "Lima", "Pune", "Kyiv", "Baku"], dtype=object)
    return pd.DataFrame({
        "a": pd.Series(rng.normal(50.0, 15.0, rows)).mask(rng.random(rows) < 0.05),
        "b": rng.exponential(3.0, rows).astype("float32"),
        "count": pd.array(rng.integers(0, 1_000, rows), dtype="Int64"),
        "name": words[rng.integers(0, len(words), rows)],
        "city": pd.Categorical(cities[rng.integers(0, len(cities), rows)]),
        "flag": pd.array(rng.random(rows) < 0.5, dtype="boolean"),
        "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**8, rows), unit="s"),
        "code": words[rng.integers(0, 100, rows)],
    })
"""

# Every kind of view the package builds in the background, on one interface:
# its tab views (pivot table, plot creator, overview) and the analysis views
# in tabs of their own.
OPEN_EVERY_VIEW = """\
import morvantis as mvx
from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui

def open_every_view(df):
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    for _label, module, name in TAB_VIEWS:
        root.frame_keeper.wrangler.open_tab_view(module, name)
    keeper = root.frame_keeper
    for view in [
        mvx.column_summary(df, "a", frame_keeper=keeper), mvx.column_summary(df, "name", frame_keeper=keeper),
        mvx.plot(df, "a", "b", frame_keeper=keeper), mvx.plot(df, "city", "a", frame_keeper=keeper),
        mvx.plot(df, "name", "city", frame_keeper=keeper), mvx.plot(df, "when", "a", frame_keeper=keeper),
        mvx.predictors(df, target="a", frame_keeper=keeper), mvx.patterns(df, frame_keeper=keeper),
        mvx.correlations(df, frame_keeper=keeper), mvx.glimpse(df, frame_keeper=keeper),
        mvx.missing_values(df, "a", frame_keeper=keeper), mvx.over_time(df, "a", frame_keeper=keeper),
        mvx.bivariate_plot(df, col_a="a", col_b="city", frame_keeper=keeper),
        mvx.columns(df, frame_keeper=keeper), mvx.preview(df, frame_keeper=keeper),
    ]:
        root.add_tab(view)
    return root

def package_threads():
    import threading
    return [t for t in threading.enumerate() if t.name.startswith("morvantis")]
"""


def _script(tmp_path, name, body):
    path = tmp_path / name
    path.write_text(FRAME + OPEN_EVERY_VIEW + body)
    return path


def _run(script, *args, cores=None):
    # The package of this checkout, unless PYTHONPATH names another first.
    path = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), str(ROOT)]))
    return subprocess.run(
        [sys.executable, str(script), *map(str, args)], capture_output=True, text=True, timeout=RUN_TIMEOUT,
        cwd=script.parent, env={**os.environ, "PYTHONPATH": path},
        preexec_fn=None if cores is None else (lambda: os.sched_setaffinity(0, cores)),
    )


def _assert_clean(run):
    assert run.returncode == 0, f"exit status {run.returncode}\n{run.stderr[-3000:]}"
    assert not [text for text in NOT_CLEAN if text in run.stderr], run.stderr[-3000:]


@pytest.fixture
def two_busy_cores():
    """Two cores of this machine, each held by a busy loop of another
    process while the test runs (as on a loaded two-core machine)."""
    cores = sorted(os.sched_getaffinity(0))[:2]
    loops = [
        subprocess.Popen([sys.executable, "-c", "while True: pass"], preexec_fn=lambda core=core: os.sched_setaffinity(0, {core}))
        for core in cores
    ]
    try:
        yield set(cores)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()


# --- Exits while views build ----------------------------------------------------------

EXIT_WHILE_BUILDING = """\
import sys
import time

df = make_frame(2_000_000)
root = open_every_view(df)
time.sleep(float(sys.argv[1]))
print("builds at exit:", len(package_threads()), flush=True)
"""


@pytest.mark.parametrize("exit_after", [0.0, 0.3, 1.5, 5.0])
def test_a_script_that_ends_while_views_build_exits_cleanly(tmp_path, two_busy_cores, exit_after):
    # Two runs side by side on two cores that busy loops hold: every exit
    # must be clean, whatever moment of the builds it meets.
    script = _script(tmp_path, "views_then_exit.py", EXIT_WHILE_BUILDING)
    with ThreadPoolExecutor(2) as pool:
        runs = list(pool.map(lambda _: _run(script, exit_after, cores=two_busy_cores), range(2)))
    for run in runs:
        _assert_clean(run)
    # The runs ended while views built: they tried what they are meant to.
    assert all(int(run.stdout.rsplit(":", 1)[1]) > 0 for run in runs), [run.stdout for run in runs]


# --- Builds stop at their next stopping point ------------------------------------------

BUILD_THAT_STOPS = """\
import atexit
import threading
import time

from morvantis.helper.background import execute_asynchronously, stopping_point

started = threading.Event()
steps = []

def build():
    started.set()
    while True:
        try:
            stopping_point()
        except Exception:  # a build that goes on after its errors still stops: the stop is no error
            pass
        steps.append(sum(range(1_000)))

execute_asynchronously(build)
assert started.wait(60)
hooks = {}
threading._register_atexit(lambda: hooks.setdefault("start", time.monotonic()))  # runs before the package's
atexit.register(lambda: print(round(time.monotonic() - hooks["start"], 3), len(steps) > 0,
                              any(t.name.startswith("morvantis") for t in threading.enumerate())))
"""


def test_a_build_stops_at_its_next_stopping_point_and_the_end_waits_for_it(tmp_path):
    script = _script(tmp_path, "build_then_exit.py", BUILD_THAT_STOPS)
    run = _run(script)
    _assert_clean(run)
    assert run.stderr == ""
    seconds, stepped, running = run.stdout.split()
    assert stepped == "True" and running == "False"  # it ran, and it ended before the interpreter finalized
    assert float(seconds) < 30  # at its next stopping point, not at some deadline


# --- The user's code runs to its end -------------------------------------------------

# A step of the user's, queued three times: the script ends once the first
# has started. It must see no stop of any kind, its `finally` runs whole, and
# the steps that wait their turn never start.
USER_CODE_AT_THE_END = """\
import threading
import time

from morvantis.wrangler import create_dataframe_ui

started = threading.Event()

def work(number, df):
    print("step", number, "starts", flush=True)
    started.set()
    try:
        time.sleep(1.0)
        print("step", number, "ends", flush=True)
        return df
    except BaseException as caught:
        print("step", number, "saw", type(caught).__name__, flush=True)
        raise
    finally:
        begun = time.monotonic()
        while time.monotonic() - begun < 0.5:
            sum(range(1_000))
        print("step", number, "finally ran whole", flush=True)

df = make_frame(100)
root = create_dataframe_ui(df, {"df": df, "work": work}, df_name="df")
{steps}
assert started.wait(120)
"""

SNIPPET_STEPS = """\
from morvantis.transformations.user_snippet import UserSnippet

for number in range(3):
    step = UserSnippet(frame_keeper=root.frame_keeper)
    step.input_.value = f"work({number}, df)"
    step.execute()
"""

PLUG_IN_STEPS = """\
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

class Slow(TransformationPlugin):
    name = "Slow step"
    description = "Runs the user's work"

    def render(self):
        self.set_title(self.name)
        self.set_content()

    def get_description(self):
        return "Slow step"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}"

    def get_result_df(self, *args, **kwargs):
        return work(self.number, self.get_df())

for number in range(3):
    step = Slow(frame_keeper=root.frame_keeper)
    step.number = number
    step.execute()
"""


@pytest.mark.parametrize("steps", [SNIPPET_STEPS, PLUG_IN_STEPS], ids=["custom code", "plug-in"])
def test_the_users_step_runs_to_its_end_untouched_and_waiting_steps_never_start(tmp_path, steps):
    script = _script(tmp_path, "steps_then_exit.py", USER_CODE_AT_THE_END.replace("{steps}", steps))
    run = _run(script)
    _assert_clean(run)
    assert run.stderr == ""
    assert run.stdout.splitlines() == ["step 0 starts", "step 0 ends", "step 0 finally ran whole"]


# Ctrl-C while the end waits for a step of the user's and for builds. A
# thread of the package may run C++ code of the core, so the first Ctrl-C
# keeps the wait (and says what it waits for); the second ends the process at
# once with the status of an interrupted program, never with a crash.
CTRL_C_DURING_THE_END = """\
import signal
import sys
import threading
import time

from morvantis.transformations.user_snippet import UserSnippet
from morvantis.wrangler import create_dataframe_ui

def the_end_waits():
    # The end counts Ctrl-C itself while it waits: then it has begun. (With
    # a handler of the user's, the end keeps it: the threading module tells.)
    while (signal.getsignal(signal.SIGINT) is signal.default_int_handler if len(sys.argv) < 3
           else not threading._SHUTTING_DOWN):
        time.sleep(0.001)
    print("the end waits", flush=True)

def work(df):
    the_end_waits()
    deadline = time.monotonic() + 4
    while time.monotonic() < deadline:  # busy in Python: an interrupt of its thread would show
        pass
    print("step ends", flush=True)
    return df

if len(sys.argv) > 2:  # the user's own handler: it ends the program as sys.exit does
    signal.signal(signal.SIGINT, lambda _signum, _frame: sys.exit(1))
df = make_frame(100)
root = create_dataframe_ui(df, {"df": df, "work": work}, df_name="df")
if sys.argv[1] == "step":
    step = UserSnippet(frame_keeper=root.frame_keeper)
    step.input_.value = "work(df)"
    step.execute()
else:
    threading.Thread(target=the_end_waits, daemon=True).start()
views = open_every_view(make_frame(200_000 if sys.argv[1] == "step" else 2_000_000))
"""


def _interrupted_at_the_end(script, waits_for, after, interrupts, cores=None, *args):
    path = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), str(ROOT)]))
    process = subprocess.Popen(
        [sys.executable, str(script), waits_for, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        cwd=script.parent, env={**os.environ, "PYTHONPATH": path},
        preexec_fn=None if cores is None else (lambda: os.sched_setaffinity(0, cores)))
    try:
        seen = ""
        while "the end waits" not in seen and process.poll() is None:
            seen += process.stdout.readline()
        time.sleep(after)
        for count in range(interrupts):
            if count:
                time.sleep(0.2)
            process.send_signal(signal.SIGINT)
        last = time.monotonic()
        process.wait(RUN_TIMEOUT)
        took = time.monotonic() - last
        out, err = process.communicate()
        return seen + out, err, process.returncode, took
    finally:
        process.kill()
        process.wait()


@pytest.mark.parametrize("waits_for", ["step", "builds"])
def test_ctrl_c_while_the_end_waits(tmp_path, two_busy_cores, waits_for):
    script = _script(tmp_path, "ctrl_c_at_the_end.py", CTRL_C_DURING_THE_END)
    cases = [(after, interrupts) for after in (0.0, 0.3, 1.0) for interrupts in (1, 2)]
    with ThreadPoolExecutor(2) as pool:
        runs = list(pool.map(lambda case: _interrupted_at_the_end(script, waits_for, *case, two_busy_cores), cases))
    for (after, interrupts), (out, err, status, took) in zip(cases, runs):
        case = f"{interrupts} Ctrl-C {after} s into the end: status {status}\n{out}\n{err[-3000:]}"
        assert "the end waits" in out.splitlines(), case
        assert not [text for text in NOT_CLEAN if text in err], case
        if status == 130:  # ended by the second Ctrl-C: at once, whatever it waited for
            assert interrupts == 2 and took < 1.0 and "step ends" not in out, case
            assert "Press Ctrl-C again to quit at once" in err, case
        else:
            assert status == 0, case
            if waits_for == "step":  # one Ctrl-C (or two after the step): the step runs to its end
                assert out.splitlines()[-1] == "step ends", case
    if waits_for == "step":  # the step outlives the interrupts: each run tried what it is meant to
        assert [status for _, _, status, _ in runs] == [0, 130] * 3, runs
        assert all("the interpreter's end waits for your code on morvantis-execute" in err for _, err, _, _ in runs)


def test_ctrl_c_while_the_end_waits_with_a_handler_that_exits(tmp_path):
    # The user's SIGINT handler raises SystemExit into the end's wait: the
    # wait goes on as for KeyboardInterrupt, the second ends the process.
    script = _script(tmp_path, "exit_handler_at_the_end.py", CTRL_C_DURING_THE_END)
    for interrupts, status in [(1, 0), (2, 130)]:
        out, err, returncode, took = _interrupted_at_the_end(script, "step", 0.3, interrupts, None, "own handler")
        assert returncode == status and not [text for text in NOT_CLEAN if text in err], (returncode, out, err[-3000:])
        assert ("step ends" in out.splitlines()) == (status == 0), out
        if status == 130:
            assert took < 1.0, took


# A Ctrl-C typed as the end begins, before the package's exit hook has taken
# over SIGINT, is raised in the threading module's shutdown, which then runs
# no further exit hook: made certain here by an exit hook that runs first
# (they run newest first) and interrupts the process itself.
CTRL_C_AS_THE_END_BEGINS = """\
import os
import signal
import sys
import threading
import time

from morvantis.transformations.user_snippet import UserSnippet
from morvantis.wrangler import create_dataframe_ui

started = threading.Event()

def work(df):
    started.set()
    while signal.getsignal(signal.SIGINT) is signal.default_int_handler:
        time.sleep(0.001)
    print("the end waits", flush=True)
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        pass
    print("step ends", flush=True)
    return df

df = make_frame(100)
root = create_dataframe_ui(df, {"df": df, "work": work}, df_name="df")
step = UserSnippet(frame_keeper=root.frame_keeper)
step.input_.value = "work(df)"
step.execute()
assert started.wait(60)

def again_as_the_package_takes_over(frame, event, arg):
    # A second Ctrl-C as the package's end, once the first has cut the
    # threading module's shutdown short, begins its work instead.
    if event == "call" and frame.f_code.co_name == "_after_the_exit_hooks":
        sys.settrace(None)
        os.kill(os.getpid(), signal.SIGINT)

def interrupt():
    if len(sys.argv) > 2:
        sys.settrace(again_as_the_package_takes_over)
    os.kill(os.getpid(), signal.SIGINT)

threading._register_atexit(interrupt)
"""


def test_ctrl_c_as_the_end_begins_counts_as_the_first(tmp_path):
    script = _script(tmp_path, "ctrl_c_as_the_end_begins.py", CTRL_C_AS_THE_END_BEGINS)
    for more_interrupts, args, status in [(0, (), 0), (1, (), 130), (0, ("again",), 130)]:
        out, err, returncode, took = _interrupted_at_the_end(script, "step", 0.0, more_interrupts, None, *args)
        case = f"status {returncode}\n{out}\n{err[-3000:]}"
        # Python itself reports the interrupt of its shutdown ("Exception ignored ... KeyboardInterrupt").
        assert returncode == status, case
        assert not [text for text in NOT_CLEAN[3:] if text in err], case
        assert "the interpreter's end waits for your code on morvantis-execute" in err, case
        assert ("step ends" in out.splitlines()) == (status == 0), case
        if status == 130 and not args:
            assert took < 1.0, case


# --- Nothing changes the interpreter for other code ---------------------------------------

# Traced calls (as a debugger, a profiler or coverage make them) after the
# package's builds ended, and during the end: from an exit handler and from a
# thread of the user's that runs on after the main thread.
TRACED_CALLS = """\
import atexit
import bdb
import sys
import threading
import time

def traced_call(where):
    def tracer(frame, event, arg):
        return tracer
    begun = time.monotonic()
    sys.settrace(tracer)
    try:
        sum(i for i in range(10_000))
    finally:
        sys.settrace(None)
    bdb.Bdb().runcall(lambda: sum(i for i in range(10_000)))
    print(where, "traced", round(time.monotonic() - begun, 3) < 10, flush=True)

root = open_every_view(make_frame(300))
begun = time.monotonic()
while package_threads():
    assert time.monotonic() - begun < 300, "the builds did not end"
    time.sleep(0.05)
traced_call("after the builds")

def user_thread():
    threading.main_thread().join()
    traced_call("in a thread of the user's during the end")

threading.Thread(target=user_thread).start()  # not a daemon: the end waits for it
atexit.register(traced_call, "in an exit handler")
root2 = open_every_view(make_frame(300))  # builds that run when the end begins
"""


def test_traced_calls_return_after_builds_and_during_the_end(tmp_path):
    run = _run(_script(tmp_path, "traced.py", TRACED_CALLS))
    _assert_clean(run)
    assert sorted(run.stdout.splitlines()) == sorted([
        "after the builds traced True",
        "in a thread of the user's during the end traced True",
        "in an exit handler traced True",
    ])


# Every view, with each rich output the package shows: the statistics tables
# of a column summary, the code of a pivot table and of a figure, a custom
# code step's value. Outside IPython none of them creates IPython's shell,
# which would make itself the `__main__` module: the script's own functions
# then no longer pickle by name, nor go to a pool of forked workers.
MAIN_STAYS_THE_SCRIPT = """\
import multiprocessing
import pickle
import sys
import time

from IPython.core.interactiveshell import InteractiveShell
from ipywidgets import Output
from ipywidgets.widgets.widget import _instances

import morvantis.views.chart_maker_settings as cms
import morvantis.views.crosstab_panel as cp
from morvantis.helper.gui_outlets import Window
from morvantis.transformations.user_snippet import UserSnippet
from morvantis.trevik.binned_chart_widget import BinnedChartWidget
from morvantis.views.plot_creator import PlotCreator, available_figure_types

script = sys.modules["__main__"]

def task(number):
    return number * number

df = make_frame(300)
root = open_every_view(df)
keeper = root.frame_keeper
histogram = BinnedChartWidget(df, "a")
pivot = cp.CrosstabPanel(frame_keeper=keeper)
pivot.render_in(Window())
pivot.test_set_rows(["city"])
cms.SHOW_CODE = True
creator = PlotCreator(frame_keeper=keeper)
creator.render_in(Window())
creator.figure_type_select.value = next(t for t in available_figure_types() if t.function_name == "scatter")
for config in creator.configs:
    if isinstance(config, cms.XAxis):
        config.singleselect.value = "a"
    elif isinstance(config, cms.YAxisWithSingleColumn):
        config.singleselect.value = "b"
step = UserSnippet(frame_keeper=keeper)
step.input_.value = "6 * 7"
step.execute()

def outputs_shown():
    shown = [output["data"] for widget in list(_instances.values()) if isinstance(widget, Output)
             for output in widget.outputs if output["output_type"] == "display_data"]
    return {
        "statistics": any("Statistics" in data.get("text/html", "") for data in shown),
        "pivot code": any("pd.pivot_table(" in data.get("text/markdown", "") for data in shown),
        "figure code": any("px.scatter(" in data.get("text/markdown", "") for data in shown),
        "value": {"text/plain": "42"} in shown,
    }

begun = time.monotonic()
while (not all(outputs_shown().values()) or package_threads()) and time.monotonic() - begun < 300:
    time.sleep(0.05)
for kind, seen in outputs_shown().items():
    print(kind, seen)
print("main is the script", sys.modules["__main__"] is script, flush=True)
print("shell made", InteractiveShell.initialized(), flush=True)
print("pickles", pickle.loads(pickle.dumps(task)) is task, flush=True)
with multiprocessing.get_context("fork").Pool(2) as pool:
    print("pool", pool.map_async(task, range(4)).get(300))
"""


def test_the_script_stays_main_and_its_functions_go_to_a_pool_after_every_view(tmp_path):
    run = _run(_script(tmp_path, "main_stays.py", MAIN_STAYS_THE_SCRIPT))
    assert run.stdout.splitlines() == [
        "statistics True", "pivot code True", "figure code True", "value True",
        "main is the script True", "shell made False", "pickles True", "pool [0, 1, 4, 9]",
    ], run.stdout + run.stderr[-3000:]
    _assert_clean(run)


# --- The package once the end has begun -------------------------------------------------

USE_THE_PACKAGE = """\
import json
import time

def use_the_package(where):
    import morvantis as mvx
    from morvantis.transformations.user_snippet import UserSnippet
    from morvantis.wrangler import create_dataframe_ui

    df = make_frame(300)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    keeper = root.frame_keeper
    step = UserSnippet(frame_keeper=keeper)
    step.input_.value = "df.assign(twice=df['a'] * 2)"
    deadline = time.monotonic() + 60
    step.execute()
    while "twice" not in keeper.get_current_df().columns and time.monotonic() < deadline:
        time.sleep(0.05)
    summary = mvx.column_summary(keeper.get_current_df(), "twice", frame_keeper=keeper)
    root.add_tab(summary)
    loading = any("Loading" in getattr(w, "value", "") for w in walk(summary))
    print(json.dumps({"where": where, "step ran": "twice" in keeper.get_current_df().columns,
                      "view built": not loading}), flush=True)

def walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from walk(child)
"""

# IPython (which ipywidgets imports) and scikit-learn (which the analysis
# views' scores import) register exit hooks of their own when first imported,
# which the end refuses: they are loaded before, as in a kernel or a session
# that used them, so that the package's own import is what is tried.
ONCE_THE_END_HAS_BEGUN = {
    "imported in a thread after the main thread": """\
import threading
import IPython, sklearn  # noqa: E401, F401

def late():
    threading.main_thread().join()
    use_the_package("thread")

threading.Thread(target=late).start()
""",
    "imported in an exit handler": """\
import atexit
import IPython, sklearn  # noqa: E401, F401

atexit.register(use_the_package, "exit handler")
""",
    "imported before, used in an exit handler": """\
import atexit
import morvantis.wrangler  # noqa: F401

atexit.register(use_the_package, "exit handler")
""",
}


@pytest.mark.parametrize("case", list(ONCE_THE_END_HAS_BEGUN), ids=list(ONCE_THE_END_HAS_BEGUN))
def test_the_package_imports_and_works_once_the_end_has_begun(tmp_path, case):
    body = USE_THE_PACKAGE + ONCE_THE_END_HAS_BEGUN[case]
    # The frame module must not import the package: the case decides when.
    path = tmp_path / "late.py"
    path.write_text(FRAME + body)
    run = _run(path)
    _assert_clean(run)
    results = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    assert len(results) == 1, run.stdout
    assert results[0]["step ran"] and results[0]["view built"], results


def test_the_package_works_in_an_exit_handler_of_a_script_that_never_loaded_threading(tmp_path):
    # Python runs the threading module's shutdown (and the hooks registered
    # with it) only where the module was loaded before the end: here the exit
    # handler loads it, with pandas and the package. Nothing would wait for a
    # thread of the package: the step runs on the handler's own thread.
    path = tmp_path / "late.py"
    path.write_text("""\
import atexit
import sys

def late():
    print("threading loaded before:", "threading" in sys.modules, flush=True)
    import time
    import pandas as pd
    from morvantis.transformations.user_snippet import UserSnippet
    from morvantis.wrangler import create_dataframe_ui

    def work(df):
        time.sleep(0.5)
        print("step ends", flush=True)
        return df

    df = pd.DataFrame({"a": [1, 2, 3]})
    root = create_dataframe_ui(df, {"df": df, "work": work}, df_name="df")
    step = UserSnippet(frame_keeper=root.frame_keeper)
    step.input_.value = "work(df)"
    step.execute()
    print("handler returns", flush=True)

atexit.register(late)
""")
    run = _run(path)
    _assert_clean(run)
    assert run.stdout.splitlines() == ["threading loaded before: False", "step ends", "handler returns"], run.stdout


# A step handed over by a thread of the user's once the end has begun runs on
# that thread, after the step that runs then: steps still run one at a time,
# each on the result of the one before.
STEP_HANDED_OVER_DURING_THE_END = """\
import threading
import time

from morvantis.helper.background import the_end_has_begun
from morvantis.transformations.user_snippet import UserSnippet
from morvantis.wrangler import create_dataframe_ui

started = threading.Event()

def slow(df, name):
    print(name, "starts", flush=True)
    started.set()
    time.sleep(1.0)
    print(name, "ends", flush=True)
    return df.assign(**{name: 1})

df = make_frame(100)[["a"]]
root = create_dataframe_ui(df, {"df": df, "slow": slow}, df_name="df")
keeper = root.frame_keeper

def step(name):
    form = UserSnippet(frame_keeper=keeper)
    form.input_.value = f"slow(df, {name!r})"
    form.execute()

def late():
    while not the_end_has_begun():
        time.sleep(0.01)
    step("B")
    print("columns", list(keeper.get_current_df().columns), flush=True)

step("A")
assert started.wait(120)
threading.Thread(target=late).start()  # not a daemon: the end waits for it
"""


def test_a_step_handed_over_during_the_end_runs_after_the_one_that_runs(tmp_path):
    run = _run(_script(tmp_path, "late_step.py", STEP_HANDED_OVER_DURING_THE_END))
    _assert_clean(run)
    assert run.stdout.splitlines() == ["A starts", "A ends", "B starts", "B ends", "columns ['a', 'A', 'B']"]
