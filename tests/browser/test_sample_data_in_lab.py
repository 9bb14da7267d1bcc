"""The sample-data loader of the tour notebook in a real JupyterLab: pick the
sales table, press Execute, and work on it."""

from pathlib import Path

import nbformat
from test_journey_in_lab import _header, _no_error_display, _wait_for

TOUR = Path(__file__).resolve().parents[2] / "examples" / "tour.ipynb"
LOADER_CELL = "mvx.SampleFrame()"
SALES_LABEL = "Sales dataset - Timeseries dataset - each row is a monthly sales figure for various products"


def test_the_tour_loads_the_sales_table(lab_notebook, console_errors):
    tour = nbformat.read(str(TOUR), as_version=4)
    code = [cell.source for cell in tour.cells if cell.cell_type == "code"]
    loader_index = code.index(LOADER_CELL)
    code = code[: loader_index + 1]  # the tour's cells up to the loader
    lab = lab_notebook([*code, "df.shape"])
    for index in range(loader_index + 1):
        lab.run(index)

    output = lab.output(loader_index)
    output.locator(".morvantis-window-title", has_text="Load dummy data").wait_for(timeout=30_000)
    assert "Load a dummy data set for testing morvantis" in output.inner_text()
    name_input = output.locator("input[type=text]").first
    assert name_input.input_value() == "df"
    dataset = output.locator("select", has=lab.page.locator("option", has_text="Sales"))
    # Choice widgets show spaces as no-break spaces.
    dataset.select_option(label=SALES_LABEL.replace(" ", "\xa0"))
    lab.wait_idle()
    assert dataset.evaluate("select => select.selectedOptions[0].textContent").startswith("Sales\xa0dataset")
    lab.screenshot("sample_data_1_loader")
    output.locator("button", has_text="Execute").click()

    # The loader's tab and the main DataFrame tab, neither with a close control.
    tabs = output.locator(".morvantis-tab")
    _wait_for(lab, lambda: tabs.count() == 2, timeout=30_000)
    assert "Load dummy data" in tabs.nth(0).inner_text()
    assert output.locator(".morvantis-tab .morvantis-close-button").count() == 0
    grid = output.locator(".morvantis-data-grid")
    grid.wait_for(timeout=30_000)
    assert grid.locator(".morvantis-data-grid-shape").inner_text().startswith("300 rows × 3 columns")
    assert _header(grid, "sales") == ["sales", "int64"]
    assert _header(grid, "product") == ["product", "object"]
    lab.screenshot("sample_data_2_interface")
    # The cell holds the loading code before any step: run again, it loads again.
    lab.wait_until(lambda: lab.source(loader_index).startswith(LOADER_CELL + "\n")
                   and "sales" in lab.source(loader_index) and lab.source(loader_index).endswith("\ndf"))

    lab.run(len(code))
    assert lab.output(len(code)).locator(".jp-OutputArea-output").inner_text().strip() == "(300, 3)"
    _no_error_display(lab)
    assert console_errors == []
