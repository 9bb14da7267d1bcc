"""What the standalone figure scripts of ``make bench`` share: the command
line that bench/run.py speaks and the result record it reads."""

import argparse
import json
import statistics
import sys
from pathlib import Path


def run(description, figure, measure, default_reps, lines):
    """Parse ``[figure] --reps N --rows N --out FILE``, call
    ``measure(rows, reps)`` and write its result record (with "status") to
    FILE. On success, print the heading and the ``(label, seconds)`` rows that
    ``lines(result, args)`` gives, then the ratio; return the exit status."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("figure", nargs="?", choices=[figure], help="the figure's name, as bench/run.py passes it")
    parser.add_argument("--reps", type=int, default=default_reps)
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--out")
    parser.add_argument("--profile", action="store_true", help="accepted for bench/run.py; no profile is taken")
    args = parser.parse_args()
    try:
        result = measure(args.rows, args.reps)
        result["status"] = "ok"
    except Exception as error:  # reported in the table
        result = {"status": "failed", "error": f"{type(error).__name__}: {error}"}
    if args.out:
        Path(args.out).write_text(json.dumps(result))
    if result["status"] != "ok":
        print(result["error"], file=sys.stderr)
        return 1
    heading, target, rows = lines(result, args)
    print(heading)
    for label, seconds in rows:
        print(f"  {label:<40} {seconds * 1e3:7.1f} ms")
    print(f"  ratio {result['value'] / result['baseline']:.2f} (target {target})")
    return 0


def interleaved(core, baseline, reps, warm_up=True, **details):
    """Time ``core`` and ``baseline`` (each returns its seconds) ``reps``
    times, alternating which goes first so that drift on a shared machine hits
    both alike, after one warm-up call of each unless ``warm_up`` is false;
    the result record with the medians and spreads, and ``details``."""
    if warm_up:
        core(), baseline()
    core_times, base_times = [], []
    for rep in range(reps):
        for function in ((core, baseline) if rep % 2 == 0 else (baseline, core)):
            (core_times if function is core else base_times).append(function())
    return {
        "value": statistics.median(core_times),
        "baseline": statistics.median(base_times),
        "value_spread": [min(core_times), max(core_times)],
        "baseline_spread": [min(base_times), max(base_times)],
        "unit": "s",
        "reps": reps,
        **details,
    }
