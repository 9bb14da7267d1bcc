"""Shared test helpers: rendering a view into a window, running the exported
code, waiting for a manager's queued actions and for analysis builds."""
import threading
import time

import numpy as np
import pandas as pd
from pandas.testing import assert_frame_equal

from morvantis.helper.actions import queue_of
from morvantis.helper.gui_outlets import Window
from ipywidgets.widgets.widget import _instances

IDLE_WAIT = 60  # seconds; generous for a busy machine


def wait_until_idle(keeper, timeout=IDLE_WAIT):
    """Wait, polling, until the actions queued on ``keeper`` have all ended."""
    deadline = time.monotonic() + timeout
    while queue_of(keeper).is_busy():
        assert time.monotonic() < deadline, "the actions did not finish"
        time.sleep(0.01)


def opened_since(before):
    """The widgets opened since ``before`` (a set of widget registry keys)
    and still open."""
    return [_instances[key] for key in set(_instances) - before if key in _instances]


def wait_for_analysis_builds(threads_before, timeout=IDLE_WAIT):
    """Wait, polling, until every analysis build started since
    ``threads_before`` (a set of threads) has ended."""
    deadline = time.monotonic() + timeout
    while [t for t in threading.enumerate() if t.name == "morvantis-background" and t not in threads_before]:
        assert time.monotonic() < deadline, "an analysis build did not end"
        time.sleep(0.01)


def rendered(view):
    """Render ``view`` into a window; return the window and the form's widgets."""
    window = Window()
    view.render_in(window)
    (focus_box,) = window.content_outlet.children
    (box,) = focus_box.children
    return window, list(box.children)


def run_exported_code(keeper, initial_df):
    """Runs the exported code in plain pandas, as the user would in the cell.

    The namespace holds `pd`, `np` and a copy of the initial DataFrame under its
    name; the current DataFrame's name starts as None, so the code must bind it.
    """
    namespace = {"pd": pd, "np": np, keeper.get_current_df_name(): None}
    namespace[keeper._original_df_name] = initial_df.copy()
    exec(keeper.get_transformations_code(), namespace)
    return namespace


def assert_export_matches(keeper, initial_df):
    namespace = run_exported_code(keeper, initial_df)
    assert_frame_equal(namespace[keeper.get_current_df_name()], keeper.get_current_df())
    return namespace
