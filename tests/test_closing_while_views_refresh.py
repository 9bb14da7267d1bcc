"""An interface closed while a step that just ran refreshes its views (in the
background, on the queue's worker) leaves nothing open: a view that was
making new content at the close closes it instead of dropping it."""

import threading

import ipywidgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from morvantis.transformations import user_snippet as us
from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui
from tests.support import IDLE_WAIT, opened_since, wait_for_analysis_builds, wait_until_idle


@pytest.fixture
def close_at_a_plot_blocks_new_frame(monkeypatch):
    """Hold the worker where a block of the plot creator has made the box of
    its new content and not yet shown it; ``reached`` is set then, and the
    worker goes on once ``closed`` is set."""
    reached, closed = threading.Event(), threading.Event()
    add_class = ipywidgets.VBox.add_class

    def held(widget, name):
        result = add_class(widget, name)
        on_the_worker = threading.current_thread().name == "morvantis-execute"
        if on_the_worker and type(widget) is ipywidgets.VBox and name == "morvantis-overflow-visible":
            if not reached.is_set():
                reached.set()
                assert closed.wait(IDLE_WAIT)
        return result

    monkeypatch.setattr(ipywidgets.VBox, "add_class", held)
    return reached, closed


def test_closing_while_a_step_refreshes_the_plot_creator_leaves_nothing_open(
    background, close_at_a_plot_blocks_new_frame
):
    reached, closed = close_at_a_plot_blocks_new_frame
    df = pd.DataFrame({"a": [1, 2], "b": [3, 4]})
    threads, before = set(threading.enumerate()), set(_instances)
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    root.frame_keeper.wrangler.open_tab_view(*TAB_VIEWS[1][1:])
    wait_for_analysis_builds(threads)
    step = us.UserSnippet(frame_keeper=root.frame_keeper)
    step.input_.value = "df.assign(c=1)"
    step.execute()  # its end tells the plot creator that the DataFrame changed
    try:
        assert reached.wait(IDLE_WAIT)
        root.close()
    finally:
        closed.set()
    wait_until_idle(root.frame_keeper)
    wait_for_analysis_builds(threads)
    assert [type(widget).__name__ for widget in opened_since(before)] == []
