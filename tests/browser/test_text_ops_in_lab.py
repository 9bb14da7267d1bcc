"""The text column operations in a real JupyterLab: split a text column, then
find and replace a text that holds a single quote, and undo; the cell and the
grid follow each step.

Each walk writes screenshots into tests/browser/screenshots/."""

from test_features_in_lab import _column_names, _open_interface, _settle
from test_journey_in_lab import _no_error_display, _source_text, _wait_for

SETUP = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({
    "name": ["Lee, Ann", "Ivo, Bo", "Sá, Rui"],
    "city": ["Lisbon", "O'Porto", "Faro"],
})"""

SPLIT_STEP = [
    "# Step: Manipulate strings of 'name' and perform a split on ', '",
    "split_df = df['name'].str.split(',\\\\ ', expand=True)",
    "split_df.columns = ['name' + f\"_{id_}\" for id_ in range(len(split_df.columns))]",
    "df = pd.concat([df, split_df], axis=1)",
]
REPLACE_STEP = [
    "# Step: Manipulate strings of 'city' via Find ''' and Replace with ' '",
    "df['city'] = df['city'].str.replace(\"'\", ' ', regex=False)",
]


def _rows(grid):
    return [row.locator("th, td").all_inner_texts() for row in grid.locator("tbody tr").all()]


def _open_transformation(lab, output, search, label, title):
    """Pick the transformation `label` through the picker's search; returns the
    side window once it shows the form titled `title`."""
    picker = output.locator(".morvantis-transformation-picker")
    picker.locator("input").fill(search)
    options = picker.locator(".morvantis-transformation-entry-label")

    def filtered():
        # Wait until the kernel's filtered list is shown, so it no longer changes under the pick.
        labels = [t.strip().casefold() for t in options.all_inner_texts()]
        return label.casefold() in labels and all(search.casefold() in t for t in labels)

    _wait_for(lab, filtered)
    picker.get_by_role("button", name=label, exact=True).click()
    side = output.locator(".morvantis-side-window")
    side.locator(".morvantis-window-title", has_text=title).wait_for(timeout=15_000)
    return side


def _choose(lab, side, column):
    side.locator("select", has=lab.page.locator("option", has_text=column)).select_option(label=column)
    _settle(lab)


def _type(lab, side, description, text):
    side.locator(".morvantis-text", has_text=description).first.locator("input").fill(text)
    _settle(lab)


def test_split_then_find_and_replace_with_a_quote_and_undo(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df"])
    lab.run(0)
    lab.run(1)
    output, grid = _open_interface(lab, 1)

    side = _open_transformation(lab, output, "split", "Split text column", "Split string")
    _choose(lab, side, "name")
    _type(lab, side, "Separator", ", ")
    lab.screenshot("text_ops_1_split_form")
    side.locator("button", has_text="Execute").click()

    _wait_for(lab, lambda: _source_text(lab, 1) == ["df", *SPLIT_STEP, "df"])
    _wait_for(lab, lambda: _column_names(grid) == ["name", "city", "name_0", "name_1"])
    assert _rows(grid) == [
        ["0", "Lee, Ann", "Lisbon", "Lee", "Ann"],
        ["1", "Ivo, Bo", "O'Porto", "Ivo", "Bo"],
        ["2", "Sá, Rui", "Faro", "Sá", "Rui"],
    ]
    lab.screenshot("text_ops_2_split_done")

    side = _open_transformation(lab, output, "replace", "Find and replace text in column", "Find and replace text")
    _choose(lab, side, "city")
    new_column = side.locator(".morvantis-text", has_text="New column name").locator("input")
    _wait_for(lab, lambda: new_column.input_value() == "city")
    _type(lab, side, "Find", "'")
    _type(lab, side, "and replace with", " ")
    lab.screenshot("text_ops_3_replace_form")
    side.locator("button", has_text="Execute").click()

    _wait_for(lab, lambda: _source_text(lab, 1) == ["df", *SPLIT_STEP, *REPLACE_STEP, "df"])
    _wait_for(lab, lambda: _rows(grid)[1][2] == "O Porto")
    lab.screenshot("text_ops_4_replace_done")

    output.locator(".morvantis-wrangler-toolbar button", has_text="Undo").click()
    _wait_for(lab, lambda: _source_text(lab, 1) == ["df", *SPLIT_STEP, "df"])
    _wait_for(lab, lambda: _rows(grid)[1][2] == "O'Porto")
    assert _column_names(grid) == ["name", "city", "name_0", "name_1"]
    lab.screenshot("text_ops_5_undone")
    _no_error_display(lab)
    assert console_errors == []
