"""The data grid in a real JupyterLab: its table, and the live code export
that rewrites the notebook cell showing it."""

import json

import pytest

expect = pytest.importorskip("playwright.sync_api").expect

GRID_CELL = """\
import pandas as pd
from morvantis.widgets.data_grid import DataGrid
df = pd.DataFrame({"city": ["Oslo", "Lima", None], "<b>pop</b>": [0.7, float("nan"), 2.5]},
                  index=pd.Index(["a", "b", "c"], name="key"))
grid = DataGrid()
grid.set_df(df)
grid"""


def _send_cell(code_export, initial_user_code):
    message = {
        "type": "mvx_live_code_export",
        "code_export": code_export,
        "initial_user_code": initial_user_code,
    }
    return f"grid.send({json.dumps(message)})"


def test_grid_shows_the_dataframe_and_export_rewrites_its_cell(
    lab_notebook, console_errors
):
    lab = lab_notebook(
        [
            GRID_CELL,
            _send_cell("df2 = df.dropna()\ndf2", ""),
            _send_cell("df3 = df.head(1)\ndf3", ""),
            _send_cell("", ""),
            _send_cell("df4 = df\ndf4", "df = load()"),
        ]
    )
    lab.run(0)
    grid = lab.output(0).locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)
    assert "Error displaying widget" not in lab.output(0).inner_text()

    assert grid.locator(".morvantis-data-grid-shape").inner_text() == "3 rows × 2 columns"
    headers = grid.locator("thead th").all_inner_texts()
    assert headers == ["key", "city\nobject", "<b>pop</b>\nfloat64"]
    body = [
        row.locator("th, td").all_inner_texts()
        for row in grid.locator("tbody tr").all()
    ]
    assert body == [
        ["a", "Oslo", "0.7"],
        ["b", "Lima", "NaN"],
        ["c", "None", "2.5"],
    ]
    # Data text is shown as text, never parsed as markup.
    assert grid.locator("b").count() == 0
    lab.screenshot("data_grid_table")
    prompt = lab.prompt(0)

    # First export: the cell's own code is kept and the export follows it.
    lab.run(1)
    lab.wait_for_source(0, GRID_CELL + "\ndf2 = df.dropna()\ndf2")
    # The cell is rewritten, not executed.
    assert lab.prompt(0) == prompt
    lab.screenshot("data_grid_after_export")

    # A later export replaces the previous one instead of piling up.
    lab.run(2)
    lab.wait_for_source(0, GRID_CELL + "\ndf3 = df.head(1)\ndf3")

    # An empty export leaves the user's code alone.
    lab.run(3)
    lab.wait_for_source(0, GRID_CELL)

    # Once the kernel knows the user's code, that code heads the cell.
    lab.run(4)
    lab.wait_for_source(0, "df = load()\ndf4 = df\ndf4")
    assert lab.prompt(0) == prompt

    assert console_errors == []


def test_grid_escapes_markup_in_names_and_values(lab_notebook, console_errors):
    lab = lab_notebook(
        [
            "import pandas as pd\n"
            "from morvantis.widgets.data_grid import DataGrid\n"
            "grid = DataGrid()\n"
            "grid.set_df(pd.DataFrame({'<img src=x onerror=\"window.mvxHit=1\">': "
            "['<script>window.mvxHit=2</script>', '<i>x</i>']}))\n"
            "grid"
        ]
    )
    lab.run(0)
    grid = lab.output(0).locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)
    # The body is drawn: the two values are there.
    expect(grid.locator("tbody td")).to_have_count(2)
    assert grid.locator("img, script, i").count() == 0
    assert grid.locator("thead th").nth(1).inner_text() == (
        '<img src=x onerror="window.mvxHit=1">\nobject'
    )
    assert grid.locator("tbody td").all_inner_texts() == [
        "<script>window.mvxHit=2</script>",
        "<i>x</i>",
    ]
    assert lab.page.evaluate("window.mvxHit === undefined")
    assert console_errors == []


def test_grid_shown_twice_follows_new_data_and_rewrites_one_cell(
    lab_notebook, console_errors
):
    lab = lab_notebook(
        [
            GRID_CELL,
            "grid",
            "grid.set_df(df.tail(1))",
            _send_cell("df2 = df.tail(1)\ndf2", ""),
        ]
    )
    lab.run(0)
    lab.run(1)
    grids = [lab.output(i).locator(".morvantis-data-grid") for i in (0, 1)]
    for grid in grids:
        grid.wait_for(timeout=30_000)
        assert grid.locator("tbody tr").count() == 3

    lab.run(2)
    for grid in grids:
        grid.locator(".morvantis-data-grid-shape", has_text="1 row × 2 columns").wait_for(
            timeout=10_000
        )
        assert grid.locator("tbody tr").all_inner_texts() == ["c\tNone\t2.5"]

    # The export goes into the cell of the first view on screen only.
    lab.run(3)
    lab.wait_for_source(0, GRID_CELL + "\ndf2 = df.tail(1)\ndf2")
    # The export was handled to its end before the second cell is read.
    lab.settle()
    assert lab.source(1) == "grid"
    assert console_errors == []
