"""Steps, undos, redos and edits clicked in quick succession run one at a time
in click order, each on the result of the one before: the frame, the user's
variable, the exported code and the history agree afterwards."""

import random

import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis import config
from morvantis.helper.actions import ActionQueue
from morvantis.transformations import user_snippet as us
from morvantis.wrangler import create_dataframe_ui
from tests.support import wait_until_idle

# Long enough that the next click lands while the step still runs.
SLOW = 0.03


@pytest.fixture
def session(background):
    config.set_option("global.undo_levels", 100)
    df = pd.DataFrame({"t": ["Ab", "cD", "eF"]})
    symbols = {"df": df}
    root = create_dataframe_ui(df, symbols, df_name="df")
    yield root.frame_keeper, root.frame_keeper.wrangler, symbols, df
    wait_until_idle(root.frame_keeper)
    root.close()


def snippet_step(keeper, number):
    step = us.UserSnippet(frame_keeper=keeper)
    step.input_.value = f"(__import__('time').sleep({SLOW}), df.assign(s{number}={number}))[1]"
    return step


def assert_session_agrees(keeper, symbols, initial, applied, undone):
    expected = ["t", *(f"s{number}" for number in applied)]
    current = keeper.get_current_df()
    assert list(current.columns) == expected
    assert len(keeper.transformations) == len(applied)
    assert len(keeper.redo_transformations) == len(undone)
    assert symbols[keeper.get_current_df_name()] is current  # the user's variable
    namespace = {"pd": pd, "df": initial.copy()}
    exec(keeper.get_transformations_code(), namespace)  # the cell's code
    assert_frame_equal(namespace[keeper.get_current_df_name()], current)


@pytest.mark.parametrize("seed", range(6))
def test_fast_clicks_run_in_click_order(session, seed):
    keeper, wrangler, symbols, initial = session
    rng = random.Random(seed)
    applied, undone = [], []  # what the clicks mean, in click order
    for number in range(12):
        kind = rng.choice(["step", "step", "undo", "redo"])
        if kind == "step":
            snippet_step(keeper, number).execute()
            applied.append(number)
            undone.clear()
        elif kind == "undo" and not wrangler.undo_button.disabled and applied:
            wrangler.undo_button.click()  # a disabled button takes no click
            undone.append(applied.pop())
        elif kind == "redo" and not wrangler.redo_button.disabled and undone:
            wrangler.redo_button.click()
            applied.append(undone.pop())
    wait_until_idle(keeper)
    assert_session_agrees(keeper, symbols, initial, applied, undone)


def test_undo_clicked_while_a_step_runs_undoes_that_step(session):
    keeper, wrangler, symbols, initial = session
    snippet_step(keeper, 1).execute()
    wait_until_idle(keeper)
    snippet_step(keeper, 2).execute()
    wrangler.undo_button.click()  # while step 2 runs
    wait_until_idle(keeper)
    assert_session_agrees(keeper, symbols, initial, [1], [2])


def test_edit_last_step_clicked_while_a_step_runs_opens_that_step(session):
    keeper, wrangler, _symbols, _initial = session
    first = snippet_step(keeper, 1)
    first.execute()
    wait_until_idle(keeper)
    edit_button = wrangler.steps_outlet.children[0].children[-1]
    second = snippet_step(keeper, 2)
    second.execute()
    edit_button.click()  # the view still shows step 1 as the last one
    wait_until_idle(keeper)
    assert wrangler.side_window_outlet.displayed_views()[-1] is second


def test_a_failing_action_does_not_stop_the_ones_after_it(background, capsys):
    queue, ran = ActionQueue(), []

    def fail():
        raise RuntimeError("broken action")

    queue.submit(fail)
    queue.submit(ran.append, "after").join(10)
    assert ran == ["after"]
    assert "broken action" in capsys.readouterr().err
