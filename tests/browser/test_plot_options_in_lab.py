"""The plot creator's options in a real JupyterLab: keyword options of the
catalogue on a sampled frame and their hand-over to a line plot; the figure
options (a shape, an axis title, a colour theme, a JSON export) and the
candlestick figure type."""

import re

import pytest
from plot_creator_page import PlotCreatorTab
from test_journey_in_lab import _no_error_display, _wait_for

expect = pytest.importorskip("playwright.sync_api").expect

ROWS = 16_000
ROW_LIMIT = 15_000  # the default of "plotly.row_limit"
SAMPLING = f".sample(n={ROW_LIMIT}, replace=False, random_state=42).sort_index()"

MIXED_FRAME = f"""\
import numpy as np
import pandas as pd
import morvantis as mvx
rng = np.random.default_rng(7)
df = pd.DataFrame({{
    "height": rng.normal(170, 10, {ROWS}).round(1),
    "weight": rng.normal(70, 8, {ROWS}).round(1),
    "region": rng.choice(["north", "south", "east"], {ROWS}),
    "day": pd.date_range("2024-01-01", periods={ROWS}, freq="h"),
}})"""

NUMERIC_FRAME = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({
    "Date": pd.date_range("2024-01-01", periods=30),
    "Open": [10.0 + i for i in range(30)],
    "High": [12.0 + i for i in range(30)],
    "Low": [9.0 + i for i in range(30)],
    "Close": [11.0 + i for i in range(30)],
})"""


def _open_creator(lab_notebook, setup):
    lab = lab_notebook([setup, "df"])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)
    creator = PlotCreatorTab(lab, output)
    creator.open(lab, output)
    return lab, creator


def test_keyword_options_on_a_sampled_frame(lab_notebook, console_errors):
    lab, creator = _open_creator(lab_notebook, MIXED_FRAME)
    creator.choose("xAxis", "height")
    creator.choose("yAxis", "weight")
    creator.add("Color", "Add colors to plot based on column values")
    creator.choose("Color", "region")
    creator.add("Trendline", "Show a trendline (linear or non-linear)")
    creator.choose("Trendline", "OLS: ordinary least squares")
    creator.add("Figure: height", "Set plot height in pixel (size)")
    creator.type("Figure: height", "400")
    creator.add("Color: scale type", "Discrete or continuous color scale")
    creator.choose("Color: scale type", "discrete")

    # Three groups of markers, each with its fitted line; 400 pixels high.
    def scatter_drawn():
        traces = creator.traces() if creator.figure().count() else []
        modes = sorted(mode for _, mode, _ in traces)
        return (modes == ["lines"] * 3 + ["markers"] * 3
                and sum(n for _, mode, n in traces if mode == "markers") == ROW_LIMIT
                and creator.layout("height") == 400)

    _wait_for(lab, scatter_drawn, timeout=60_000)
    creator.button("Show code").click()
    creator.button("Hide code").wait_for(timeout=15_000)
    scatter_call = "fig = px.scatter(plotted_df, x='height', y='weight', color='region', trendline='ols', height=400)"
    _wait_for(lab, lambda: scatter_call in creator.code(), timeout=30_000)
    assert f"plotted_df = df{SAMPLING}.astype({{'region': 'string'}})" in creator.code()
    lab.screenshot("plot_options_1_scatter")

    # Line plot: y turns into a multi-select holding its column, x gains
    # "Sort column", and the sample is sorted after it is drawn.
    creator.figure_type.select_option(label="Line\xa0plot")
    lab.settle()
    y_axis = creator.row("yAxis")
    expect(y_axis.locator(".morvantis-multiselect")).to_have_count(1)
    expect(y_axis.locator(".jupyter-widget-tag", has_text="weight")).to_have_count(1)
    sort = creator.row("xAxis").locator("input[type=checkbox]")
    expect(sort).to_be_checked()
    expect(creator.row("xAxis")).to_contain_text("Sort column")
    adjusted = f"plotted_df = df{SAMPLING}.sort_values(by=['height'], ascending=[True]).astype({{'region': 'string'}})"
    _wait_for(lab, lambda: adjusted in creator.code(), timeout=30_000)
    assert "fig = px.line(plotted_df, x='height', y='weight', color='region', height=400)" in creator.code()

    def line_drawn():
        traces = creator.traces()
        return [mode for _, mode, _ in traces] == ["lines"] * 3 and sum(n for _, _, n in traces) == ROW_LIMIT

    _wait_for(lab, line_drawn, timeout=60_000)
    xs = creator.figure().evaluate("plot => Array.from(plot._fullData[0].x)")
    assert xs == sorted(xs)
    lab.screenshot("plot_options_2_line")

    _no_error_display(lab)
    assert console_errors == []


def test_add_property_takes_a_half_typed_name(lab_notebook, console_errors):
    lab, creator = _open_creator(lab_notebook, NUMERIC_FRAME)
    search = creator.row("Add property").locator("input")
    # Enter takes the first property that begins with the typed text.
    search.fill("color")
    search.press("Enter")
    creator.row("Color").wait_for(timeout=15_000)
    expect(search).to_have_value("")
    lab.settle()
    # Text that names no property stays, marked, and adds nothing.
    rows = creator.root.locator(".widget-hbox").count()
    search.fill("no such property")
    search.press("Enter")
    expect(search).to_have_class(re.compile(r"\bmorvantis-taginput-unmatched\b"))
    lab.settle()
    expect(search).to_have_value("no such property")
    assert creator.root.locator(".widget-hbox").count() == rows
    _no_error_display(lab)
    assert console_errors == []


def test_figure_options_and_candlesticks(lab_notebook, jupyter_lab, console_errors):
    notebook_dir = jupyter_lab[2]
    (notebook_dir / "out.json").unlink(missing_ok=True)
    lab, creator = _open_creator(lab_notebook, NUMERIC_FRAME)
    creator.choose("xAxis", "Open")
    creator.choose("yAxis", "Close")
    creator.figure().wait_for(timeout=30_000)

    creator.add("Shape: draw rectangle", "Add rectangle as geometric overlay on top of the figure")
    creator.add("xAxis: title", "Set title of axis (title_text)")
    creator.type("xAxis: title", "Opening price")
    creator.add("Color: *discrete* theme", "Choose or create theme (palette, sequence)")
    theme = creator.row("Color: *discrete* theme")
    theme.locator("select").first.select_option(label="Custom\xa0hex\xa0or\xa0css\xa0color\xa0sequence")
    lab.settle()
    colours = theme.locator("input[type=text], input:not([type])")
    colours.first.wait_for(timeout=15_000)
    colours.first.fill("red")
    colours.first.press("Enter")
    lab.settle()
    theme.locator(".morvantis-list-input button", has_text=re.compile(r"^\s*add\s*$")).click()
    _wait_for(lab, lambda: colours.count() == 2)
    colours.nth(1).fill("#228b22")
    colours.nth(1).press("Enter")
    lab.settle()
    theme.get_by_text("Reverse scale").click()
    lab.settle()
    creator.add("Figure: export as JSON file", "Save .json file")
    creator.type("Figure: export as JSON file", "out.json")

    # The rectangle and the title are on the figure.
    _wait_for(lab, lambda: creator.layout("shapes.length") == 1
              and creator.layout("xaxis.title.text") == "Opening price", timeout=30_000)
    creator.button("Show code").click()
    creator.button("Hide code").wait_for(timeout=15_000)
    statements = [
        "fig.add_shape(type='rect', x0=0, x1=1, y0=0, y1=1, fillcolor='green',",
        "fig.update_xaxes(title_text='Opening price')",
        "color_discrete_sequence=['red', '#228b22'][::-1]",
        "import plotly.io as pio",
        "pio.write_json(fig, 'out.json')",
    ]
    _wait_for(lab, lambda: all(s in creator.code() for s in statements), timeout=30_000)
    _wait_for(lab, lambda: (notebook_dir / "out.json").exists(), timeout=30_000)
    lab.screenshot("plot_options_3_figure_options")

    # The candlestick type draws its candles from the named columns at once.
    creator.figure_type.select_option(label="Candlestick")
    lab.settle()
    _wait_for(lab, lambda: creator.figure().count() == 1
              and [t for t, _, _ in creator.traces()] == ["candlestick"]
              and creator.traces()[0][2] == 30, timeout=30_000)
    assert "go.Candlestick(" in creator.code()
    lab.screenshot("plot_options_4_candlestick")

    _no_error_display(lab)
    assert console_errors == []
