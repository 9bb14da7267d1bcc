"""The interactive histogram in a real JupyterLab: shown on the titanic fares,
zoomed by dragging on the figure, undone, rebinned by a typed width; its code
export run in a later cell; and the static picture of a large column."""

import ast
from pathlib import Path

import pandas as pd
from test_journey_in_lab import _no_error_display, _wait_for

FARES = pd.read_csv(Path(__file__).resolve().parents[2] / "morvantis" / "datasets" / "titanic.csv")["Fare"]
SETUP = """\
import os
import numpy as np, pandas as pd
import morvantis.datasets
from morvantis.trevik.binned_chart_widget import BinnedChartWidget
df = pd.read_csv(os.path.join(os.path.dirname(morvantis.datasets.__file__), "titanic.csv"))"""
SHOW = '(w := BinnedChartWidget(df, "Fare"))'
STATE = 'print([w._state[k] for k in ("limit_min", "limit_max", "number_of_bins", "bin_width_value", "rendering_id")])'
EXPORT = """\
result = get_ipython().run_cell(w.copy_code_button.copy_string).result
exported = result.data[0]
print([exported.xbins.to_plotly_json() == w.histogram_trace.xbins.to_plotly_json(),
       list(exported.x) == list(w.histogram_trace.x), w.histogram_trace.xbins.size])"""
BIG = """\
big = pd.DataFrame({"Fare": np.tile(df["Fare"].to_numpy(), 1211)})
print(len(big))
BinnedChartWidget(big, "Fare")"""


def _inputs(output):
    fields = output.locator(".morvantis-float-text input")
    return [fields.nth(i).input_value() for i in range(3)]


def _state(lab, cell):
    lab.run(cell)
    return ast.literal_eval(lab.output(cell).inner_text().strip())


def test_zoom_undo_rebin_and_export(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, SHOW, STATE, EXPORT, BIG])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)
    drag = output.locator(".js-plotly-plot .nsewdrag").first
    drag.wait_for(timeout=30_000)
    undo = output.locator("button", has_text="Undo zoom")
    # Shown: the data's extremes, nothing to undo, and the figure's first report
    # of its range was not taken for a zoom.
    low, high = str(FARES.min()), str(FARES.max())
    _wait_for(lab, lambda: _inputs(output)[:2] == [low, high])
    assert undo.is_disabled()
    lab.wait_idle()
    assert _state(lab, 2) == [FARES.min(), FARES.max(), 20, 15.0, 0]
    lab.screenshot("histogram_1_shown")

    box = drag.bounding_box()
    y = box["y"] + box["height"] / 2
    lab.page.mouse.move(box["x"] + box["width"] * 0.2, y)
    lab.page.mouse.down()
    lab.page.mouse.move(box["x"] + box["width"] * 0.4, y, steps=8)
    lab.page.mouse.move(box["x"] + box["width"] * 0.5, y, steps=8)
    lab.page.mouse.up()
    _wait_for(lab, lambda: undo.is_enabled())
    low, high, width = (float(text) for text in _inputs(output))
    assert FARES.min() < low < high < FARES.max()
    assert round(low) == low and round(high) == high  # rounded on the scale of the zoomed range
    limit_min, limit_max, bins, bin_width, requests = _state(lab, 2)
    assert (limit_min, limit_max, bin_width, requests) == (low, high, width, 1)  # the echo took no number
    lab.screenshot("histogram_2_zoomed")

    undo.click()
    _wait_for(lab, lambda: _inputs(output)[:2] == [str(FARES.min()), str(FARES.max())])
    _wait_for(lab, lambda: undo.is_disabled())
    assert _state(lab, 2)[:2] == [FARES.min(), FARES.max()]

    width_field = output.locator(".morvantis-float-text input").nth(2)
    width_field.fill("50")
    width_field.press("Enter")
    _wait_for(lab, lambda: _state(lab, 2)[2:4] == [6, 50.0])
    bars = output.locator(".js-plotly-plot .bars .point")
    _wait_for(lab, lambda: bars.count() == 6)
    lab.screenshot("histogram_3_rebinned")

    lab.run(3)
    assert ast.literal_eval(lab.output(3).locator(".jp-OutputArea-output").last.inner_text().strip()) == [
        True, True, 50.0]

    lab.run(4)
    big = lab.output(4)
    assert "1079001" in big.inner_text()
    # The picture of a million values takes as long as the load makes it.
    lab.wait_while_working(big.locator(".jp-RenderedSVG, img").first.is_visible, stall_timeout=60_000,
                           message="the picture of the large column was never shown")
    lab.wait_while_working(lambda: big.locator(".morvantis-spinner").count() == 0, stall_timeout=60_000,
                           message="the large column's spinner never went")
    lab.screenshot("histogram_4_static")
    _no_error_display(lab)
    assert console_errors == []
