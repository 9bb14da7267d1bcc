"""What every figure of ``make bench`` shares: the one timing loop (core and
baseline interleaved), the result record bench/run.py reads, the helpers of
the measurements, and the command line of the figure scripts. bench/figures.py
and the figure scripts import this module; it imports none of them."""

import argparse
import cProfile
import gc
import io
import json
import pstats
import statistics
import sys
import time
import traceback
from pathlib import Path

BIG_ROWS = 1_000_000
SMALL_ROWS = 1_000


class NotMeasurable(Exception):
    """A module that the figure needs cannot be imported yet."""


def import_or_not_measurable(module, *names):
    """The module, or its ``names``; NotMeasurable when it cannot be loaded."""
    try:
        loaded = __import__(module, fromlist=list(names) or ["*"])
    except Exception as error:  # any failure to load means: not measurable now
        raise NotMeasurable(f"{module}: {type(error).__name__}: {error}") from error
    try:
        return [getattr(loaded, name) for name in names] if names else loaded
    except AttributeError as error:
        raise NotMeasurable(f"{module}: {error}") from error


def timed(function):
    """Seconds that one call of ``function`` takes. Its result is dropped after
    the clock stops, so freeing a large result is not counted."""
    gc.collect()
    start = time.perf_counter()
    result = function()
    elapsed = time.perf_counter() - start
    del result
    return elapsed


def alternate(core, baseline, reps):
    """The timing loop: run ``core`` and ``baseline`` (each returns its
    seconds, or bytes) ``reps`` times each, alternating which one goes first,
    so that drift on a shared machine hits both alike; both lists of values."""
    core_times, base_times = [], []
    for rep in range(reps):
        for function in ((core, baseline) if rep % 2 == 0 else (baseline, core)):
            (core_times if function is core else base_times).append(function())
    return core_times, base_times


def summary(core_times, base_times, unit="s"):
    """The result record of two lists of values: medians and spreads."""
    return {
        "value": statistics.median(core_times),
        "baseline": statistics.median(base_times),
        "value_spread": [min(core_times), max(core_times)],
        "baseline_spread": [min(base_times), max(base_times)],
        "unit": unit,
        "reps": len(core_times),
    }


def interleaved(core, baseline, reps, warm_up=True, **details):
    """``alternate`` after one warm-up call of each (unless ``warm_up`` is
    false): the result record with the medians and spreads, and ``details``."""
    if warm_up:
        core(), baseline()
    return {**summary(*alternate(core, baseline, reps)), **details}


def profile(function, lines=30):
    """The cProfile tables (cumulative, own time) of one call of ``function``."""
    profiler = cProfile.Profile()
    profiler.enable()
    function()
    profiler.disable()
    out = io.StringIO()
    stats = pstats.Stats(profiler, stream=out)
    stats.sort_stats("cumulative").print_stats(lines)
    stats.sort_stats("tottime").print_stats(lines)
    return out.getvalue()


def close_widgets():
    """Close every widget: widgets stay registered until closed."""
    import ipywidgets

    ipywidgets.Widget.close_all()


def write_result(out, measure):
    """Call ``measure()`` and write its result record, with "status", to
    ``out`` (if given); return the record."""
    try:
        result = measure()
        result["status"] = "ok"
    except NotMeasurable as error:
        result = {"status": "not measurable", "error": str(error)}
    except Exception as error:  # reported in the table, with its traceback
        result = {"status": "failed", "error": f"{type(error).__name__}: {error}", "traceback": traceback.format_exc()}
    if out:
        Path(out).write_text(json.dumps(result))
    return result


def run(description, figures, default_reps, lines):
    """The command line of a figure script: ``[figure] --reps N --rows N
    --out FILE``. ``figures`` maps each figure's name to ``measure(rows,
    reps)``; the one measured writes its result record to FILE. On success,
    print the heading and the ``(label, seconds)`` rows that ``lines(result,
    args)`` gives, then the ratio; return the exit status."""
    parser = argparse.ArgumentParser(description=description)
    names = sorted(figures)
    parser.add_argument("figure", nargs="?" if len(names) == 1 else None, choices=names, default=names[0],
                        help="the figure's name, as bench/run.py passes it")
    parser.add_argument("--reps", type=int, default=default_reps)
    parser.add_argument("--rows", type=int, default=BIG_ROWS)
    parser.add_argument("--out")
    parser.add_argument("--profile", action="store_true", help="accepted for bench/run.py; no profile is taken")
    args = parser.parse_args()
    result = write_result(args.out, lambda: figures[args.figure](args.rows, args.reps))
    if result["status"] != "ok":
        print(result["error"], file=sys.stderr)
        return 1
    heading, target, rows = lines(result, args)
    print(heading)
    for label, seconds in rows:
        print(f"  {label:<40} {seconds * 1e3:9.1f} ms")
    print(f"  ratio {result['value'] / result['baseline']:.2f} (target {target})")
    return 0
