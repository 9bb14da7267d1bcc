"""A page that connects to a kernel (after a restart, a reconnect) asks for the
state of every widget at once. While DataFrames displayed a moment before
still have their interfaces built in the background, the kernel still answers,
and the answer is whole: every widget it names is in it."""

import json
import re
import uuid

from tests.kernel.test_display_in_kernel import execute_ok, kernel_manager, kernel_specs, started_client  # noqa: F401

SETUP = """\
import morvantis, morvantis.wrangler, pandas as pd
df = pd.DataFrame({"a": range(200), "t": ["x", "y"] * 100})
# Interfaces open from earlier work: the answer takes a while to make.
earlier = [morvantis.wrangler.create_dataframe_ui(df, {"df": df}, df_name="df") for _ in range(8)]
"""

DISPLAY_MANY = "for _ in range(6):\n    display(df)\n"

MODEL_REFERENCE = re.compile(r'"IPY_MODEL_([0-9a-f]+)"')


def _request_states(client, timeout=20):
    """Open the widgets' control channel and ask for every state, as a page does."""
    comm_id = uuid.uuid4().hex
    client.session.send(client.shell_channel.socket, client.session.msg(
        "comm_open", {"comm_id": comm_id, "target_name": "jupyter.widget.control", "data": {}},
        metadata={"version": "1.0.0"}))
    client.session.send(client.shell_channel.socket, client.session.msg(
        "comm_msg", {"comm_id": comm_id, "data": {"method": "request_states"}}))
    while True:
        message = client.get_iopub_msg(timeout=timeout)
        content = message["content"]
        if message["msg_type"] == "comm_msg" and content.get("comm_id") == comm_id:
            return content["data"]


def test_every_widget_state_comes_in_one_whole_answer_while_interfaces_are_built(kernel_manager):  # noqa: F811
    with started_client(kernel_manager) as client:
        execute_ok(client, SETUP)
        for _ in range(3):
            execute_ok(client, DISPLAY_MANY)  # six interfaces now build in the background
            answer = _request_states(client)  # fails with a timeout when the kernel sends none
            assert answer["method"] == "update_states"
            states = answer["states"]
            named = set(MODEL_REFERENCE.findall(json.dumps(states)))
            assert named <= set(states), "the answer names widgets it leaves out"
