"""The pivot table view in a real JupyterLab: opened from the main tab's
toolbar, filled with Rows, Columns, Values and an aggregation; the table and
its code show, the code hides, the Rows column used as Values too gets the
guidance and removing that use brings the table back.

The walk writes screenshots into tests/browser/screenshots/."""

from test_features_in_lab import _open_interface
from test_journey_in_lab import _no_error_display, _wait_for

SETUP = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({
    "city": ["Rome", "Oslo", "Rome", "Oslo", "Rome"],
    "kind": ["a", "b", "b", "a", "a"],
    "price": [1.0, 2.5, 3.0, 4.25, 5.5],
})"""

CODE = "pd.pivot_table(df, index=['city'], columns=['kind'], values='price', aggfunc='mean').style"
GUIDANCE = "You have selected a column for multiple dimensions"


def _select(lab, panel, option, label):
    """Choose `label` in the dropdown of `panel` that offers `option`."""
    select = panel.locator("select", has=lab.page.locator("option", has_text=option)).first
    select.wait_for(timeout=15_000)
    select.select_option(label=label.replace(" ", "\xa0"))


def _add_property(lab, panel, label):
    count = panel.locator(".morvantis-close-button").count()
    _select(lab, panel, "Set precision", label)
    _wait_for(lab, lambda: panel.locator(".morvantis-close-button").count() == count + 1)


def _pick_column(lab, panel, index, column):
    tags = panel.locator(".morvantis-multiselect").nth(index).locator("input")
    tags.fill(column)
    tags.press("Enter")


def test_build_a_pivot_table_hide_its_code_and_recover_from_a_column_used_twice(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df"])
    lab.run(0)
    lab.run(1)
    output, _grid = _open_interface(lab, 1)

    output.locator(".morvantis-wrangler-toolbar button", has_text="Pivot table").click()
    panel = output.locator(".morvantis-min-height-for-tab-viewables", has_text="Add property:")
    panel.wait_for(timeout=15_000)
    panel.locator(".morvantis-notification", has_text="Please add the property 'Columns' or 'Rows'").wait_for()

    _add_property(lab, panel, "Rows")
    _pick_column(lab, panel, 0, "city")
    _add_property(lab, panel, "Columns")
    _pick_column(lab, panel, 1, "kind")
    _add_property(lab, panel, "Values")
    _select(lab, panel, "price", "price")
    _add_property(lab, panel, "Aggregation function")
    _select(lab, panel, "Mean/Average", "Mean/Average")

    table = panel.locator(".morvantis-pivot-html table")
    code = panel.locator(".morvantis-output-wrap-text", has_text="pd.pivot_table(")
    _wait_for(lab, lambda: code.count() == 1 and CODE in code.inner_text().replace("\n", ""), timeout=30_000)
    table.wait_for(timeout=15_000)
    assert "Oslo" in table.inner_text() and "3.250000" in table.inner_text()  # Rome, a: mean of 1.0 and 5.5
    lab.screenshot("pivot_1_table_and_code")

    panel.locator("button", has_text="Hide code").click()
    panel.locator("button", has_text="Show code").wait_for(timeout=15_000)
    _wait_for(lab, lambda: code.count() == 0)
    table.wait_for()

    # With a Columns row pandas 1.5 ignores a Rows column used as Values too.
    columns_row = panel.locator(".morvantis-overflow-visible", has=lab.page.locator("text=Columns:")).last
    columns_row.locator(".morvantis-close-button").first.click()
    _wait_for(lab, lambda: panel.locator(".morvantis-multiselect").count() == 1)
    _select(lab, panel, "price", "city")
    guidance = panel.locator(".morvantis-notification-error", has_text=GUIDANCE)
    guidance.wait_for(timeout=30_000)
    assert table.count() == 0
    lab.screenshot("pivot_2_guidance")

    values_row = panel.locator(".morvantis-overflow-visible", has=lab.page.locator("text=Values:")).last
    values_row.locator(".morvantis-close-button").click()
    table.wait_for(timeout=30_000)
    assert guidance.count() == 0
    lab.screenshot("pivot_3_table_back")

    _no_error_display(lab)
    assert "FutureWarning" not in lab.page.locator(".jp-NotebookPanel:not(.lm-mod-hidden)").inner_text()
    assert console_errors == []
