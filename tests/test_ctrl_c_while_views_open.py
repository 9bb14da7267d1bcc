"""Ctrl-C while the package works on the caller's thread reaches the caller
as KeyboardInterrupt, as during plain pandas work: opening an interface and
its views in a fresh interpreter loads the compiled core and the libraries
of the views, which takes a second or two; an interrupt anywhere in it stops
the opening. (An interrupt that the user's code raises in a step on a
background thread is shown in the form instead: see test_action_feedback.)"""

import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]

# Opens an interface of a frame of 2,000,000 rows and its tab views; a timer
# sends SIGINT `delay` seconds into the opening. The script tells whether the
# interrupt reached it, and how much was opened by then.
SCRIPT = """\
import os
import signal
import sys
import threading
import time

import numpy as np
import pandas as pd

delay = float(sys.argv[1])
rows = 2_000_000
rng = np.random.default_rng(0)
words = np.array([f"word {i}" for i in range(5_000)], dtype=object)
df = pd.DataFrame({
    "a": pd.Series(rng.normal(50.0, 15.0, rows)).mask(rng.random(rows) < 0.05),
    "name": words[rng.integers(0, len(words), rows)],
    "when": pd.Timestamp("2020-01-01") + pd.to_timedelta(rng.integers(0, 10**8, rows), unit="s"),
})
opened = []
threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    from morvantis.wrangler import TAB_VIEWS, create_dataframe_ui

    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    opened.append("interface")
    for _label, module, name in TAB_VIEWS:
        root.frame_keeper.wrangler.open_tab_view(module, name)
        opened.append(name)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:  # the signal comes after the opening: it still reaches the script
        time.sleep(0.01)
    print("not interrupted", opened, flush=True)
except KeyboardInterrupt:
    print("interrupted", opened, flush=True)
"""


@pytest.mark.parametrize("delay", [0.1, 0.3, 0.6, 1.0, 1.5])
def test_ctrl_c_while_views_open_reaches_the_script(tmp_path, delay):
    script = tmp_path / "open_views.py"
    script.write_text(SCRIPT)
    path = os.pathsep.join(filter(None, [os.environ.get("PYTHONPATH"), str(ROOT)]))
    run = subprocess.run(
        [sys.executable, str(script), str(delay)], capture_output=True, text=True, timeout=300,
        cwd=tmp_path, env={**os.environ, "PYTHONPATH": path},
    )
    assert run.returncode == 0, run.stderr[-3000:]
    assert run.stdout.startswith("interrupted"), (run.stdout, run.stderr[-3000:])
    assert "Traceback" not in run.stderr, run.stderr[-3000:]
