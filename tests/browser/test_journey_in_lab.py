"""A user's journey in a real JupyterLab: display a DataFrame, open the
interface, change a column's datatype, see the cell and the grid follow,
undo; and the relay running a registered callback in the kernel."""

import ast
from pathlib import Path

import nbformat
import pytest

expect = pytest.importorskip("playwright.sync_api").expect

TOUR = Path(__file__).resolve().parents[2] / "examples" / "tour.ipynb"

SETUP = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({"city": ["Lisbon", "Porto", "Faro"], "visitors": ["1200", "830", "410"]})"""

DISPLAY = "df"
DTYPE = 'print(df["visitors"].dtype)'

RELAY = """\
import threading
from IPython.display import display
from morvantis.widgets import KernelThreadRelay

relay = KernelThreadRelay()
runs = []
relay.on_trigger(lambda r: runs.append(r is relay and threading.current_thread() is threading.main_thread()))
display(relay)"""
TRIGGER = "relay.trigger()"
RUNS = "print(runs)"

STEP_CODE = (
    "# Step: Change data type of visitors to Integer\n"
    "df['visitors'] = pd.to_numeric(df['visitors'], downcast='integer', errors='coerce')\n"
)


def _header(grid, column):
    """The text of a column's header in the grid: its name and its dtype."""
    return grid.locator("thead th", has_text=column).first.inner_text().split("\n")


def _no_error_display(lab):
    text = lab.page.locator(".jp-NotebookPanel:not(.lm-mod-hidden)").inner_text()
    assert "Error displaying widget" not in text


def _wait_for(lab, condition, timeout=15_000):
    lab.wait_until(condition, timeout)


def _target_rebuilt_after(lab, side, action):
    """Run `action`, a change that makes the kernel replace the form's target
    datatype selector, and wait until the new selector is there."""
    target = side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)"))
    old_target = target.element_handle(timeout=15_000)
    action()
    _wait_for(lab, lambda: not old_target.evaluate("select => select.isConnected"))
    target.wait_for(timeout=15_000)
    lab.wait_idle()


def _choose_column(lab, side, column):
    """Choose another column in the datatype change form."""
    column_select = side.locator("select", has=lab.page.locator("option", has_text=column))
    _target_rebuilt_after(lab, side, lambda: column_select.select_option(label=column))


def _source_text(lab, index):
    # Empty editor lines read as "" - compare without blank lines.
    return [line for line in lab.source(index).split("\n") if line.strip()]


def test_change_a_datatype_in_the_interface_and_undo(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, DISPLAY, DTYPE])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)

    # The static table with the button to the interface.
    output.locator("table.dataframe").first.wait_for(timeout=30_000)
    show_ui = output.locator(".morvantis-show-ui-button")
    show_ui.wait_for(timeout=30_000)
    assert show_ui.inner_text().strip() == "Show morvantis UI"
    lab.screenshot("journey_1_static_table")

    show_ui.click()
    grid = output.locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)
    assert grid.locator(".morvantis-data-grid-shape").inner_text() == "3 rows × 2 columns"
    assert _header(grid, "visitors") == ["visitors", "object"]
    assert not output.locator("table.dataframe").first.is_visible()
    undo = output.locator(".morvantis-wrangler-toolbar button", has_text="Undo")
    redo = output.locator(".morvantis-wrangler-toolbar button", has_text="Redo")
    assert undo.is_disabled() and redo.is_disabled()
    assert "Currently, there is nothing to show" in output.locator(".morvantis-wrangler-steps").inner_text()
    lab.screenshot("journey_2_interface")

    # Pick the column type change through the search.
    picker = output.locator(".morvantis-transformation-picker")
    picker.locator("input").fill("data type")
    options = picker.locator(".morvantis-transformation-entry-label")
    _wait_for(lab, lambda: options.count() == 2)
    labels = [text.strip() for text in options.all_inner_texts()]
    assert labels == ["Bulk change data types", "Change data type"]
    # Each entry explains itself.
    assert "Change data types of multiple columns" in picker.locator(".morvantis-transformation-entry").first.inner_text()
    picker.get_by_role("button", name="Change data type", exact=True).click()
    side = output.locator(".morvantis-side-window")
    side.locator(".morvantis-window-title", has_text="Change data type").wait_for(timeout=15_000)
    assert not picker.is_visible()

    _choose_column(lab, side, "visitors")
    target = side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)"))
    target.select_option(label="Integer")
    lab.settle()
    assert target.evaluate("select => select.selectedOptions[0].textContent") == "Integer"
    lab.screenshot("journey_3_form")
    side.locator("button", has_text="Execute").click()

    # The cell gets the generated code; the grid shows the new dtype.
    _wait_for(lab, lambda: _source_text(lab, 1) == ["df", *STEP_CODE.splitlines(), "df"])
    lab.run(2)
    new_dtype = lab.output(2).inner_text().strip()
    assert new_dtype == "int16"  # the smallest integer type that holds 1200
    _wait_for(lab, lambda: _header(grid, "visitors") == ["visitors", new_dtype])
    assert not side.is_visible() and picker.is_visible()
    steps = output.locator(".morvantis-wrangler-steps")
    assert "Change data type of visitors to Integer" in steps.inner_text()
    assert steps.locator("button", has_text="Edit last step").is_visible()
    assert not undo.is_disabled() and redo.is_disabled()
    lab.screenshot("journey_4_after_step")

    # Undo: the cell and the grid follow.
    undo.click()
    _wait_for(lab, lambda: _source_text(lab, 1) == ["df"])
    _wait_for(lab, lambda: _header(grid, "visitors") == ["visitors", "object"])
    _wait_for(lab, lambda: undo.is_disabled() and not redo.is_disabled())
    lab.run(2)
    assert lab.output(2).inner_text().strip() == "object"

    # Redo brings the step back.
    redo.click()
    _wait_for(lab, lambda: _source_text(lab, 1) == ["df", *STEP_CODE.splitlines(), "df"])
    _wait_for(lab, lambda: _header(grid, "visitors") == ["visitors", new_dtype])
    lab.run(2)
    assert lab.output(2).inner_text().strip() == new_dtype
    lab.screenshot("journey_5_after_redo")

    # "Edit last step" opens the step's form again; the close control puts it away.
    steps.locator("button", has_text="Edit last step").click()
    side.locator(".morvantis-window-title", has_text="Change data type").wait_for(timeout=15_000)
    assert not picker.is_visible()
    side.locator(".morvantis-close-button").first.click()
    picker.wait_for(timeout=15_000)
    assert not side.is_visible()

    _no_error_display(lab)
    assert console_errors == []


WIDE = """import numpy as np
import pandas as pd
import morvantis as mvx
wide = pd.DataFrame(np.arange(300 * 40).reshape(300, 40),
                    columns=[f"a rather long column name {i}" for i in range(40)])
wide"""


def test_a_wide_and_long_dataframe_scrolls_inside_the_interface(lab_notebook, console_errors):
    lab = lab_notebook([WIDE])
    lab.run(0)
    output = lab.output(0)
    output.locator(".morvantis-show-ui-button").click()
    grid = output.locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)
    assert grid.locator(".morvantis-data-grid-shape").inner_text() == (
        "300 rows × 40 columns (first 100 rows shown)"
    )
    # Every row shown is laid out before the sizes are read.
    expect(grid.locator("tbody tr")).to_have_count(100)
    sizes = grid.locator(".morvantis-data-grid-scroll").evaluate(
        "e => [e.scrollWidth, e.clientWidth, e.scrollHeight, e.clientHeight]"
    )
    assert sizes[0] > sizes[1] and sizes[2] > sizes[3]  # scrolls both ways

    # Nothing sticks out of the cell's output area.
    area = output.first.bounding_box()
    for selector in (".morvantis-wrangler", ".morvantis-wrangler-side", ".morvantis-transformation-list"):
        box = output.locator(selector).first.bounding_box()
        assert box["x"] >= area["x"] and box["x"] + box["width"] <= area["x"] + area["width"] + 0.5, selector
    lab.screenshot("wide_dataframe")
    _no_error_display(lab)
    assert console_errors == []


SHOW_A_STEP = """import pandas as pd
from morvantis.transformations.column_type_changer import ColumnTypeChanger
df = pd.DataFrame({"city": ["Lisbon", "Porto"], "visitors": ["1200", "830"]})
ColumnTypeChanger(df=df, column="visitors")"""


def test_a_transformation_displayed_on_its_own_opens_beside_the_grid(lab_notebook, console_errors):
    lab = lab_notebook([SHOW_A_STEP])
    lab.run(0)
    output = lab.output(0)
    output.locator(".morvantis-data-grid").wait_for(timeout=30_000)
    side = output.locator(".morvantis-side-window")
    side.locator(".morvantis-window-title", has_text="Change data type").wait_for(timeout=15_000)
    assert "Change 'visitors' to" in side.inner_text()
    assert not output.locator(".morvantis-transformation-picker").is_visible()
    lab.screenshot("transformation_on_its_own")
    _no_error_display(lab)
    assert console_errors == []


def test_relay_echo_runs_a_registered_callback_in_the_kernel(lab_notebook, console_errors):
    lab = lab_notebook([RELAY, TRIGGER, RUNS])
    lab.run(0)
    lab.output(0).locator(".morvantis-kernel-thread-relay").wait_for(state="attached", timeout=30_000)
    # Shown once: the front end's message has run the callback on the main thread.
    lab.run_until_output(2, lambda text: ast.literal_eval(text) == [True])
    lab.run(1)
    lab.run_until_output(2, lambda text: ast.literal_eval(text) == [True, True])
    _no_error_display(lab)
    assert console_errors == []


def test_the_tour_notebook_opens_the_interface(lab_notebook, console_errors):
    # The tour's cells up to the first display of `df`, which the loader binds.
    tour = nbformat.read(str(TOUR), as_version=4)
    code = [cell.source for cell in tour.cells if cell.cell_type == "code"]
    shown = code.index("df")
    lab = lab_notebook(code[: shown + 1])
    for index in range(shown + 1):
        lab.run(index)
        if code[index] == "mvx.SampleFrame()":
            lab.output(index).locator("button", has_text="Execute").click()
            lab.output(index).locator(".morvantis-data-grid").wait_for(timeout=30_000)
    output = lab.output(shown)
    output.locator(".morvantis-show-ui-button").click()
    grid = output.locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)
    assert grid.locator(".morvantis-data-grid-shape").inner_text() == "891 rows × 12 columns (first 100 rows shown)"
    assert _header(grid, "Survived") == ["Survived", "int64"]
    _no_error_display(lab)
    assert console_errors == []


# A notebook that imports pandas under its own name only: the rewritten cell
# must bring the `pd` its code uses.
PLAIN_SETUP = """\
import pandas
import morvantis
stocks = pandas.DataFrame({
    "name": ["Acme", "Globex", "Initech"], "price": ["1.5", "2", "3.25"],
    "day": ["2020-01-02", "2020-01-03", "2020-01-06"], "listed": ["1999-05-01", "2004-10-12", "2011-03-30"],
    "sector": ["tools", "energy", "software"], "volume": [100, 250, 75], "open": [1.4, 2.1, 3.0],
    "close": [1.5, 2.0, 3.25], "currency": ["USD", "EUR", "USD"],
})"""
PLAIN_DTYPES = 'print(stocks["day"].dtype, stocks["listed"].dtype, stocks["sector"].dtype)'
PLAIN_STEP = [
    "stocks",
    "import pandas as pd",
    "# Step: Change data type of ['day', 'listed'] to Datetime",
    "for column_name in ['day', 'listed']:",
    "    stocks[column_name] = pd.to_datetime(stocks[column_name], infer_datetime_format=True)",
    "stocks",
]


def _box(locator):
    box = locator.bounding_box()
    assert box is not None
    return box


def test_a_new_user_without_pd_whose_cell_runs_after_restart_and_run_all(lab_notebook, console_errors):
    lab = lab_notebook([PLAIN_SETUP, "stocks", PLAIN_DTYPES])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)
    output.locator(".morvantis-show-ui-button").click()
    grid = output.locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)

    # While no form is open the grid takes the width: all nine columns show
    # beside the picker, whose entries explain themselves.
    grid_box = _box(output.locator(".morvantis-wrangler-grid"))
    side_box = _box(output.locator(".morvantis-wrangler-side"))
    assert grid_box["width"] >= 2.5 * side_box["width"], (grid_box, side_box)
    scroll = _box(grid.locator(".morvantis-data-grid-scroll"))
    headers = grid.locator("thead th")
    for index in range(headers.count()):
        cell = _box(headers.nth(index))
        assert cell["x"] + cell["width"] <= scroll["x"] + scroll["width"] + 0.5, headers.nth(index).inner_text()
    picker = output.locator(".morvantis-transformation-picker")
    bulk_entry = picker.locator(".morvantis-transformation-entry", has_text="Bulk change data types")
    expect(bulk_entry).to_contain_text("Change data types of multiple columns")
    lab.screenshot("new_user_1_interface")

    picker.get_by_role("button", name="Bulk change data types", exact=True).click()
    side = output.locator(".morvantis-side-window")
    side.locator(".morvantis-window-title", has_text="Bulk change data types").wait_for(timeout=15_000)
    assert _box(output.locator(".morvantis-wrangler-side"))["width"] > side_box["width"]  # room for the form

    # The target chosen first stays chosen while columns are added.
    target = side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)"))
    target.select_option(label="Datetime")
    lab.settle()
    chooser = side.locator(".morvantis-multiselect")
    typed = chooser.locator("input")
    chooser.click()
    typed.fill("day")
    _target_rebuilt_after(lab, side, lambda: typed.press("Enter"))
    target = side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)"))
    assert target.evaluate("select => select.selectedOptions[0].textContent") == "Datetime"

    # A typed column, then one click on Execute: the click is not lost.
    chooser.click()
    typed.fill("listed")
    execute = side.locator("button", has_text="Execute")
    box = _box(execute)
    x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2
    lab.page.mouse.move(x, y)
    lab.page.mouse.down()
    lab.page.mouse.up()
    _wait_for(lab, lambda: len(_source_text(lab, 1)) > 1, timeout=30_000)
    assert _source_text(lab, 1) == PLAIN_STEP
    lab.screenshot("new_user_2_after_step")

    # The rewritten cell runs in a fresh kernel.
    lab.menu("Kernel", "Restart Kernel and Run All Cells")
    lab.page.locator(".jp-Dialog-footer button.jp-mod-accept").click()
    # As long as the load makes the restart and the run: while the notebook works.
    lab.wait_while_working(
        lambda: lab.output(2).inner_text().strip() == "datetime64[ns] datetime64[ns] object",
        stall_timeout=90_000,
        message="after Restart Kernel and Run All Cells the columns' types were never printed",
    )
    notebook_text = lab.page.locator(".jp-NotebookPanel:not(.lm-mod-hidden)").inner_text()
    assert "NameError" not in notebook_text and "Traceback" not in notebook_text
    lab.screenshot("new_user_3_after_restart")
    _no_error_display(lab)
    assert console_errors == []
