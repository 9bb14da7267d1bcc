"""A displayed DataFrame in a real kernel, run through nbclient.

The kernel is this interpreter, described by a kernel spec in a temporary
folder (nothing is installed for the user); the checkout is on its path.
"""

import contextlib
import json
import os
import sys
import time
from pathlib import Path

import nbformat
import pytest
from jupyter_client.kernelspec import KernelSpecManager
from jupyter_client.manager import KernelManager
from nbclient import NotebookClient

REPO_ROOT = Path(__file__).resolve().parents[2]
WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"

SETUP = """\
import threading
import morvantis as mvx
import morvantis.wrangler
import pandas as pd

# Record where the interface builder runs, then build as usual.
build_threads = []
_create_dataframe_ui = morvantis.wrangler.create_dataframe_ui

def recording_create_dataframe_ui(*args, **kwargs):
    build_threads.append(threading.current_thread() is threading.main_thread())
    return _create_dataframe_ui(*args, **kwargs)

morvantis.wrangler.create_dataframe_ui = recording_create_dataframe_ui
df = pd.DataFrame({"a": [1, 2, 3], "<b>label</b>": ["x", "y", "z"]})
"""

REPORT = """\
import json, time
from ipywidgets.widgets.widget import _instances
from morvantis.setup.notebook_render_hook import ToggleRow, morvantis_display_df

rows = [w for w in list(_instances.values()) if isinstance(w, ToggleRow)]
deadline = time.monotonic() + 60
while any(row.loading and row.build_error is None for row in rows) and time.monotonic() < deadline:
    time.sleep(0.05)
row = rows[0]
apps = [w for w in list(_instances.values()) if getattr(w, "children", None) and w.children[0] is row]
print(json.dumps({
    "hook_installed": pd.DataFrame.__dict__.get("_ipython_display_") is morvantis_display_df,
    "rows": len(rows),
    "loading": row.loading,
    "build_error": row.build_error,
    "interface": type(row.morvantis_ui).__name__,
    "outlet_holds_interface": row.morvantis_ui_outlet.children == (row.morvantis_ui,),
    "df_name": row.morvantis_ui.frame_keeper.get_current_df_name(),
    "app_model_ids": [app.model_id for app in apps],
    "built_on_main_thread": build_threads,
}))
"""

RESET = """\
from morvantis.setup.notebook_render_hook import reset_pandas_notebook_render_hook
reset_pandas_notebook_render_hook()
"""

OUTSIDE_KERNEL = "import sys; print(json.dumps(sorted(m for m in sys.modules if m.startswith('morvantis.setup'))))"


@pytest.fixture(scope="module")
def kernel_specs(tmp_path_factory):
    kernels = tmp_path_factory.mktemp("kernels")
    spec = kernels / "morvantis-test"
    spec.mkdir()
    python_path = os.pathsep.join(p for p in [str(REPO_ROOT), os.environ.get("PYTHONPATH", "")] if p)
    (spec / "kernel.json").write_text(
        json.dumps(
            {
                "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
                "display_name": "morvantis test kernel",
                "language": "python",
                "env": {"PYTHONPATH": python_path},
            }
        )
    )
    return KernelSpecManager(kernel_dirs=[str(kernels)])


@pytest.fixture
def kernel_manager(kernel_specs):
    # A manager of its own for each test: a second notebook run through one
    # manager does not receive the widget messages of its kernel.
    return KernelManager(kernel_name="morvantis-test", kernel_spec_manager=kernel_specs)


@contextlib.contextmanager
def started_client(kernel_manager, **start):
    """Start the kernel of ``kernel_manager`` (with the keywords ``start``
    of ``start_kernel``) and yield a client whose channels run; the kernel
    is shut down afterwards."""
    kernel_manager.start_kernel(**start)
    client = kernel_manager.client()
    client.start_channels()
    try:
        client.wait_for_ready(timeout=60)
        yield client
    finally:
        client.stop_channels()
        kernel_manager.shutdown_kernel(now=True)


def execute_ok(client, code):
    """Run ``code`` in the client's kernel; it must succeed."""
    reply = client.execute_interactive(code, timeout=120, output_hook=lambda msg: None)
    assert reply["content"]["status"] == "ok", reply["content"]


def cell_reply(client, message_id, texts, marker=None, then=None, timeout=300):
    """Wait for the end of the cell sent as ``message_id`` and return its
    reply; the text of every stream message meanwhile, whatever its cell,
    goes to ``texts``. Once a stream carries ``marker``, ``then()`` is called.

    The end is the kernel's idle status for the cell, as a notebook waits
    for it: after a cell's error ipykernel aborts every request that reaches
    it before it closes that cell, which on a busy machine can come after
    the error's reply went out."""
    deadline = time.monotonic() + timeout
    while True:
        message = client.get_iopub_msg(timeout=max(0.1, deadline - time.monotonic()))
        if message["msg_type"] == "stream":
            texts.append(message["content"]["text"])
            if marker is not None and marker in message["content"]["text"]:
                marker = None
                then()
        if (message["msg_type"] == "status" and message["content"]["execution_state"] == "idle"
                and message["parent_header"].get("msg_id") == message_id):
            break
    while True:
        reply = client.get_shell_msg(timeout=max(0.1, deadline - time.monotonic()))
        if reply["parent_header"].get("msg_id") == message_id:
            return reply


def run_cell(client, code, texts, marker=None, then=None, timeout=300):
    """Run ``code`` and return its reply (see ``cell_reply``)."""
    return cell_reply(client, client.execute(code), texts, marker, then, timeout)


def run_notebook(kernel_manager, sources):
    nb = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(source) for source in sources])
    NotebookClient(nb, km=kernel_manager, timeout=180, allow_errors=False).execute()
    return nb


def stream_text(cell, name="stdout"):
    return "".join(output["text"] for output in cell.outputs if output["output_type"] == "stream" and output["name"] == name)


def test_displayed_dataframe_in_a_kernel(kernel_manager):
    nb = run_notebook(kernel_manager, [SETUP, "df", REPORT, RESET, "df"])
    setup, shown, report, reset, shown_after_reset = nb.cells

    for cell in nb.cells:
        assert stream_text(cell, "stderr") == ""

    # The hook display: one bundle with text, HTML and the widget view.
    (output,) = shown.outputs
    assert output["output_type"] == "display_data"
    assert set(output["data"]) == {"text/plain", "text/html", WIDGET_VIEW}
    assert "&lt;b&gt;label&lt;/b&gt;" in output["data"]["text/html"]
    model_id = output["data"][WIDGET_VIEW]["model_id"]

    facts = json.loads(stream_text(report))
    assert facts["hook_installed"] is True  # by `import morvantis` alone
    assert facts["rows"] == 1
    assert facts["app_model_ids"] == [model_id]
    # Built in the background, then registered in the row.
    assert facts["built_on_main_thread"] == [False]
    assert facts["build_error"] is None
    assert facts["loading"] is False
    assert facts["interface"] == "TabSection"
    assert facts["outlet_holds_interface"] is True
    assert facts["df_name"] == "df"

    # The static table went into the Output widget, not into the cell.
    widget_state = nb.metadata["widgets"]["application/vnd.jupyter.widget-state+json"]["state"]
    captured = [
        item
        for state in widget_state.values()
        if state["model_name"] == "OutputModel"
        for item in state["state"].get("outputs", [])
    ]
    assert [set(item["data"]) for item in captured] == [{"text/plain", "text/html"}]

    # After the reset: text and HTML only.
    assert reset.outputs == []
    (plain,) = shown_after_reset.outputs
    assert plain["output_type"] == "display_data"
    assert set(plain["data"]) == {"text/plain", "text/html"}


NOISY = """\
import json
import sys
import time
import morvantis
import pandas as pd

class Noisy(pd.DataFrame):
    # Writes to both streams while the display makes its table.
    def _repr_html_(self):
        print("inside", end=" ")
        print("inside", file=sys.stderr, end=" ")
        return super()._repr_html_()

noisy = Noisy({"a": [1, 2]})
"""

WRITES_AROUND_DISPLAYS = """\
print("before", end=" ")
print("before", file=sys.stderr, end=" ")
display(noisy)
print("after", end=" ")
print("after", file=sys.stderr, end=" ")
display(noisy)
display(noisy)
print("end")
print("end", file=sys.stderr)
"""


def output_sequence(cell):
    """The cell's outputs in order, consecutive texts of one stream joined."""
    sequence = []
    for output in cell.outputs:
        if output["output_type"] == "stream":
            if sequence and sequence[-1][0] == output["name"]:
                sequence[-1] = (output["name"], sequence[-1][1] + output["text"])
            else:
                sequence.append((output["name"], output["text"]))
        else:
            sequence.append((output["output_type"], None))
    return sequence


def test_output_around_a_display_stays_complete_and_in_order(kernel_manager):
    # Text written just before, during and after a display reaches the cell
    # whole and in its place among the displays; none of it is taken into the
    # static table's output widget, and the streams keep their own flush.
    nb = run_notebook(
        kernel_manager,
        [NOISY, WRITES_AROUND_DISPLAYS, "print(json.dumps(['flush' in vars(s) for s in (sys.stdout, sys.stderr)]))"],
    )
    _, cell, check = nb.cells
    assert stream_text(cell) == "before inside after inside inside end\n"
    assert stream_text(cell, "stderr") == "before inside after inside inside end\n"
    shown = [(kind, text) for kind, text in output_sequence(cell)]
    displays = [index for index, (kind, _) in enumerate(shown) if kind == "display_data"]
    assert len(displays) == 3
    # Each stream's text before the first display, between the displays and after them.
    for name in ("stdout", "stderr"):
        pieces = [[], [], [], []]
        for index, (kind, text) in enumerate(shown):
            if kind == name:
                pieces[sum(index > position for position in displays)].append(text)
        assert ["".join(piece) for piece in pieces] == ["before inside ", "after inside ", "inside ", "end\n"]

    widget_state = nb.metadata["widgets"]["application/vnd.jupyter.widget-state+json"]["state"]
    captured = [
        state["state"].get("outputs", [])
        for state in widget_state.values()
        if state["model_name"] == "OutputModel"
    ]
    assert [[item["output_type"] for item in outputs] for outputs in captured] == [["display_data"]] * 3
    assert json.loads(stream_text(check)) == [False, False]


def test_import_outside_a_kernel_patches_nothing(tmp_path):
    import subprocess

    code = (
        "import json, sys\n"
        "import pandas as pd\n"
        "from IPython.core.interactiveshell import InteractiveShell\n"
        "InteractiveShell.instance()  # a shell, but no kernel\n"
        "import morvantis\n"
        "assert '_ipython_display_' not in pd.DataFrame.__dict__\n" + OUTSIDE_KERNEL
    )
    env = dict(os.environ, PYTHONPATH=str(REPO_ROOT), IPYTHONDIR=str(tmp_path))
    result = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
    assert json.loads(result.stdout) == []
