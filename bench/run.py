"""``make bench``: the core's costs as ratios against plain-pandas baselines.

Every figure is a ratio of two medians measured in the same run (the machine
may be shared and noisy, so absolute times are not the figure). The data is a
seeded 1,000,000-row DataFrame of 12 columns of mixed dtypes with missing
values (bench/data.py). Each figure runs in a fresh interpreter.

    python bench/run.py                 # all figures
    python bench/run.py --only 1,5      # some figures
    python bench/run.py --profile       # also print cProfile tables of the core paths
    python bench/run.py --quick         # fewer repetitions (a rough look)
    python bench/run.py --only 23 --against PATH   # figure 23 beside the checkout at PATH (built in place)
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
PYTHON = sys.executable


# (number, child figure, label, how the value and baseline are shown, target test, target text)
FIGURES = [
    ("1", "transformation", "column dtype change via Transformation.execute vs copy + same code in pandas",
     "time", lambda r: r <= 1.10, "<= 1.10"),
    ("2", "frame_keeper", "FrameKeeper(df) creation, 1,000,000 rows vs 1,000 rows",
     "time", lambda r: 0.5 <= r <= 2.0, "within 2x"),
    ("3", "display", "display method (kernel's main thread, real interface built in the background) "
     "vs pandas' own display", "time", lambda r: r <= 1.5, "<= 1.5"),
    ("4", "memory", "memory after 20 steps, undo_levels=3, beyond start, in DataFrame copies",
     "memory", lambda r: r <= 5.0, "<= 5 (3 + 2)"),
    ("6", "user_snippet", "custom code statements via Transformation.execute vs one copy + exec of the code",
     "time", lambda r: r <= 1.2, "<= 1.2"),
    ("7", "chart_maker.py:chart_maker", "plot creator with 12 catalogue properties: configuration change until the "
     "figure is made (validity, code, assembly, run; sampled) vs the generated code alone", "time",
     lambda r: r <= 1.1, "<= 1.1"),
    # A child "script.py:figure" runs that standalone script instead of figures.py.
    ("8", "binned_chart_widget.py:first_picture", "histogram, 1,000,000 values: construction to first picture vs "
     "distplot + SVG", "time", lambda r: r <= 1.3, "<= 1.3"),
    ("9", "binned_chart_widget.py:typed_limits", "histogram, 1,000,000 values: typed limits to picture vs filter + "
     "distplot + SVG", "time", lambda r: r <= 1.2, "<= 1.2"),
    ("10", "binned_chart_widget.py:zoom", "histogram, 100,000 values: zoom to figure update vs numpy.histogram + "
     "new FigureWidget", "time", lambda r: r <= 1.0, "<= 1.0"),
    ("11", "crosstab_panel.py:crosstab_panel", "pivot view: update_output to the table shown (sync) vs the same pd.pivot_table call",
     "time", lambda r: r <= 1.3, "<= 1.3"),
    ("12", "overview.py:overview", "dataset overview, complete glimpse (sync) vs isna().sum() + each column's nunique",
     "time", lambda r: r <= 1.5, "<= 1.5"),
    # Reported: one pair ("name" predicting "price", 5,000 one-hot columns)
    # takes three quarters of the sequential time, and no pair is split.
    ("14", "comparison.py:predictors", "predictors(df, target) with 11 features (sync, scored over the cores) vs "
     "pps.score of the 11 pairs in sequence", "time", None, "reported"),
    ("15", "comparison.py:patterns", "patterns on 6 columns (sync, scored over the cores) vs pps.score of the "
     "6 x 12 pairs it scores, in sequence", "time", lambda r: r <= 0.6, "<= 0.6"),
    ("16", "comparison.py:correlations", "correlations(df) until the heatmap shows (sync; it correlates a seeded 5,000-row sample of at most "
     "100 numeric columns) vs df.corr(numeric_only=True) of all rows",
     "time", lambda r: r <= 1.0, "<= 1.0"),
    ("13", "interface_step", "column dtype change through the interface (execute, grid refresh, live code export) "
     "vs copy + same code in pandas", "time", lambda r: r <= 1.25, "<= 1.25"),
    ("17", "column_summary.py:column_summary", "column summary of each of the 12 columns, summed (until the call "
     "returns) vs each column's describe, value_counts and isna().sum()", "time", lambda r: r <= 2.5, "<= 2.5"),
    ("18", "relations.py:numeric_pair", "relation view of two numeric columns, 15,000 sampled rows (sync) vs "
     "numpy binning + FigureWidget of heatmap and two bars", "time", lambda r: r <= 2.0, "<= 2"),
    ("20", "relations.py:rows_growth", "relation view of two numeric columns: plot(df, x, y) on 1,000,000 rows vs "
     "20,000 rows (sync; classes, sample, tabs)", "time", lambda r: r <= 2.0, "<= 2"),
    ("19", "relation_histograms.py:relation_box", "relation view of a ten-class and a numeric column (box plot tab), "
     "15,000-row sample, vs one go.FigureWidget of go.Box on the same complete rows", "time", lambda r: r <= 2.0, "<= 2"),
    ("21", "plug_in_forms.py:plug_in_forms", "a plug-in's Execute, twice (the step, then an edit of it), 5 variables of 9,999 lists of 1,000 numbers "
     "in the notebook (50 million items) vs an empty namespace", "time", lambda r: r <= 1.5, "<= 1.5"),
    ("22", "plug_in_forms.py:plug_in_methods", "a plug-in's get_result_df mapping a 1,000,000-row column through "
     "its own method vs through a plain object's method", "time", None, "reported"),
    # Reported: each value is one call of a fresh process (medians over the
    # processes), and the fork server that the call starts loads beside it.
    ("23", "first_scores.py:first_predictors", "first predictors call of a fresh process, 30,000 x 13 (scored over "
     "the cores) vs the same pps.score calls in sequence", "time", None, "reported"),
]

# The targets of the further rows that a figure reports ("more").
MORE_TARGETS = {
    "<= 1.5": lambda r: r <= 1.5,
    "reported": None,
}

# name: (what is loaded before the clock starts, the import that is timed).
# Inside a kernel IPython is loaded already, so the kernel-side rows preload it
# for the baseline and the package alike.
_KERNEL = "import IPython"
_HOOK = "import morvantis, morvantis.setup.notebook_render_hook"
_CORE = (_HOOK + ", morvantis.frame_keeper, morvantis.helper.panel_kinds, "
         "morvantis.transformations.column_type_changer")
IMPORTS = {
    "baseline": ("", "import pandas, ipywidgets"),
    "kernel_baseline": (_KERNEL, "import pandas, ipywidgets"),
    "notebook": (_KERNEL, _HOOK),
    "interface": (_KERNEL, _CORE),
    "interface_cold": ("", _CORE),
}

# row label: (package entry, baseline entry)
IMPORT_ROWS = {
    "`import morvantis` in a kernel (installs the display hook) vs `import pandas, ipywidgets`":
        ("notebook", "kernel_baseline"),
    "... + FrameKeeper, Transformation, ColumnTypeChanger, in a kernel, vs the same baseline":
        ("interface", "kernel_baseline"),
    "... the same without IPython loaded before (its import counted) vs `import pandas, ipywidgets`":
        ("interface_cold", "baseline"),
}


def run_child(figure, reps, profile, timeout):
    with tempfile.TemporaryDirectory() as folder:
        out = Path(folder) / "result.json"
        script, _, figure = figure.rpartition(":")
        command = [PYTHON, str(HERE / (script or "figures.py")), figure, "--out", str(out), "--reps", str(reps)]
        if profile:
            command.append("--profile")
        env = dict(os.environ, PYDEVD_DISABLE_FILE_VALIDATION="1")
        try:
            done = subprocess.run(command, cwd=ROOT, capture_output=True, text=True, timeout=timeout, env=env)
        except subprocess.TimeoutExpired:
            return {"status": "failed", "error": f"timed out after {timeout}s"}
        if not out.exists():
            tail = (done.stderr or done.stdout).strip().splitlines()[-5:]
            return {"status": "failed", "error": f"exit code {done.returncode}: " + " | ".join(tail)}
        return json.loads(out.read_text())


def import_time(entry, runs_of_it):
    preload, statement = entry
    code = f"{preload}\nimport time; t = time.perf_counter(); {statement}; print(time.perf_counter() - t)"
    done = subprocess.run([PYTHON, "-c", code], cwd=ROOT, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip().splitlines()[-1] if done.stderr.strip() else "import failed")
    runs_of_it.append(float(done.stdout.strip().splitlines()[-1]))


def import_figures(reps):
    """Import time of the package against its own dependencies, each in a
    fresh interpreter (the interpreter's start is not counted)."""
    times = {name: [] for name in IMPORTS}
    failed = {}
    for name, entry in IMPORTS.items():  # warm-up: byte-code caches
        try:
            import_time(entry, [])
        except RuntimeError as error:
            failed[name] = str(error)
    for rep in range(reps):
        names = [name for name in IMPORTS if name not in failed]
        for name in names if rep % 2 == 0 else reversed(names):
            try:
                import_time(IMPORTS[name], times[name])
            except RuntimeError as error:
                failed[name] = str(error)
    results = []
    for label, (key, base) in IMPORT_ROWS.items():
        if key in failed or base in failed:
            error = failed.get(key) or failed.get(base)
            results.append({"status": "not measurable", "error": error, "label": label})
        else:
            results.append({"status": "ok", "value": statistics.median(times[key]),
                            "baseline": statistics.median(times[base]), "unit": "s", "reps": reps,
                            "label": label, "value_spread": [min(times[key]), max(times[key])]})
    return results


def show(kind, value):
    if kind == "memory":
        return f"{value / 2**20:.0f} MiB"
    if value >= 1:
        return f"{value:.2f} s"
    if value >= 1e-3:
        return f"{value * 1e3:.1f} ms"
    if value >= 1e-6:
        return f"{value * 1e6:.1f} us"
    return f"{value * 1e9:.0f} ns"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--only", default=None, help="comma-separated figure numbers (default: every figure)")
    parser.add_argument("--profile", action="store_true", help="print cProfile tables of the core paths")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions")
    parser.add_argument("--against", help="figure 23 also for the checkout at this path (built in place), "
                        "alternated with this one")
    args = parser.parse_args()
    if args.against:
        os.environ["MVX_BENCH_AGAINST"] = str(Path(args.against).resolve())
    only = set(args.only.split(",")) if args.only else {number for number, *_ in FIGURES} | {"5"}
    # Repetitions per figure; a figure not named here takes the default.
    reps = {"1": 21, "2": 15, "21": 7, "22": 7, "3": 15, "4": 1, "5": 15, "8": 11, "10": 31, "12": 7, "14": 5, "15": 2, "16": 7, "17": 3, "23": 5}
    default_reps = 15
    if args.quick:
        reps = {"1": 5, "2": 5, "3": 5, "4": 1, "5": 4, "6": 5, "8": 3, "9": 3, "10": 5, "11": 4, "12": 3, "14": 1,
                "15": 1, "16": 3, "17": 1, "21": 3, "22": 3, "23": 2}
        default_reps = 5

    started = time.perf_counter()
    load_at_start = os.getloadavg()
    rows = []  # (number, label, kind, result, target text, test)
    for number, figure, label, kind, test, target in FIGURES:
        if number not in only:
            continue
        print(f"figure {number}: {label} ...", flush=True)
        result = run_child(figure, reps.get(number, default_reps), args.profile, timeout=400)
        rows.append((number, label, kind, result, target, test))
        for index, more in enumerate(result.get("more", [])):
            more_target = more.get("target", "reported")
            rows.append((f"{number}{'bcd'[index]}", more["label"], kind, dict(more, status="ok"), more_target,
                         MORE_TARGETS.get(more_target)))
        if result.get("profile"):
            print(result["profile"])
        if result.get("traceback"):
            print(result["traceback"], file=sys.stderr)
    if "5" in only:
        print("figure 5: import time ...", flush=True)
        for index, result in enumerate(import_figures(reps["5"])):
            rows.append((f"5{'abc'[index]}", result["label"], "time", result, "<= 1.3", lambda r: r <= 1.3))

    print()
    print(f"make bench: medians, each ratio against its baseline in this run ({time.perf_counter() - started:.0f} s)")
    print(f"machine: {len(os.sched_getaffinity(0))} cores; load average {load_at_start[0]:.1f} at the start, "
          f"{os.getloadavg()[0]:.1f} at the end")
    header = ("fig", "value", "baseline", "ratio", "target", "result", "what")
    table = []
    details = []
    for number, label, kind, result, target, test in rows:
        if result.get("status") != "ok":
            table.append((number, "-", "-", "-", target, result.get("status", "failed"), label))
            details.append(f"  {number}: {result.get('error')}")
            continue
        ratio = result["value"] / result["baseline"]
        if kind == "memory":
            ratio_text = f"{ratio:.2f}x"
        else:
            ratio_text = f"{ratio:.2f}"
        verdict = "-" if test is None else ("met" if test(ratio) else "MISSED")
        table.append((number, show(kind, result["value"]), show(kind, result["baseline"]), ratio_text,
                      target, verdict, label))
        if result.get("detail"):
            details.append(f"  {number}: {result['detail']}")
    widths = [max(len(str(row[i])) for row in [header] + table) for i in range(len(header) - 1)]
    for row in [header] + table:
        print("  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)) + "  " + row[-1])
    if details:
        print()
        print("details:")
        print("\n".join(details))
    return 0


if __name__ == "__main__":
    sys.exit(main())
