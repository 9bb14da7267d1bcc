"""Time of the DataFrame display method on a real kernel's main thread against
pandas' own display of the same 1,000,000-row DataFrame, in one kernel run.

    python bench/display_hook.py [--reps N]

A kernel (this interpreter, described by a kernel spec in a temporary folder)
imports the package, which installs the display hook, and then alternates:
pandas' own display (the hook removed) and the hook's display, each through
IPython's `display`, timed on the main thread. The interface is built for real
in the background; the time until it is built and registered is the time until
the interface is usable. The next measurement waits until that build has
finished, except one more: the display while the build of the display before
still runs, as when cells that display DataFrames run one after the other.
Prints medians and their ratios.
"""

import argparse
import json
import os
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent

MEASURE = """\
import gc, json, statistics, sys, threading, time
sys.path.insert(0, {bench!r})
from data import make_frame
import ipywidgets
import pandas as pd
from IPython.display import clear_output, display

import morvantis  # inside the kernel: installs the display hook
from morvantis.setup import notebook_render_hook as hook

assert pd.DataFrame.__dict__["_ipython_display_"] is hook.morvantis_display_df
df = make_frame({rows})


def join_builds():
    for thread in threading.enumerate():
        if thread.name == "morvantis-background":
            thread.join()


def settle():
    join_builds()
    clear_output()
    ipywidgets.Widget.close_all()
    gc.collect()
    # The kernel's output thread sends what closing queued (a message for each
    # of the interface's widgets) before the next measurement: a flush waits
    # for it.
    sys.stdout.flush()


def timed(function):
    gc.collect()
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def pandas_own():
    del pd.DataFrame._ipython_display_
    try:
        return timed(lambda: display(df))
    finally:
        hook.extend_pandas_notebook_render_hook()
        settle()


def with_hook():
    # The display, and until the interface is built and registered in it.
    gc.collect()
    start = time.perf_counter()
    display(df)
    shown = time.perf_counter() - start
    join_builds()
    usable.append(time.perf_counter() - start)
    settle()
    return shown


def with_hook_while_building():
    # The display while the interface of the display before is being built,
    # as when a user displays DataFrames in cells run one after the other.
    display(df)
    time.sleep(0.002)  # the build has started
    elapsed = timed(lambda: display(df))
    settle()
    return elapsed


def hook_method_alone():
    elapsed = timed(df._ipython_display_)
    settle()
    return elapsed


def parts():
    return timed(lambda: repr(df)), timed(df._repr_html_)


usable = []
pandas_own(), with_hook(), with_hook_while_building()  # warm-up
own, hooked, method, busy = [], [], [], []
usable.clear()
for rep in range({reps}):
    pair = (pandas_own, with_hook) if rep % 2 else (with_hook, pandas_own)
    for function in pair:
        (own if function is pandas_own else hooked).append(function())
    method.append(hook_method_alone())
    busy.append(with_hook_while_building())
reprs = [parts() for _ in range(5)]
print(json.dumps({{
    "pandas_own": statistics.median(own),
    "hook_display": statistics.median(hooked),
    "hook_method": statistics.median(method),
    "hook_while_building": statistics.median(busy),
    "until_usable": statistics.median(usable),
    "spreads": {{name: [min(v), max(v)] for name, v in [("pandas_own", own), ("hook_display", hooked),
                                                      ("hook_while_building", busy), ("until_usable", usable)]}},
    "repr": statistics.median(r for r, _ in reprs),
    "repr_html": statistics.median(h for _, h in reprs),
    "reps": {reps},
}}))
"""


def run(rows, reps):
    from jupyter_client.kernelspec import KernelSpecManager
    from jupyter_client.manager import KernelManager

    with tempfile.TemporaryDirectory() as folder:
        spec = Path(folder) / "morvantis-bench"
        spec.mkdir()
        python_path = os.pathsep.join(p for p in [str(ROOT), os.environ.get("PYTHONPATH", "")] if p)
        (spec / "kernel.json").write_text(json.dumps({
            "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
            "display_name": "morvantis bench",
            "language": "python",
            "env": {"PYTHONPATH": python_path},
        }))
        manager = KernelManager(kernel_name="morvantis-bench",
                                kernel_spec_manager=KernelSpecManager(kernel_dirs=[folder]))
        manager.start_kernel()
        client = manager.client()
        stdout, errors = [], []

        def collect(msg):
            kind, content = msg["msg_type"], msg["content"]
            if kind == "stream":
                (stdout if content["name"] == "stdout" else errors).append(content["text"])
            elif kind == "error":
                errors.append("\n".join(content["traceback"]))

        try:
            client.start_channels()
            client.wait_for_ready(timeout=60)
            reply = client.execute_interactive(MEASURE.format(bench=str(HERE), rows=rows, reps=reps),
                                               output_hook=collect, timeout=1800)
        finally:
            client.stop_channels()
            manager.shutdown_kernel(now=True)
    if reply["content"]["status"] != "ok" or not stdout:
        raise RuntimeError("the measurement failed in the kernel:\n" + "".join(errors))
    return json.loads("".join(stdout).strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reps", type=int, default=15)
    parser.add_argument("--rows", type=int, default=1_000_000)
    args = parser.parse_args()
    result = run(args.rows, args.reps)
    ms = {key: value * 1e3 for key, value in result.items() if key not in ("reps", "spreads")}
    print(f"DataFrame of {args.rows:,} rows, medians of {result['reps']} runs in one kernel:")
    print(f"  pandas' own display(df):           {ms['pandas_own']:7.1f} ms")
    print(f"  display(df) with the hook:         {ms['hook_display']:7.1f} ms   "
          f"ratio {result['hook_display'] / result['pandas_own']:.2f}")
    print(f"  df._ipython_display_() alone:      {ms['hook_method']:7.1f} ms   "
          f"ratio {result['hook_method'] / result['pandas_own']:.2f}")
    print(f"  display(df) while a build runs:    {ms['hook_while_building']:7.1f} ms   "
          f"ratio {result['hook_while_building'] / result['pandas_own']:.2f}")
    print(f"  until usable (interface built):    {ms['until_usable']:7.1f} ms   "
          f"ratio {result['until_usable'] / result['pandas_own']:.2f}")
    print(f"  pandas alone, for comparison:      repr(df) {ms['repr']:.1f} ms, "
          f"df._repr_html_() {ms['repr_html']:.1f} ms")


if __name__ == "__main__":
    main()
