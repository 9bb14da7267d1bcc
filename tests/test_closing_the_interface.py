"""A closed interface is finished: the actions that waited their turn do not
run, nothing is built on it afterwards, and no widget it made, or makes while
an action or its build ends, stays open."""

import random
import threading
import time

import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from morvantis import _environment, config
from morvantis.helper.actions import ActionQueue, queue_of
from morvantis.transformations import user_snippet as us
from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui


def wait_until(condition, timeout=60, message="timed out"):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, message
        time.sleep(0.01)


def opened_since(before):
    return [_instances[key] for key in set(_instances) - before if key in _instances]


# --- the queue -----------------------------------------------------------------------


def test_a_closed_queue_drops_what_waits_and_runs_then_after_the_running_action(background):
    queue, ran = ActionQueue(), []
    release = threading.Event()
    queue.submit(lambda: (ran.append("running"), release.wait(60)))
    waiting = [queue.submit(ran.append, f"waiting {n}") for n in range(3)]
    wait_until(lambda: ran == ["running"])
    queue.close(then=lambda: ran.append("then"))
    assert all(not ticket.is_alive() for ticket in waiting)  # nobody waits for them
    later = queue.submit(ran.append, "submitted after the close")
    assert not later.is_alive()
    release.set()
    wait_until(lambda: not queue.is_busy())
    assert ran == ["running", "then"]


@pytest.mark.parametrize("asynchronous", [True, False], ids=["background", "synchronous"])
def test_a_closed_idle_queue_runs_nothing_after(monkeypatch, asynchronous):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", not asynchronous)
    queue, ran = ActionQueue(), []
    queue.close(then=lambda: ran.append("then"))  # nothing ran, nothing to close after
    queue.submit(ran.append, "after")
    assert ran == [] and not queue.is_busy()


# --- closing while a step runs -----------------------------------------------------------


def test_closing_while_a_step_runs_drops_the_queued_ones_and_builds_nothing(background):
    config.set_option("global.undo_levels", 10)
    df = pd.DataFrame({"t": ["a", "b"]})
    symbols = {"df": df}
    before = set(_instances)
    root = create_dataframe_ui(df, symbols, df_name="df")
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    started = threading.Event()
    release = threading.Event()
    symbols["started"], symbols["release"] = started, release

    slow = us.UserSnippet(frame_keeper=keeper)
    slow.input_.value = "(started.set(), release.wait(60), df.assign(slow=1))[2]"
    slow.execute()
    assert started.wait(60)
    queued = us.UserSnippet(frame_keeper=keeper)
    queued.input_.value = "df.assign(queued=2)"
    queued.execute()  # waits its turn behind the slow step
    wrangler.undo_button.click()
    root.close()
    release.set()
    wait_until(lambda: not queue_of(keeper).is_busy(), message="the queue did not end")

    # The step that ran at the close ended; none of those that waited ran.
    assert list(symbols[keeper.get_current_df_name()].columns) == ["t", "slow"]
    assert [step is slow for step in keeper.transformations] == [True]
    assert queued.result is None
    # The steps view was not rebuilt on the closed interface, and whatever the
    # ending step made is closed.
    assert opened_since(before) == []


# --- a long session ---------------------------------------------------------------------


def long_session(root, rng, actions):
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    number = 0
    for _ in range(actions):
        kind = rng.choice(["step", "step", "undo", "redo", "edit", "pivot", "plot"])
        if kind == "step":
            number += 1
            wrangler.open_transformation(us.UserSnippet)
            form = wrangler.side_window_outlet.displayed_views()[-1]
            form.input_.value = f"df.assign(s{number}={number})"
            form.execute()
        elif kind == "undo" and not wrangler.undo_button.disabled:
            wrangler.undo_button.click()
        elif kind == "redo" and not wrangler.redo_button.disabled:
            wrangler.redo_button.click()
        elif kind == "edit" and keeper.undo_is_possible():
            wrangler.steps_outlet.children[0].children[-1].click()  # "Edit last step"
            wrangler.side_window_outlet.displayed_views()[-1].execute()
        elif kind in ("pivot", "plot"):
            _label, module, class_name = TAB_VIEWS[0 if kind == "pivot" else 1]
            wrangler.open_tab_view(module, class_name)


@pytest.mark.parametrize("seed", range(2))
def test_a_long_session_leaves_nothing_open_after_close(sync_mode, seed):
    config.set_option("global.undo_levels", 5)
    df = pd.DataFrame({"a": range(20), "b": [1.5] * 20, "t": list("xyzw") * 5})
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    long_session(root, random.Random(seed), 60)
    assert len(root.frame_keeper.transformations) > 0 and len(root.tab_windows) > 2
    root.close()
    left = opened_since(before)
    assert [type(widget).__name__ for widget in left] == []


def test_editing_the_last_step_again_and_again_keeps_no_widget_per_edit(sync_mode):
    df = pd.DataFrame({"t": ["a", "b"]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wrangler = root.frame_keeper.wrangler
    step = us.UserSnippet(frame_keeper=root.frame_keeper)
    step.input_.value = "df.assign(x=1)"
    step.execute()
    counts = []
    for _ in range(4):
        wrangler.steps_outlet.children[0].children[-1].click()
        wrangler.side_window_outlet.displayed_views()[-1].execute()
        counts.append(len(_instances))
    assert counts[1:] == counts[:-1]
    root.close()
