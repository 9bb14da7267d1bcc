"""The analysis views in a real JupyterLab: "Explore" on the main tab opens
the overview (hint, three tabs, shape line, one glimpse row per column with
its label drawn as text); a row opens a column tab; `mvx.columns` and
`mvx.preview` from cells show buttons that open tabs and a grid that draws
its rows."""

from test_features_in_lab import _open_interface
from test_journey_in_lab import _no_error_display, _wait_for

SETUP = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({"<b>x</b>": [1, 2, 3], "city": ["Rome", "Oslo", "Rome"]})"""

# The grid extension's one known console warning, allowed by its exact text.
KNOWN_WARNING = "Unsatisfied version 0.6.1 from bqplot of shared singleton module bqplot (required ~0.5)"


def test_explore_glimpse_columns_and_preview(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df", "mvx.columns(df)", "mvx.preview(df)"])
    lab.run(0)
    lab.run(1)
    output, _grid = _open_interface(lab, 1)

    output.locator(".morvantis-wrangler-toolbar button", has_text="Explore").click()
    overview = output.locator(".morvantis-min-height-for-tab-viewables", has_text="rows and")
    overview.wait_for(timeout=30_000)
    assert "mvx.plot(df)" in overview.locator(".morvantis-function-hint").first.inner_text()
    tab_titles = overview.locator(".lm-TabBar-tabLabel").all_inner_texts()
    assert tab_titles[:3] == ["Glimpse", "Predictor patterns", "Correlation Matrix"]
    assert "3 rows and 2 columns" in overview.inner_text()
    rows = overview.locator(".morvantis-glimpse-row")
    _wait_for(lab, lambda: rows.count() == 2, timeout=30_000)
    assert rows.nth(0).locator("button").inner_text() == "<b>x</b>"  # markup shown as text
    lab.screenshot("analysis_1_overview")

    rows.nth(1).locator("button").click()
    column_tab = output.locator(".morvantis-tab-title", has_text="city")
    column_tab.first.wait_for(timeout=30_000)

    lab.run(2)
    buttons = lab.output(2).locator("button", has_text="show 'city'")
    buttons.wait_for(timeout=30_000)
    buttons.click()
    lab.output(2).locator(".morvantis-tab-title", has_text="city").first.wait_for(timeout=30_000)
    lab.run(3)
    grid = lab.output(3).locator(".morvantis-preview-grid canvas").first
    grid.wait_for(timeout=30_000)
    lab.screenshot("analysis_2_columns_and_preview")
    _no_error_display(lab)
    assert [error for error in console_errors if KNOWN_WARNING not in error] == []
