"""First and later score calls of a session against the same pps.score
calls in sequence, in the process this script runs in (a fresh one):

    python bench/first_scores.py {normal13,frame12} {predictors,patterns}

normal13  30,000 rows x 13 columns of normal values, target "c0"
frame12   the seeded 100,000-row benchmark frame (12 columns), target "price"

predictors times pp_score_features(df, target); patterns the scores of the
patterns heatmap on six columns.  Printed: the first call, the sequential
calls (the fastest of three), and the median of three later calls, in
seconds, and the ratios.

The figure of ``make bench`` (bench/run.py passes ``--reps`` and ``--out``):

    python bench/first_scores.py first_predictors [--reps N] [--against PATH]

runs normal13 predictors in N fresh processes and reports the medians of
their first calls, later calls and sequential calls.  ``--against PATH`` (or
the environment variable MVX_BENCH_AGAINST, which ``bench/run.py --against
PATH`` sets) alternates them with as many processes that load the package of
the checkout at PATH (built in place) and reports its figures beside."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))


def frame(name):
    import numpy as np
    import pandas as pd

    if name == "normal13":
        rng = np.random.default_rng(1)
        return pd.DataFrame(rng.normal(size=(30_000, 13)), columns=[f"c{i}" for i in range(13)]), "c0"
    from data import make_frame

    return make_frame(100_000), "price"


def measure(shape, view):
    import ppscore as pps

    import morvantis.trevik.__modules__ as modules
    from morvantis import _environment
    from morvantis.config import get_option
    from morvantis.trevik.scoring import available_cores

    _environment.DEACTIVATE_ASYNC_CALLS = True
    df, target = frame(shape)
    seed = get_option("global.random_seed")
    error_score = 0
    if view == "predictors":
        def core():
            modules.pp_score_features(df, target, None)

        def baseline():
            for feature in df.columns:
                pps.score(df, x=feature, y=target, invalid_score=error_score, random_seed=seed, catch_errors=True)
    else:
        chosen = list(df.columns[:6])

        def core():
            modules._scores_for_pp_scores_heatmap_(df, df_column_indices=chosen)

        def baseline():
            for target_ in chosen:
                for feature in df.columns:
                    pps.score(df, x=feature, y=target_, invalid_score=error_score, random_seed=seed,
                              catch_errors=True)

    def timed(function):
        start = time.perf_counter()
        function()
        return time.perf_counter() - start

    import warnings

    warnings.filterwarnings("ignore", category=UserWarning)  # the baseline's model warnings
    first = timed(core)
    sequential = min(timed(baseline) for _ in range(3))
    later = statistics.median(timed(core) for _ in range(3))
    return {"first": first, "sequential": sequential, "later": later, "cores": available_cores()}


def one_process(shape, view, package, as_json):
    sys.path.insert(1, str(package))  # the checkout whose package is measured
    result = measure(shape, view)
    if as_json:
        print(json.dumps(result))
        return
    first, sequential, later = result["first"], result["sequential"], result["later"]
    print(f"{shape} {view} cores={result['cores']}: first {first:.2f} s, sequential {sequential:.2f} s, "
          f"later {later:.2f} s; first/sequential {first / sequential:.2f}, later/sequential {later / sequential:.2f}")


def fresh_process(package):
    done = subprocess.run([sys.executable, str(Path(__file__).resolve()), "normal13", "predictors", "--json",
                           "--package", str(package)], cwd=package, capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError(f"{package}: " + " | ".join((done.stderr or done.stdout).strip().splitlines()[-3:]))
    return json.loads(done.stdout.strip().splitlines()[-1])


def figure(reps, against):
    """The medians of ``reps`` fresh processes of this checkout (and of the
    checkout ``against``, alternated with them)."""
    packages = [ROOT] + ([Path(against).resolve()] if against else [])
    runs = {package: [] for package in packages}
    for rep in range(reps):
        for package in packages if rep % 2 == 0 else packages[::-1]:
            runs[package].append(fresh_process(package))

    def medians(package):
        return {key: statistics.median(run[key] for run in runs[package]) for key in ("first", "sequential", "later")}

    own = medians(ROOT)
    result = {"value": own["first"], "baseline": own["sequential"], "unit": "s", "reps": reps,
              "value_spread": [min(run["first"] for run in runs[ROOT]), max(run["first"] for run in runs[ROOT])],
              "detail": f"{runs[ROOT][0]['cores']} cores; first/sequential of each process: "
                        + " ".join(f"{run['first'] / run['sequential']:.2f}" for run in runs[ROOT]),
              "more": [{"label": "the later calls of the same processes (median of three each) vs the same "
                                 "sequential calls", "value": own["later"], "baseline": own["sequential"]}]}
    if against:
        other = medians(packages[1])
        result["more"] += [
            {"label": f"the same first call, the package of {against}", "value": other["first"],
             "baseline": other["sequential"]},
            {"label": f"its later calls, the package of {against}", "value": other["later"],
             "baseline": other["sequential"]},
        ]
        result["detail"] += "; at " + str(against) + ": " + " ".join(
            f"{run['first'] / run['sequential']:.2f}" for run in runs[packages[1]])
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("shape", choices=["normal13", "frame12", "first_predictors"])
    parser.add_argument("view", nargs="?", choices=["predictors", "patterns"], default="predictors")
    parser.add_argument("--json", action="store_true", help="print the times as JSON")
    parser.add_argument("--package", default=str(ROOT), help="the checkout whose package is measured")
    parser.add_argument("--reps", type=int, default=5, help="fresh processes of the figure")
    parser.add_argument("--out", help="the figure's result record (bench/run.py)")
    parser.add_argument("--against", default=os.environ.get("MVX_BENCH_AGAINST") or None,
                        help="a checkout (built in place) measured alternately with this one")
    parser.add_argument("--profile", action="store_true", help="accepted for bench/run.py; no profile is taken")
    args = parser.parse_args()
    if args.shape != "first_predictors":
        one_process(args.shape, args.view, args.package, args.json)
        return 0
    import standalone

    result = standalone.write_result(args.out, lambda: figure(args.reps, args.against))
    if result["status"] != "ok":
        print(result["error"], file=sys.stderr)
        return 1
    print(f"first/sequential {result['value'] / result['baseline']:.2f} ({result['detail']})")
    for more in result["more"]:
        print(f"{more['label']}: {more['value'] / more['baseline']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
