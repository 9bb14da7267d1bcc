"""Ctrl-C (the notebook's Interrupt) while a cell opens an interface and its
views stops the cell with KeyboardInterrupt, as during plain pandas work; the
kernel takes the next cell as usual."""

import time

import pytest

from tests.kernel.test_display_in_kernel import cell_reply, execute_ok, kernel_manager, kernel_specs, started_client  # noqa: F401

FRAME = """\
import gc

import numpy as np
import pandas as pd
from ipykernel.kernelbase import Kernel

# ipykernel runs a callback of its own in Python at the start of every
# garbage collection: an interrupt that lands in it is lost (an "unraisable"
# error), whatever the cell runs, and the collections that background work
# causes make that likelier. It is taken away here, so that the test tells
# what the package does with the interrupt.
gc.callbacks[:] = [callback for callback in gc.callbacks
                   if getattr(callback, "__self__", None) is not Kernel.instance()]

rows = 2_000_000
rng = np.random.default_rng(0)
words = np.array([f"word {i}" for i in range(5_000)], dtype=object)
df = pd.DataFrame({
    "a": pd.Series(rng.normal(50.0, 15.0, rows)).mask(rng.random(rows) < 0.05),
    "name": words[rng.integers(0, len(words), rows)],
    "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**8, rows), unit="s"),
})
"""

# The first use of the package in the kernel loads its core and the views'
# libraries. An interrupt that the opening swallowed would let the cell run
# on into its long wait.
OPEN_VIEWS = """\
import time
from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui

root = create_dataframe_ui(df, {"df": df}, df_name="df")
for _label, module, name in TAB_VIEWS:
    root.frame_keeper.wrangler.open_tab_view(module, name)
time.sleep(120)
"""


def wait_until_it_runs(client, message_id, timeout=120):
    """Wait until the kernel runs the cell sent as ``message_id`` (it shows
    its code): an interrupt before that, while the kernel is still busy
    with what came before on a loaded machine, is no interrupt of the cell
    (ipykernel ignores SIGINT between cells)."""
    deadline = time.monotonic() + timeout
    while True:
        message = client.get_iopub_msg(timeout=max(0.1, deadline - time.monotonic()))
        if message["msg_type"] == "execute_input" and message["parent_header"].get("msg_id") == message_id:
            return


@pytest.mark.parametrize("delay", [0.2, 0.6, 1.2])
def test_an_interrupt_while_views_open_stops_the_cell(kernel_manager, delay):  # noqa: F811
    with started_client(kernel_manager) as client:
        execute_ok(client, FRAME)
        message_id = client.execute(OPEN_VIEWS)
        wait_until_it_runs(client, message_id)
        time.sleep(delay)  # the moment of the interrupt in the cell
        kernel_manager.interrupt_kernel()
        reply = cell_reply(client, message_id, [], timeout=90)
        assert reply["content"]["status"] == "error", reply["content"]
        assert reply["content"]["ename"] == "KeyboardInterrupt", reply["content"]
        execute_ok(client, "assert df.shape == (2_000_000, 3)")  # the kernel goes on
