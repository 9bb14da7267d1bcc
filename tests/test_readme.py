"""The README's table of `mvx` calls names the line each view shows to open
it again, and its performance table says on what the correlation figure is
measured."""

import datetime
import re
import zoneinfo
from pathlib import Path

import dateutil.tz
import numpy as np
import pandas as pd
import pytest
import pytz

import morvantis as mvx
import morvantis.trevik.__modules__ as M
from morvantis.viz import analysis_view
from tests.support import assert_export_matches

README = (Path(__file__).resolve().parents[1] / "README.md").read_text()

pytestmark = pytest.mark.usefixtures("sync_mode")


def _table_row(call):
    """The cells of the row of the README's table of calls that starts with `call`."""
    for line in README.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if cells and cells[0] == f"`{call}`":
            return cells
    raise AssertionError(f"no row for {call} in the README")


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)


def _lines_shown(view):
    return [widget.code for widget in _walk(view) if isinstance(getattr(widget, "code", None), str)]


TITANIC = pd.read_csv(mvx.titanic_csv)
SALES = pd.read_csv(mvx.sales_csv, parse_dates=["date"])


# (the call as the README writes it, the view and its arguments, what the
# README's placeholders stand for)
@pytest.mark.parametrize(
    "call, view, df, args, kwargs, names",
    [
        ("mvx.overview(df)", "overview", TITANIC, (), {}, {}),
        ("mvx.glimpse(df)", "glimpse", TITANIC, (), {}, {}),
        ("mvx.columns(df)", "columns", TITANIC, (), {}, {}),
        ("mvx.preview(df)", "preview", TITANIC, (), {}, {}),
        ('mvx.column_summary(df, "col")', "column_summary", TITANIC, ("Age",), {}, {"col": "Age"}),
        ('mvx.missing_values(df, "col")', "missing_values", TITANIC, ("Cabin",), {}, {"col": "Cabin"}),
        ('mvx.over_time(df, "col")', "over_time", SALES, ("sales",), {}, {"col": "sales"}),
        ('mvx.plot(df, "a", "b")', "plot", TITANIC, ("Age", "Fare"), {}, {"a": "Age", "b": "Fare"}),
        ("mvx.bivariate_plot(df, col_a=..., col_b=...)", "bivariate_plot", TITANIC, (),
         {"col_a": "Pclass", "col_b": "Fare"}, {"a": "Pclass", "b": "Fare"}),
        ('mvx.predictors(df, target="y")', "predictors", TITANIC, (), {"target": "Survived"}, {"y": "Survived"}),
        ("mvx.patterns(df)", "patterns", TITANIC[["Pclass", "Sex"]], (), {}, {}),
        ("mvx.correlations(df)", "correlations", TITANIC, (), {}, {}),
    ],
)
def test_the_table_names_the_line_each_view_shows(call, view, df, args, kwargs, names):
    shown_cell = _table_row(call)[2]
    expected = re.findall(r"`([^`]*)`", shown_cell)
    for placeholder, name in names.items():
        expected = [line.replace(f"'{placeholder}'", repr(name)) for line in expected]
    shown = _lines_shown(analysis_view(view)(df, *args, frame_keeper=None, parent_tabs=None, **kwargs))
    if shown_cell == "none":
        assert shown == []
    elif view == "over_time":  # the sample sales table has one datetime column
        assert shown == expected[:1]
    else:
        assert shown[: len(expected)] == expected


def test_the_correlation_figure_says_what_the_view_correlates():
    row = next(line for line in README.splitlines() if line.startswith("| 16 |"))
    assert f"{M.SAMPLE_FOR_SCORES:,}-row sample" in row
    reducer = analysis_view("correlations")(pd.DataFrame({"a": np.arange(5.0), "b": np.arange(5.0) ** 2})).children[1]
    assert f"at most {reducer.max_columns} numeric columns" in row


def _formula_step(label, df):
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.plugins import get_main_tab_transformations
    from morvantis.wrangler import Wrangler

    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    Wrangler(frame_keeper=keeper)
    return keeper, dict(get_main_tab_transformations())[label](frame_keeper=keeper)


def _run_formula_column_op(step, formula):
    step.new_column_input.value, step.formula_input.value = "new_column", formula
    step.execute()


def _run_column_formula(step, code):
    step.input_.value = code
    step.execute()


# The README's two ways to a new column from a formula: the entry's label, the
# example the README gives for it, and how the form takes it.
@pytest.mark.parametrize(
    "label, example, run",
    [
        ("Formula column op", "price * amount", _run_formula_column_op),
        ("Column formula", 'df["new_column"] = df["price"] * df["amount"]', _run_column_formula),
    ],
)
def test_each_formula_entry_takes_the_example_the_readme_gives_it(sync_mode, label, example, run):
    text = " ".join(README.split())
    assert f'"{label}"' in text and f"`{example}`" in text
    df = pd.DataFrame({"price": [1.5, 2.0], "amount": [2, 3]})
    keeper, step = _formula_step(label, df)
    run(step, example)
    assert list(keeper.get_current_df()["new_column"]) == [3.0, 6.0]


def test_column_formula_reads_bare_names_as_python_names_as_the_readme_says(sync_mode):
    assert "a bare name is a Python name there, not a column" in " ".join(README.split())
    df = pd.DataFrame({"price": [1.5, 2.0], "amount": [2, 3]})
    _keeper, step = _formula_step("Column formula", df)
    with pytest.raises(NameError):
        _run_column_formula(step, 'df["new_column"] = price * amount')


def _readme_block_after(heading):
    section = README.split(heading, 1)[1]
    return re.findall(r"```python\n(.*?)```", section, flags=re.S)


# A column of each kind of time zone pandas holds, by its name in the test.
ZONES = {
    "pytz zone": "Europe/Rome",
    "pytz offset": pytz.FixedOffset(90),
    "utc": "UTC",
    "zoneinfo zone": zoneinfo.ZoneInfo("Europe/Rome"),
    "stdlib utc": datetime.timezone.utc,
    "stdlib offset": datetime.timezone(-datetime.timedelta(hours=5, minutes=30)),
    "dateutil utc": dateutil.tz.tzutc(),
    "dateutil offset": dateutil.tz.tzoffset("EST", -5 * 3600),
    "dateutil local": dateutil.tz.tzlocal(),
    "dateutil file": dateutil.tz.gettz("Etc/GMT-1"),
    "dateutil utc file": "dateutil/UTC",
}


def test_the_readmes_plug_in_works_as_written_and_its_form_can_be_kept_and_shown_again(sync_mode, monkeypatch):
    import ipywidgets

    from morvantis.helper import panel_kinds
    from morvantis.plugins import get_transformation_plugins
    from morvantis.wrangler import create_dataframe_ui

    plug_in, kept, shown_again = _readme_block_after("## Write a plug-in")[:3]
    namespace = {"__name__": "__main__"}
    exec(plug_in, namespace)
    fill_missing = namespace["FillMissing"]
    assert fill_missing in get_transformation_plugins()
    day = pd.to_datetime(["2024-05-01", None])
    df = pd.DataFrame({"city": ["Rome", None], "tip": [1.5, None], "day": day,
                       **{name: day.tz_localize(zone) for name, zone in ZONES.items()},
                       "month": pd.array([pd.Period("2024-05", freq="M"), None]),
                       "wait": pd.to_timedelta(["1 days", None]),
                       "band": pd.arrays.IntervalArray([pd.Interval(0, 1), None]),
                       "paid": pd.array([False, None], dtype="boolean"),
                       "sent": pd.array([True, None], dtype="boolean"),
                       "kind": pd.Categorical(["a", None]), "grade": pd.Categorical([2, None], categories=[1, 2]),
                       "opening": pd.Categorical(day, categories=pd.to_datetime(["2024-05-01", "2024-06-01"])),
                       "flag": pd.Categorical([True, None], categories=[False, True]),
                       "small": pd.array([1, None], dtype="Int8"), "count": pd.array([1, None], dtype="UInt64"),
                       "ratio": pd.array([0.5, None], dtype="float32")})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    keeper, wrangler = root.frame_keeper, root.frame_keeper.wrangler
    wrangler.open_transformation(fill_missing)
    form = wrangler.side_window_outlet.displayed_views()[-1]
    executes = [widget for widget in _walk(root) if isinstance(widget, ipywidgets.Button)
                and widget.description == "Execute"]
    assert executes == [form.execute_button]
    assert form.code_preview_outlet in list(_walk(root))
    form.execute()  # no column chosen yet: no step
    assert keeper.transformations == []
    # Each column keeps its type; text that is no value of it is an error, and no step.
    for column, typed, filled in [("city", "it's", "it's"), ("tip", "0", 0.0),
                                  ("day", "2024-06-01", pd.Timestamp("2024-06-01")),
                                  *((name, "2024-06-01", pd.Timestamp("2024-06-01", tz=zone))
                                    for name, zone in ZONES.items()),
                                  ("month", "2024-06", pd.Period("2024-06", freq="M")),
                                  ("wait", "2 hours", pd.Timedelta(hours=2)),
                                  ("paid", "True", True), ("sent", "False", False),
                                  ("kind", "a", "a"), ("grade", "1", 1),
                                  ("opening", "2024-06-01", pd.Timestamp("2024-06-01")),
                                  ("flag", "False", False), ("small", "-128", -128),
                                  ("count", "18446744073709551615", 2**64 - 1), ("ratio", "0.1", np.float32("0.1"))]:
        form.column.value, form.value.value = column, typed
        assert "fillna" in form.code_preview_outlet.value
        form.execute()
        current = keeper.get_current_df()
        assert (current[column].tolist()[1], current[column].dtype) == (filled, df[column].dtype)
        wrangler.open_transformation(fill_missing)
        form = wrangler.side_window_outlet.displayed_views()[-1]
    steps = len(keeper.transformations)
    no_value = "is no value of the column's type"
    for column, typed, error, says in [("tip", "none at all", ValueError, "could not convert"),
                                       ("day", "", ValueError, no_value), ("kind", "b", ValueError, no_value),
                                       ("grade", "3", ValueError, no_value), ("grade", "one", ValueError, "invalid"),
                                       ("opening", "2024-07-01", ValueError, no_value),
                                       ("paid", "yes", ValueError, no_value), ("paid", "", ValueError, no_value),
                                       ("band", "(1, 2]", TypeError, "not an interval"),
                                       ("flag", "no", ValueError, no_value), ("flag", "", ValueError, no_value),
                                       ("small", "300", ValueError, no_value), ("small", "-129", ValueError, no_value),
                                       ("count", "-1", ValueError, no_value), ("ratio", "1e39", ValueError, no_value)]:
        form.column.value, form.value.value = column, typed
        assert "fillna" not in form.code_preview_outlet.value  # the preview waits for a value of the type
        with pytest.raises(error, match=says):  # shown in the form when not synchronous
            form.execute()
        assert len(keeper.transformations) == steps
        wrangler.open_transformation(fill_missing)
        form = wrangler.side_window_outlet.displayed_views()[-1]
    assert_export_matches(keeper, df)
    root.close()

    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    namespace["df"] = df
    exec(kept, namespace)
    assert shown_again.split("#")[0].strip() == "form"
    namespace["form"]._ipython_display_()  # what showing the variable does
    assert type(namespace["form"]) is fill_missing and shown
    shown[-1].close()
