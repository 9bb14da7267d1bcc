"""Predictive power scores over worker processes: the same results, in the
same order, with the same progress and the same global random state as
scoring the pairs one after another; errors of the workers reach the
caller, and no worker outlives the call."""

import os
import subprocess
import sys
import textwrap
import threading
import time
import types
from concurrent.futures import ProcessPoolExecutor

import ipywidgets
import numpy as np
import pandas as pd
import ppscore as pps
import pytest

import morvantis.trevik.__modules__ as M
from morvantis.trevik import scoring

pytestmark = pytest.mark.usefixtures("sync_mode")


def kinds_frame(rows=400):
    """Every kind of pair the scores meet: regression and classification
    targets, features that are one-hot encoded (their trees break ties with
    numpy's global random state), an id column, a constant, a datetime
    target, a column that is all missing, a bool and a category."""
    rng = np.random.RandomState(3)
    x = rng.rand(rows)
    return pd.DataFrame({
        "x": x,
        "y": x * 3 + rng.rand(rows),
        "word": rng.choice(["red", "green", "blue", "grey"], rows),
        "cat": pd.Categorical(rng.choice(["a", "b", "c"], rows)),
        "flag": rng.rand(rows) < 0.4,
        "count": pd.array(rng.randint(0, 5, rows), dtype="Int64"),
        "ident": [f"id{i}" for i in range(rows)],
        "same": 1.0,
        "when": pd.date_range("2020-01-01", periods=rows, freq="D"),
        "nothing": np.nan,
    })


@pytest.fixture
def parallel(monkeypatch):
    """Scores in workers even for a small frame, on at least three cores."""
    monkeypatch.setattr(scoring, "PARALLEL_MIN_CELLS", 0)
    monkeypatch.setattr(scoring, "PARALLEL_MIN_PAIRS", 1)
    monkeypatch.setattr(scoring, "PARALLEL_MIN_SECONDS", 0)
    monkeypatch.setattr(scoring, "available_cores", lambda: 3)
    # The workers are up before the kernel's next pair: the pairs go to them.
    start = scoring._Workers.start
    monkeypatch.setattr(scoring._Workers, "start", lambda self, wait=True: start(self, wait=True))
    return _recording_executors(monkeypatch)


def sequential(monkeypatch):
    monkeypatch.setattr(scoring, "PARALLEL_MIN_CELLS", float("inf"))


def run_both(monkeypatch, function):
    """``function()`` scored in workers and one pair after another, each
    from the same global random state: (result, state after) of both."""
    np.random.seed(11)
    in_workers = function(), np.random.get_state()
    with monkeypatch.context() as patch:
        sequential(patch)
        np.random.seed(11)
        one_by_one = function(), np.random.get_state()
    return in_workers, one_by_one


def same_state(a, b):
    return scoring._same_state(a, b)


def test_all_pairs_of_every_kind_equal_the_sequential_scores(monkeypatch, parallel):
    df = kinds_frame()
    keywords = {"random_seed": 5, "catch_errors": True, "invalid_score": 0}
    pairs = [(x, y) for y in df.columns for x in df.columns]
    calls = []
    score_one = lambda frame, x, y, kw: pps.score(frame, x=x, y=y, **kw)  # noqa: E731

    def score():
        calls.append([])
        return scoring.score_pairs(df, pairs, keywords, score_one, on_scored=calls[-1].append)

    (in_workers, state_a), (one_by_one, state_b) = run_both(monkeypatch, score)
    assert parallel, "the pairs were not scored in workers"
    assert in_workers == one_by_one  # every field, the model object included
    assert [r["case"] for r in in_workers if r] and {r["case"] for r in in_workers} >= {
        "regression", "classification", "feature_is_id", "target_is_constant", "predict_itself",
        "target_is_datetime", "empty_dataframe_after_dropping_na"}
    assert calls[0] == calls[1] == list(range(len(pairs)))
    assert same_state(state_a, state_b)
    # the one-hot features depend on the global state: a different state
    # gives different scores, so the equality above is not by chance
    np.random.seed(12)
    other = [pps.score(df, x="word", y="y", random_seed=5)["model_score"] for _ in range(3)]
    assert len(set(other)) > 1


def test_predictors_list_and_patterns_equal_the_sequential_views(monkeypatch, parallel):
    df = kinds_frame()

    def predictors():
        view = M.PredictorsList(df, "y", df_column_indices=list(df.columns), frame_keeper=None, parent_tabs=None)
        texts = [w.value for w in view.children if isinstance(w, ipywidgets.HTML)]
        labels = [row.children[0].value for row in view.children if isinstance(row, ipywidgets.HBox)]
        assert labels and any("predicted with" in text for text in texts)
        return texts, labels

    def patterns():
        progress = ipywidgets.FloatProgress()
        values = []
        progress.observe(lambda change: values.append(change["new"]), names="value")
        chosen = ["x", "y", "word", "flag"]
        return M._scores_for_pp_scores_heatmap_(df, df_column_indices=chosen, progress=progress), values

    for function in (predictors, patterns):
        (a, state_a), (b, state_b) = run_both(monkeypatch, function)
        assert a == b and same_state(state_a, state_b)
    assert patterns()[1] == [0.25, 0.5, 0.75]
    assert len(parallel) >= 2  # the views scored in workers


def test_progress_of_the_predictors_list_skips_the_target(monkeypatch, parallel):
    df = kinds_frame(120)[["x", "y", "word", "flag"]]
    seen = []
    original = M.PredictorsList

    progress_values = []
    real_progress = ipywidgets.FloatProgress

    class Recorded(real_progress):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.observe(lambda change: progress_values.append(change["new"]), names="value")

    monkeypatch.setattr(ipywidgets, "FloatProgress", Recorded)
    np.random.seed(1)
    original(df, "y", df_column_indices=["x", "y", "word", "flag"], frame_keeper=None, parent_tabs=None)
    seen.append(list(progress_values))
    progress_values.clear()
    with monkeypatch.context() as patch:
        sequential(patch)
        np.random.seed(1)
        original(df, "y", df_column_indices=["x", "y", "word", "flag"], frame_keeper=None, parent_tabs=None)
    assert seen[0] == progress_values == [0.5, 0.75]  # 0 (the target's place) was the start value


def test_a_pair_that_draws_otherwise_is_caught_and_scored_here(monkeypatch, parallel):
    # A wrong count of draws: the first worker's state does not match, and
    # the pairs after it are scored here, from the state it left.
    df = kinds_frame()
    pairs = [(x, "y") for x in df.columns] + [(x, "word") for x in df.columns]
    keywords = {"random_seed": 5, "catch_errors": True}
    score_one = lambda frame, x, y, kw: pps.score(frame, x=x, y=y, **kw)  # noqa: E731
    monkeypatch.setattr(scoring, "_LEARNED_DRAWS", {("regression", 4): 5, ("classification", 4): 3})
    (a, state_a), (b, state_b) = run_both(monkeypatch, lambda: scoring.score_pairs(df, pairs, keywords, score_one))
    assert a == b and same_state(state_a, state_b)


class _KillsTheWorker:
    """Unpickled in a worker, it ends the worker's process at once."""

    def __reduce__(self):
        return (os._exit, (3,))


def test_a_dying_worker_leaves_its_pairs_to_the_kernel_and_no_worker_behind(monkeypatch, parallel):
    df = kinds_frame()
    monkeypatch.setitem(scoring._LEARNED_DRAWS, ("regression", 4), 4)  # a wrong count: the in-order check is met too
    keywords = {"random_seed": 5, "catch_errors": True, "invalid_score": _KillsTheWorker()}
    score_one = lambda frame, x, y, kw: pps.score(frame, x=x, y=y, **kw)  # noqa: E731
    pairs = [(x, "y") for x in ("x", "word", "count", "flag", "cat")]
    (a, state_a), (b, state_b) = run_both(monkeypatch, lambda: scoring.score_pairs(df, pairs, keywords, score_one))
    assert parallel and a == b and same_state(state_a, state_b)
    pids = [pid for executor in parallel for pid in (executor._processes or {})]
    deadline = time.monotonic() + 30
    while any(_alive(pid) for pid in pids) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not any(_alive(pid) for pid in pids)
    assert getattr(scoring._shared, "workers", None) is None


def test_an_error_while_scoring_reaches_the_caller_and_stops_the_workers(monkeypatch, parallel):
    # ppscore refuses a DataFrame subclass of its own only by type, so a
    # score function that fails on a pair stands for any error of a pair
    df = kinds_frame()
    failing = ("flag", "y")

    def score_one(frame, x, y, kw):
        if (x, y) == failing:
            raise RuntimeError("scoring failed")
        return pps.score(frame, x=x, y=y, **kw)

    with pytest.raises(RuntimeError, match="scoring failed"):
        scoring.score_pairs(df, [(x, "y") for x in df.columns], {"random_seed": 5, "catch_errors": True}, score_one)
    assert all(executor._shutdown_thread for executor in parallel)
    assert getattr(scoring._shared, "workers", None) is None


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def test_workers_are_shut_down_after_each_view(monkeypatch, parallel):
    df = kinds_frame(200)
    M._scores_for_pp_scores_heatmap_(df, df_column_indices=["x", "y", "word"])
    assert len(parallel) == 1  # one set of workers for all the targets of the heatmap
    executor = parallel[0]
    assert executor._shutdown_thread and not executor._processes
    assert getattr(scoring._shared, "workers", None) is None


def test_one_core_or_a_small_frame_scores_one_pair_after_another(monkeypatch):
    def no_workers(*args, **kwargs):
        raise AssertionError("workers started")

    monkeypatch.setattr(scoring, "ProcessPoolExecutor", no_workers)
    df = kinds_frame(60)
    M._scores_for_pp_scores_heatmap_(df, df_column_indices=["x", "y", "word"])  # 60 rows: small
    monkeypatch.setattr(scoring, "PARALLEL_MIN_CELLS", 0)
    monkeypatch.setattr(scoring, "available_cores", lambda: 1)
    M.pp_score_features(df, "y")


def _recording_executors(monkeypatch):
    made = []

    class Recording(ProcessPoolExecutor):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            made.append(self)

    monkeypatch.setattr(scoring, "ProcessPoolExecutor", Recording)
    return made


def _eligible(monkeypatch):
    """Any frame and pair count may be scored in workers, on three cores."""
    monkeypatch.setattr(scoring, "PARALLEL_MIN_CELLS", 0)
    monkeypatch.setattr(scoring, "PARALLEL_MIN_PAIRS", 1)
    monkeypatch.setattr(scoring, "available_cores", lambda: 3)


@pytest.mark.parametrize("seconds_per_pair, started", [(0.01, False), (0.02, False), (0.05, True), (0.5, True)])
def test_workers_start_only_when_the_kernels_own_pairs_say_the_rest_is_worth_it(monkeypatch, seconds_per_pair,
                                                                               started):
    # Ten regression pairs: after the kernel's first, nine are left; at
    # 20 ms a pair they are done before workers would be up.
    _eligible(monkeypatch)
    made = _recording_executors(monkeypatch)
    clock = types.SimpleNamespace(now=0.0)
    monkeypatch.setattr(scoring, "time", types.SimpleNamespace(perf_counter=lambda: clock.now), raising=False)
    rng = np.random.RandomState(5)
    df = pd.DataFrame(rng.rand(300, 11), columns=[f"c{i}" for i in range(11)])

    def score_one(frame, x, y, kw):
        if len(frame):
            clock.now += seconds_per_pair
        return pps.score(frame, x=x, y=y, **kw)

    pairs = [(f"c{i}", "c0") for i in range(1, 11)]
    (a, state_a), (b, state_b) = run_both(
        monkeypatch, lambda: scoring.score_pairs(df, pairs, {"random_seed": 5, "catch_errors": True}, score_one))
    assert a == b and same_state(state_a, state_b)
    assert bool(made) == started


def test_the_kernel_scores_on_while_the_fork_server_loads(monkeypatch):
    # A fork server that does not answer (it still imports the scientific
    # stack): the call does not wait for it, and the workers started for it
    # are shut down once it answers.
    _eligible(monkeypatch)
    monkeypatch.setattr(scoring, "PARALLEL_MIN_SECONDS", 0, raising=False)
    made = _recording_executors(monkeypatch)
    loaded = threading.Event()
    connect = scoring._fork_server.connect_to_new_process

    def loading_server(fds):
        loaded.wait(120)
        return connect(fds)

    monkeypatch.setattr(scoring._fork_server, "connect_to_new_process", loading_server)
    df = kinds_frame()
    pairs = [(x, "y") for x in df.columns] + [(x, "word") for x in df.columns]
    keywords = {"random_seed": 5, "catch_errors": True}
    score_one = lambda frame, x, y, kw: pps.score(frame, x=x, y=y, **kw)  # noqa: E731
    outcome = {}

    def call():
        np.random.seed(11)
        outcome["scores"] = scoring.score_pairs(df, pairs, keywords, score_one)
        outcome["state"] = np.random.get_state()

    caller = threading.Thread(target=call, daemon=True)
    try:
        caller.start()
        caller.join(60)
        returned = not caller.is_alive()
    finally:
        loaded.set()
        caller.join(120)
    assert returned, "the call waited for the fork server"
    assert made, "no workers were asked for"
    with monkeypatch.context() as patch:
        sequential(patch)
        np.random.seed(11)
        assert outcome["scores"] == scoring.score_pairs(df, pairs, keywords, score_one)
        assert same_state(outcome["state"], np.random.get_state())
    deadline = time.monotonic() + 60
    while not all(executor._shutdown_thread and not executor._processes for executor in made):
        assert time.monotonic() < deadline, "workers left running"
        time.sleep(0.05)


SCRIPT_WITHOUT_MAIN_GUARD = """
    import sys
    sys.stdout.write("top level ran\\n")
    sys.stdout.flush()
    from concurrent.futures import ProcessPoolExecutor

    import numpy as np
    import pandas as pd

    import morvantis.trevik.__modules__ as M
    from morvantis.trevik import scoring

    # Scored in workers whatever this machine's cores and speed.
    made = []

    class Recording(ProcessPoolExecutor):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            made.append(self)

    scoring.ProcessPoolExecutor = Recording
    scoring.available_cores = lambda: 3
    scoring.PARALLEL_MIN_SECONDS = 0
    if WAIT and hasattr(scoring._Workers, "start"):
        start = scoring._Workers.start
        scoring._Workers.start = lambda self, wait=True: start(self, wait=True)
    df = pd.DataFrame(np.random.RandomState(2).normal(size=(30_000, 6)), columns=[f"c{i}" for i in range(6)])
    np.random.seed(4)
    in_workers = M.pp_score_features(df, "c0", None)
    scoring.PARALLEL_MIN_CELLS = float("inf")
    np.random.seed(4)
    one_by_one = M.pp_score_features(df, "c0", None)
    print("workers", len(made), "equal", in_workers == one_by_one)
"""


@pytest.mark.parametrize("wait", [True, False], ids=["workers up first", "script ends while they start"])
def test_a_script_without_a_main_guard_runs_once(tmp_path, wait):
    script = tmp_path / "scores_script.py"
    script.write_text(f"WAIT = {wait}\n" + textwrap.dedent(SCRIPT_WITHOUT_MAIN_GUARD))
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=600,
                          cwd=tmp_path, env={**os.environ, "PYTHONPATH": os.getcwd()})
    assert done.stdout.count("top level ran") == 1, done.stdout
    assert done.stderr == ""
    assert "workers 1 equal True" in done.stdout, done.stdout
