"""Features of the interface used as a user would in a real JupyterLab: the
bulk datatype change with the column chooser (half-typed names included),
errors shown in the form, a datetime conversion with a typed format and its
edit, and a DataFrame whose columns need flattening.

Each walk writes screenshots into tests/browser/screenshots/."""

import json
import re
from pathlib import Path

import pytest
from test_journey_in_lab import (
    _choose_column,
    _header,
    _no_error_display,
    _source_text,
    _target_rebuilt_after,
    _wait_for,
)

expect = pytest.importorskip("playwright.sync_api").expect

SETUP = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({
    "city": ["Lisbon", "Porto", "Faro"],
    "visitors": ["1200", "830", "410"],
    "rooms": ["12", "8", "4"],
    "opened": ["01.02.2020", "15.03.2021", "30.11.2019"],
})"""

# A plug-in of the user's that shows the input of the new DataFrame's name.
COPY_PLUGIN = """\
from morvantis.plugins import TransformationPlugin, DF_NEW, DF_OLD

class CopyFrame(TransformationPlugin):
    name = "Copy the DataFrame"
    description = "Bind a copy of the DataFrame to a new name"

    def render(self):
        self.set_title(self.name)
        self.set_content(self.rename_df_group)

    def get_description(self):
        return "Copy the DataFrame"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.copy()\""""

MULTI_INDEX = """\
import numpy as np
import pandas as pd
import morvantis as mvx
wide = pd.DataFrame(
    np.arange(6).reshape(2, 3),
    columns=pd.MultiIndex.from_tuples([("a", 1), ("a", 2), ("b", 1)]),
)"""


def _open_interface(lab, index):
    output = lab.output(index)
    output.locator(".morvantis-show-ui-button").click()
    grid = output.locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)
    return output, grid


def _open_transformation(lab, output, search, label):
    """Choose a transformation through the picker's search; returns the side window."""
    picker = output.locator(".morvantis-transformation-picker")
    picker.locator("input").fill(search)
    options = picker.locator(".morvantis-transformation-entry-label")

    def filtered():
        # The kernel filters the list after the search arrives; wait until every
        # entry shown matches, so the list no longer changes under the pick.
        labels = [t.strip().casefold() for t in options.all_inner_texts()]
        words = search.casefold().split()
        return label.casefold() in labels and all(word in t for t in labels for word in words)

    _wait_for(lab, filtered)
    # Pick by the shown label, not by a position that a late update could shift.
    picker.get_by_role("button", name=label, exact=True).click()
    side = output.locator(".morvantis-side-window")
    side.locator(".morvantis-window-title", has_text=label).wait_for(timeout=15_000)
    return side


def _settle(lab):
    """Let the kernel answer a change of an input (it may rebuild parts of the form)."""
    lab.settle()


def _column_names(grid):
    return grid.locator("thead th .morvantis-data-grid-column-name").all_inner_texts()[1:]


def _error_text(side):
    error = side.locator(".morvantis-error-modal")
    error.wait_for(timeout=15_000)
    return error.inner_text()


def _assert_inside(inner, outer, what):
    """`inner` is shown and lies within the width of `outer`."""
    box, frame = inner.bounding_box(), outer.bounding_box()
    assert box is not None and box["width"] >= 60, what
    assert box["x"] >= frame["x"] - 0.5 and box["x"] + box["width"] <= frame["x"] + frame["width"] + 0.5, what


def _assert_no_sideways_scroll(side):
    for box in side.locator(".morvantis-focus-box").all():
        width, client = box.evaluate("e => [e.scrollWidth, e.clientWidth]")
        assert width <= client + 1, "the form is wider than its window"


def _open_bulk_change(lab_notebook):
    """The sample's interface with the bulk change's form open: the notebook,
    the interface's output, its grid, the side window and the column chooser
    with its input."""
    lab = lab_notebook([SETUP, "df"])
    lab.run(0)
    lab.run(1)
    output, grid = _open_interface(lab, 1)
    side = _open_transformation(lab, output, "bulk", "Bulk change data types")
    chooser = side.locator(".morvantis-multiselect")
    return lab, output, grid, side, chooser, chooser.locator("input")



def _execute_with_target(lab, side, label):
    """Choose the target data type ``label`` in the form and execute it; wait
    until the cell holds the step's code."""
    target = side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)"))
    target.select_option(label=label)
    _settle(lab)
    side.locator("button", has_text="Execute").click()
    _wait_for(lab, lambda: len(_source_text(lab, 1)) > 1)


def test_bulk_change_of_two_columns_with_a_suffix_and_undo(lab_notebook, console_errors):
    lab, output, grid, side, chooser, typed = _open_bulk_change(lab_notebook)

    # Two columns, typed into the chooser, each confirmed with Enter.
    for column in ("visitors", "rooms"):
        chooser.click()
        typed.fill(column)
        _target_rebuilt_after(lab, side, lambda: typed.press("Enter"))
        _wait_for(lab, lambda: column in chooser.locator(".jupyter-widget-tag:not(input)").all_inner_texts())
        assert typed.input_value() == ""
    _settle(lab)
    tags = chooser.locator(".jupyter-widget-tag:not(input)").all_inner_texts()
    assert [tag.strip() for tag in tags] == ["visitors", "rooms"]

    target = side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)"))
    target.select_option(label="Integer")
    _settle(lab)
    suffix = side.locator(".morvantis-text", has_text="Suffix of new column name")
    _assert_inside(suffix.locator("input"), side, "suffix input")
    _assert_inside(suffix.locator(".widget-label"), side, "suffix description")
    suffix.locator("input").fill("_int")
    _settle(lab)
    _assert_no_sideways_scroll(side)
    lab.screenshot("features_1_bulk_form")

    side.locator("button", has_text="Execute").click()
    _wait_for(lab, lambda: len(_source_text(lab, 1)) > 1)
    assert _source_text(lab, 1) == [
        "df",
        "# Step: Change data type of ['visitors', 'rooms'] to Integer",
        "for column_name in ['visitors', 'rooms']:",
        "    df[column_name + '_int'] = df[column_name].astype('int')",  # no missing values
        "df",
    ]
    _wait_for(lab, lambda: _column_names(grid) == ["city", "visitors", "rooms", "opened", "visitors_int", "rooms_int"])
    assert _header(grid, "visitors_int") == ["visitors_int", "int64"]
    assert _header(grid, "rooms_int") == ["rooms_int", "int64"]
    assert _header(grid, "visitors") == ["visitors", "object"]  # kept: a suffix was given
    assert grid.locator(".morvantis-data-grid-shape").inner_text() == "3 rows × 6 columns"
    lab.screenshot("features_1_bulk_done")

    output.locator(".morvantis-wrangler-toolbar button", has_text="Undo").click()
    _wait_for(lab, lambda: _source_text(lab, 1) == ["df"])
    _wait_for(lab, lambda: _column_names(grid) == ["city", "visitors", "rooms", "opened"])
    lab.screenshot("features_1_bulk_undone")
    _no_error_display(lab)
    assert console_errors == []


def test_errors_are_shown_in_the_form(lab_notebook, console_errors):
    lab = lab_notebook([SETUP + "\n" + COPY_PLUGIN, "df"])
    lab.run(0)
    lab.run(1)
    output, grid = _open_interface(lab, 1)
    steps = output.locator(".morvantis-wrangler-steps")

    # The bulk change without any chosen column.
    side = _open_transformation(lab, output, "bulk", "Bulk change data types")
    side.locator("button", has_text="Execute").click()
    message = _error_text(side)
    assert "No column chosen." in message
    assert "Traceback" not in message and "MorvantisError" not in message
    _assert_inside(side.locator(".morvantis-error-modal"), side, "error window")
    lab.screenshot("features_2_no_column")
    assert _source_text(lab, 1) == ["df"]
    assert "Currently, there is nothing to show" in steps.inner_text()
    side.locator(".morvantis-close-button").first.click()
    output.locator(".morvantis-transformation-picker").wait_for(timeout=15_000)

    # A new DataFrame name that cannot be a variable: a reserved word.
    side = _open_transformation(lab, output, "copy", "Copy the DataFrame")
    name = side.locator(".morvantis-text", has_text="New dataframe name")
    _assert_inside(name.locator("input"), side, "name input")
    name.locator("input").fill("class")
    _settle(lab)
    side.locator("button", has_text="Execute").click()
    message = _error_text(side)
    assert "The name of the new dataframe class is invalid" in message
    assert "Traceback" not in message
    lab.screenshot("features_2_invalid_name")
    assert _source_text(lab, 1) == ["df"]

    # Mended, the same form executes and the error goes away.
    name.locator("input").fill("df_copy")
    _settle(lab)
    side.locator("button", has_text="Execute").click()
    _wait_for(lab, lambda: _source_text(lab, 1)[-1:] == ["df_copy"])
    assert "df_copy = df.copy()" in _source_text(lab, 1)
    assert not side.locator(".morvantis-error-modal").is_visible()
    _no_error_display(lab)
    assert console_errors == []


def test_datetime_with_a_typed_format_and_edit_last_step(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df"])
    lab.run(0)
    lab.run(1)
    output, grid = _open_interface(lab, 1)
    side = _open_transformation(lab, output, "data type", "Change data type")
    _choose_column(lab, side, "opened")
    side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)")).select_option(label="Datetime")
    _settle(lab)
    format_input = side.locator("input[placeholder='Format string (optional)']")
    format_input.fill("%d.%m.%Y")
    _settle(lab)
    _assert_no_sideways_scroll(side)
    lab.screenshot("features_3_datetime_form")
    format_input.press("Enter")  # Enter in the format input executes

    step = [
        "# Step: Change data type of opened to Datetime",
        "df['opened'] = pd.to_datetime(df['opened'], format='%d.%m.%Y')",
    ]
    _wait_for(lab, lambda: _source_text(lab, 1) == ["df", *step, "df"])
    _wait_for(lab, lambda: _header(grid, "opened") == ["opened", "datetime64[ns]"])
    assert grid.locator("tbody tr").first.locator("td").nth(3).inner_text() == "2020-02-01 00:00:00"
    lab.screenshot("features_3_datetime_done")

    # Edit the step: the same form, its inputs as they were; now into a new column.
    steps = output.locator(".morvantis-wrangler-steps")
    steps.locator("button", has_text="Edit last step").click()
    side.locator(".morvantis-window-title", has_text="Change data type").wait_for(timeout=15_000)
    assert format_input.input_value() == "%d.%m.%Y"
    new_column = side.locator(".morvantis-text", has_text="New column name").locator("input")
    assert new_column.input_value() == "opened"
    new_column.fill("opened_on")
    _settle(lab)
    lab.screenshot("features_3_datetime_edit")
    side.locator("button", has_text="Execute").click()

    _wait_for(lab, lambda: "df['opened_on']" in lab.source(1))
    source = _source_text(lab, 1)
    assert source == [
        "df",
        "# Step: Change data type of opened to Datetime",
        "df['opened_on'] = pd.to_datetime(df['opened'], format='%d.%m.%Y')",
        "df",
    ]
    _wait_for(lab, lambda: _column_names(grid) == ["city", "visitors", "rooms", "opened", "opened_on"])
    assert _header(grid, "opened") == ["opened", "object"]  # the edit starts from the step's input
    assert _header(grid, "opened_on") == ["opened_on", "datetime64[ns]"]
    assert steps.inner_text().count("Change data type of opened to Datetime") == 1
    lab.screenshot("features_3_datetime_edited")
    _no_error_display(lab)
    assert console_errors == []


def test_multi_index_columns_are_flattened_in_the_grid_and_the_cell(lab_notebook, console_errors):
    lab = lab_notebook([MULTI_INDEX, "wide"])
    lab.run(0)
    lab.run(1)
    output, grid = _open_interface(lab, 1)
    assert _column_names(grid) == ["a_1", "a_2", "b_1"]
    assert grid.locator(".morvantis-data-grid-shape").inner_text() == "2 rows × 3 columns"
    steps = output.locator(".morvantis-wrangler-steps")
    assert "Normalize columns via flattening multi-index columns" in steps.inner_text()
    lab.screenshot("features_4_multi_index")

    # The first step brings the normalization into the cell, before the step.
    side = _open_transformation(lab, output, "data type", "Change data type")
    _choose_column(lab, side, "b_1")
    _execute_with_target(lab, side, "Float")
    assert _source_text(lab, 1) == [
        "wide",
        'wide.columns = ["_".join([str(index) for index in multi_index]) for multi_index in wide.columns.ravel()]',
        "# Step: Change data type of b_1 to Float",
        "wide['b_1'] = pd.to_numeric(wide['b_1'], downcast='float', errors='coerce')",
        "wide",
    ]
    _wait_for(lab, lambda: _header(grid, "b_1") == ["b_1", "float32"])
    lab.screenshot("features_4_multi_index_step")

    # From the DataFrame as it was made, the cell's code gives what the grid
    # shows. (The name is bound to the result meanwhile: the cell alone would
    # run the code on data it has already changed.)
    lab.run(0)
    lab.run(1)
    grid = lab.output(1).locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)  # the interface stays open
    _wait_for(lab, lambda: _column_names(grid) == ["a_1", "a_2", "b_1"])
    assert _header(grid, "b_1") == ["b_1", "float32"]
    lab.screenshot("features_4_multi_index_rerun")
    _no_error_display(lab)
    assert console_errors == []


def test_half_typed_columns_are_taken_and_unknown_ones_reported(lab_notebook, console_errors):
    lab, output, grid, side, chooser, typed = _open_bulk_change(lab_notebook)

    def tags():
        return [tag.strip() for tag in chooser.locator(".jupyter-widget-tag:not(input)").all_inner_texts()]

    # Enter takes the first column that begins with the typed text.
    # Typed key by key: the input keeps the focus while the text reaches the kernel.
    chooser.click()
    typed.press_sequentially("visit", delay=30)
    expect(typed).to_have_value("visit")
    expect(typed).to_be_focused()
    _target_rebuilt_after(lab, side, lambda: typed.press("Enter"))
    _wait_for(lab, lambda: tags() == ["visitors"])
    assert typed.input_value() == ""
    target = side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)"))
    target.select_option(label="Integer")
    _settle(lab)

    # Text that is no column: Execute says so in the form, and the text stays.
    chooser.click()
    typed.fill("zzz")
    side.locator("button", has_text="Execute").click()
    message = _error_text(side)
    assert "No column matches 'zzz'." in message and "Traceback" not in message
    expect(typed).to_have_value("zzz")
    expect(typed).to_have_class(re.compile(r"\bmorvantis-taginput-unmatched\b"))
    assert tags() == ["visitors"]
    assert _source_text(lab, 1) == ["df"]

    # A half-typed name (in any case) left in the chooser is taken before Execute runs.
    typed.fill("")
    typed.press_sequentially("ROO", delay=30)
    expect(typed).to_have_value("ROO")
    expect(typed).not_to_have_class(re.compile(r"\bmorvantis-taginput-unmatched\b"))
    _settle(lab)
    side.locator("button", has_text="Execute").click()
    _wait_for(lab, lambda: len(_source_text(lab, 1)) > 1)
    assert _source_text(lab, 1) == [
        "df",
        "# Step: Change data type of ['visitors', 'rooms'] to Integer",
        "for column_name in ['visitors', 'rooms']:",
        "    df[column_name] = df[column_name].astype('int')",
        "df",
    ]
    _wait_for(lab, lambda: _header(grid, "rooms") == ["rooms", "int64"])
    _no_error_display(lab)
    assert console_errors == []


TWO_IDS = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({"ID": ["10", "20"], "id": ["1", "2"], "city": ["Faro", "Porto"]})"""


# What Chromium does when a suggestion of an input's list is picked.
PICK_SUGGESTION = """(input, label) => {
    input.value = label;
    input.dispatchEvent(new InputEvent("input", {bubbles: true, inputType: "insertReplacementText", data: label}));
}"""


def test_a_column_is_chosen_by_its_own_name_beside_one_that_differs_in_case(lab_notebook, console_errors):
    lab = lab_notebook([TWO_IDS, "df"])
    lab.run(0)
    lab.run(1)
    output, grid = _open_interface(lab, 1)
    side = _open_transformation(lab, output, "bulk", "Bulk change data types")
    chooser = side.locator(".morvantis-multiselect")
    typed = chooser.locator("input")

    def tags():
        return [tag.strip() for tag in chooser.locator(".jupyter-widget-tag:not(input)").all_inner_texts()]

    # "id" picked from the input's suggestions, as the browser delivers a pick
    # (headless Chromium draws no suggestion list to pick from).
    chooser.click()
    typed.press_sequentially("i", delay=30)
    _target_rebuilt_after(lab, side, lambda: typed.evaluate(PICK_SUGGESTION, "id"))
    _wait_for(lab, lambda: tags() != [])
    assert tags() == ["id"]
    assert typed.input_value() == ""

    # Typed again with Enter, "id" is chosen already: nothing is added.
    chooser.click()
    typed.press_sequentially("id", delay=30)
    typed.press("Enter")
    _settle(lab)
    expect(typed).to_have_value("")
    assert tags() == ["id"]

    _execute_with_target(lab, side, "Integer")
    assert _source_text(lab, 1) == [
        "df",
        "# Step: Change data type of ['id'] to Integer",
        "for column_name in ['id']:",
        "    df[column_name] = df[column_name].astype('int')",
        "df",
    ]

    def headers():
        return {cell.split("\n")[0]: cell.split("\n")[1:] for cell in grid.locator("thead th").all_inner_texts()[1:]}

    _wait_for(lab, lambda: headers().get("id") == ["int64"])
    assert headers()["ID"] == ["object"]
    _no_error_display(lab)
    assert console_errors == []


CASES_FILE = Path(__file__).parent.parent / "picker_matching_cases.json"
CHOOSER = json.loads(CASES_FILE.read_text(encoding="utf-8"))["chooser"]

CHOOSER_TABLE = f"""\
import json
import ipywidgets
from morvantis.widgets import Multiselect
chooser = json.loads({json.dumps(CHOOSER)!r})
choosers = [Multiselect(options=chooser["options"], value=case["chosen"]) for case in chooser["cases"]]
ipywidgets.VBox(choosers)"""

CHOOSER_RESULTS = "print(json.dumps([[chooser.value, chooser.typed_text] for chooser in choosers]))"


def test_the_page_commits_typed_text_as_the_kernel_does(lab_notebook, console_errors):
    # One table for both sides (tests/widgets/test_input_widgets.py reads it too).
    lab = lab_notebook([CHOOSER_TABLE, CHOOSER_RESULTS])
    lab.run(0)
    choosers = lab.output(0).locator(".morvantis-multiselect")
    _wait_for(lab, lambda: choosers.count() == len(CHOOSER["cases"]))
    for index, case in enumerate(CHOOSER["cases"]):
        chooser = choosers.nth(index)
        chooser.click()
        typed = chooser.locator("input")
        typed.fill(case["typed"])
        typed.press("Enter")
    lab.settle()
    lab.run(1)
    results = json.loads(lab.output(1).locator(".jp-OutputArea-output").inner_text())
    assert len(results) == len(CHOOSER["cases"])
    for case, (value, left) in zip(CHOOSER["cases"], results):
        assert (value, left) == (case["value"], case["left"]), f"chosen {case['chosen']!r}, typed {case['typed']!r}"
    assert console_errors == []
