"""The measurements behind ``make bench``.

Each figure runs in a fresh interpreter (``python bench/figures.py NAME --out
FILE``) so that one figure's memory, imports and widgets cannot leak into the
next, and writes one JSON result: the median time (or memory) of the
package's path, the median of its plain-pandas baseline measured in the same
run, and details. Core and baseline runs are interleaved, so drift on a
shared machine hits both alike.
"""

import argparse
import gc
import os
import sys
import threading
import weakref
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(1, str(Path(__file__).resolve().parent.parent))  # the checkout's package

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from data import make_frame  # noqa: E402
from standalone import (  # noqa: E402
    BIG_ROWS,
    SMALL_ROWS,
    alternate,
    close_widgets,
    import_or_not_measurable,
    profile,
    summary,
    timed,
    write_result,
)
from user_snippet import user_snippet  # noqa: E402

# --- 1. Column datatype change through Transformation.execute ------------------


def transformation(reps, with_profile):
    from morvantis import _environment

    _environment.DEACTIVATE_ASYNC_CALLS = True  # synchronous: execute returns when done
    (FrameKeeper,) = import_or_not_measurable("morvantis.frame_keeper", "FrameKeeper")
    (ColumnTypeChanger,) = import_or_not_measurable("morvantis.transformations.column_type_changer", "ColumnTypeChanger")
    df = make_frame(BIG_ROWS)
    column, target = "price", "float32"

    def prepared():
        # A fresh manager and step per run, with no main tab registered.
        frame_keeper = FrameKeeper(df, symbols={"df": df}, df_name="df")
        step = ColumnTypeChanger(frame_keeper=frame_keeper, column=column)
        step.test_set_target_dtype(target)
        return frame_keeper, step

    frame_keeper, step = prepared()
    code = step.get_final_code()

    def core():
        frame_keeper, step = prepared()
        elapsed = timed(step.execute)
        result = frame_keeper.get_current_df()
        if result is df or str(result[column].dtype) != target:
            raise AssertionError("the step did not produce the converted DataFrame")
        del frame_keeper, step, result
        close_widgets()  # widgets stay registered until closed; free the results
        return elapsed

    def baseline():
        # The least any implementation must do: copy the input, run the code.
        def run():
            namespace = {"pd": pd, "np": np, "df": df.copy()}
            exec(code, namespace)
            return namespace["df"]

        return timed(run)

    def code_alone():
        # The same code on a copy made before the clock starts: what the step
        # costs beyond the copy that undo needs.
        namespace = {"pd": pd, "np": np, "df": df.copy()}
        return timed(lambda: exec(code, namespace))

    core(), baseline(), code_alone()  # warm-up: first-call imports and caches
    core_times, base_times = alternate(core, baseline, reps)
    code_times = [code_alone() for _ in range(reps)]
    result = summary(core_times, base_times)
    result["detail"] = f"code: {code}"
    result["more"] = [{
        "label": "the same step vs the same code without the copy (the copy is what undo needs)",
        **summary(core_times, code_times),
    }]
    if with_profile:
        frame_keeper, step = prepared()
        result["profile"] = profile(step.execute)
    return result


# --- 2. FrameKeeper creation: 1,000 rows against 1,000,000 rows ---------------------


def frame_keeper(reps, with_profile):
    (FrameKeeper,) = import_or_not_measurable("morvantis.frame_keeper", "FrameKeeper")
    small, big = make_frame(SMALL_ROWS), make_frame(BIG_ROWS)
    calls = 200  # per timed sample, to rise well above the clock's resolution

    def creating(frame, **keywords):
        def run():
            for _ in range(calls):
                keeper = FrameKeeper(frame, symbols={"df": frame}, **keywords)
            if keeper.df is not frame:
                raise AssertionError("a frame that needs no normalization was copied")

        return lambda: timed(run) / calls

    # With the name given, and with the name guessed from the namespace.
    big_named, small_named = alternate(creating(big, df_name="df"), creating(small, df_name="df"), reps)
    big_guessed, small_guessed = alternate(creating(big), creating(small), reps)
    result = summary(big_named, small_named)
    guessed = summary(big_guessed, small_guessed)
    result["detail"] = (
        f"name guessed: {guessed['value'] * 1e6:.1f} us vs {guessed['baseline'] * 1e6:.1f} us, "
        f"ratio {guessed['value'] / guessed['baseline']:.2f}"
    )
    result["extra_ratio"] = guessed["value"] / guessed["baseline"]
    if with_profile:
        result["profile"] = profile(lambda: [FrameKeeper(big, symbols={"df": big}) for _ in range(200)])
    return result


def _in_process_kernel():
    """An IPython kernel in this process: displays and widget messages are
    built and serialized as in a notebook kernel, then dropped."""
    import logging

    from ipykernel.inprocess.manager import InProcessKernelManager
    from ipykernel.kernelbase import Kernel

    logging.getLogger("traitlets").setLevel(logging.ERROR)
    manager = InProcessKernelManager()
    manager.start_kernel()
    kernel = manager.kernel
    # Widget comms publish only when a kernel singleton exists, as in ipykernel.
    Kernel._instance = kernel
    kernel.set_parent(
        [b"bench"],
        {
            "header": {"msg_id": "bench", "session": "bench", "msg_type": "execute_request",
                       "username": "bench", "date": "", "version": "5.3"},
            "parent_header": {}, "metadata": {}, "content": {},
        },
    )
    return manager


def _sent_queued_messages(manager):
    """Wait until the kernel's output thread has handled every message queued
    so far (as a flush of the kernel's stdout waits)."""
    handled = threading.Event()
    manager.kernel.iopub_thread.schedule(handled.set)
    if not handled.wait(60):
        raise AssertionError("the kernel's output thread did not answer")


# --- 3. Display method against pandas' own display --------------------------------


def display(reps, with_profile):
    """The display in a real kernel with the real interface builder
    (bench/display_hook.py): the display method on the main thread, the same
    while the interface of the display before is still being built, and the
    time until the interface is usable, each against pandas' own display."""
    import display_hook

    measured = display_hook.run(BIG_ROWS, reps)
    own = measured["pandas_own"]
    spreads = measured["spreads"]

    def row(key, label):
        return {"label": label, "value": measured[key], "baseline": own, "unit": "s", "reps": reps,
                "value_spread": spreads[key], "baseline_spread": spreads["pandas_own"]}

    result = row("hook_display", "display method")
    result["detail"] = (
        f"repr(df) {measured['repr'] * 1e3:.1f} ms, df._repr_html_() {measured['repr_html'] * 1e3:.1f} ms; "
        f"spreads (ms): " + ", ".join(f"{name} {low * 1e3:.1f}-{high * 1e3:.1f}" for name, (low, high) in spreads.items())
    )
    result["more"] = [
        {**row("hook_while_building", "the display method while the interface of the display before is being built"
               " vs pandas' own display"), "target": "<= 1.5"},
        {**row("until_usable", "until usable: from the display call until the interface is built and registered"
               " vs pandas' own display"), "target": "reported"},
    ]
    return result


# --- 6. A step through the interface ----------------------------------------------------


def interface_step(reps, with_profile):
    """A column type change picked and executed in the interface, as a click
    on its execute button does it (in the background, with the loading
    indicator), until the grid shows the result and the code export is sent."""
    manager = _in_process_kernel()
    (create_dataframe_ui,) = import_or_not_measurable("morvantis.wrangler", "create_dataframe_ui")
    (ColumnTypeChanger,) = import_or_not_measurable("morvantis.transformations.column_type_changer", "ColumnTypeChanger")
    df = make_frame(BIG_ROWS)
    column, target = "price", "float32"

    def prepared():
        root = create_dataframe_ui(df, symbols={"df": df}, df_name="df")
        wrangler = root.frame_keeper.wrangler
        wrangler.open_transformation(ColumnTypeChanger)
        (step,) = wrangler.side_window_outlet.displayed_views()
        step.test_set_column_name(column)
        step.test_set_target_dtype(target)
        # The click comes after the form has reached the browser: the kernel's
        # output thread has sent the hundreds of messages of the interface
        # before the clock starts.
        _sent_queued_messages(manager)
        return root, step

    def click_and_wait(step):
        step.execute_button.click()
        for thread in threading.enumerate():
            if thread.name == "morvantis-execute":
                thread.join()

    root, step = prepared()
    code = step.get_final_code()
    root.close()

    def core():
        root, step = prepared()
        elapsed = timed(lambda: click_and_wait(step))
        keeper = root.frame_keeper
        if str(keeper.get_current_df()[column].dtype) != target or root.frame_keeper.wrangler.grid.data[
                "columns"][1]["dtype"] != target:
            raise AssertionError("the step did not reach the grid")
        root.close()
        return elapsed

    def baseline():
        def run():
            namespace = {"pd": pd, "np": np, "df": df.copy()}
            exec(code, namespace)
            return namespace["df"]

        return timed(run)

    core(), baseline()
    core_times, base_times = alternate(core, baseline, reps)
    result = summary(core_times, base_times)
    result["detail"] = f"code: {code}"
    if with_profile:
        root, step = prepared()
        result["profile"] = profile(lambda: click_and_wait(step))
        root.close()
    manager.shutdown_kernel()
    return result


# --- 4. Memory after 20 steps with undo_levels = 3 ----------------------------------


def _rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def _trim_heap():
    try:
        import ctypes

        ctypes.CDLL("libc.so.6").malloc_trim(0)
    except (OSError, AttributeError):
        pass


def memory(reps, with_profile):
    import tracemalloc

    from morvantis import _environment, config

    _environment.DEACTIVATE_ASYNC_CALLS = True
    (FrameKeeper,) = import_or_not_measurable("morvantis.frame_keeper", "FrameKeeper")
    (ColumnTypeChanger,) = import_or_not_measurable("morvantis.transformations.column_type_changer", "ColumnTypeChanger")
    undo_levels, steps = 3, 20
    config.set_option("global.undo_levels", undo_levels)
    df = make_frame(BIG_ROWS)
    symbols = {"df": df}
    # Load everything the steps use before measuring: one throw-away step.
    warm = FrameKeeper(make_frame(SMALL_ROWS), symbols={"x": 1}, df_name="df")
    warm_step = ColumnTypeChanger(frame_keeper=warm, column="price")
    warm_step.test_set_target_dtype("float32")
    warm_step.execute()
    del warm, warm_step
    close_widgets()

    # numpy reports its data buffers to tracemalloc, so traced memory is every
    # live Python object and array buffer, unaffected by how the C allocator
    # keeps freed pages.
    tracemalloc.start()
    gc.collect()
    _trim_heap()
    unit_start = tracemalloc.get_traced_memory()[0]
    one_copy = df.copy()
    unit = tracemalloc.get_traced_memory()[0] - unit_start  # what holding one more result costs
    del one_copy
    gc.collect()
    _trim_heap()
    start_traced = tracemalloc.get_traced_memory()[0]
    start_rss = _rss_bytes()
    tracemalloc.reset_peak()

    keeper = FrameKeeper(df, symbols=symbols, df_name="df")
    targets = ["float32", "float16"]
    results = []  # weak references to every step's result DataFrame
    for number in range(steps):
        step = ColumnTypeChanger(frame_keeper=keeper, column="price")
        step.test_set_target_dtype(targets[number % 2])
        step.execute()
        results.append(weakref.ref(keeper.get_current_df()))
    del step
    held = [t.result.get("result_df") is not None for t in keeper.transformations]
    gc.collect()
    _trim_heap()
    end_traced, peak_traced = tracemalloc.get_traced_memory()
    end_rss = _rss_bytes()
    tracemalloc.stop()
    # A released step's DataFrame that is still alive is held by something else.
    still_alive = sum(1 for ref, holds in zip(results, held) if not holds and ref() is not None)
    deep = df.memory_usage(deep=True).sum()
    beyond = end_traced - start_traced
    rss_beyond = end_rss - start_rss
    return {
        "value": beyond,
        "baseline": unit,
        "unit": "bytes",
        "reps": 1,
        "detail": (
            f"{len(keeper.transformations)} steps, {sum(held)} hold their DataFrame, "
            f"{still_alive} of the {len(held) - sum(held)} released ones are still alive; "
            f"peak {(peak_traced - start_traced) / unit:.2f}x; "
            f"RSS beyond start {rss_beyond / 2**20:.0f} MiB = {rss_beyond / unit:.2f}x; "
            f"one copy {unit / 2**20:.0f} MiB, memory_usage(deep=True) {deep / 2**20:.0f} MiB"
        ),
        "extra_ratio": rss_beyond / unit,
    }


FIGURES = {
    "transformation": transformation,
    "frame_keeper": frame_keeper,
    "display": display,
    "memory": memory,
    "user_snippet": user_snippet,
    "interface_step": interface_step,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("figure", choices=sorted(FIGURES))
    parser.add_argument("--out", required=True)
    parser.add_argument("--reps", type=int, default=15)
    parser.add_argument("--profile", action="store_true")
    args = parser.parse_args()
    write_result(args.out, lambda: FIGURES[args.figure](args.reps, args.profile))

if __name__ == "__main__":
    main()
