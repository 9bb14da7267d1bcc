"""The plot creator in a real JupyterLab: open it from the main tab's toolbar,
build a scatter plot of a large DataFrame, see the figure and its code, copy
the code, remove the sampling, switch to a line plot, and follow a change of
the DataFrame made in the main tab."""

import re

import pytest
from plot_creator_page import PlotCreatorTab, choice_text
from test_features_in_lab import _open_transformation
from test_journey_in_lab import _choose_column, _no_error_display, _wait_for

expect = pytest.importorskip("playwright.sync_api").expect

QUOTED = 'it\'s "q"'
ROWS = 20_000
ROW_LIMIT = 15_000  # the default of "plotly.row_limit"

SETUP = f"""\
import numpy as np
import pandas as pd
import morvantis as mvx
rng = np.random.default_rng(7)
df = pd.DataFrame({{
    "height": rng.normal(170, 10, {ROWS}).round(1),
    "weight": rng.normal(70, 8, {ROWS}).round(1),
    {QUOTED!r}: rng.choice(["north", "south", "east"], {ROWS}),
    "visits": [str(i % 50) for i in range({ROWS})],
}})"""
DISPLAY = "df"

SAMPLING = f".sample(n={ROW_LIMIT}, replace=False, random_state=42).sort_index()"


def expected_code(function, adjustments, *kwargs):
    """The generated code: the plotted frame is bound once when the DataFrame
    is adjusted (sampled, sorted), and the plotting call takes it."""
    plotted = ["plotted_df = df" + adjustments] if adjustments else []
    frame = "plotted_df" if adjustments else "df"
    return "\n".join([
        "import plotly.express as px",
        "import plotly.graph_objects as go",
        "",
        *plotted,
        f"fig = px.{function}({frame}, {', '.join(kwargs)})",
        "fig",
    ])


KWARGS = ("x='height'", "y='weight'", """color='it\\'s "q"'""")
SCATTER_CODE = expected_code("scatter", SAMPLING, *KWARGS)
SCATTER_CODE_UNSAMPLED = expected_code("scatter", "", *KWARGS)
# A line plot sorts the frame by its x column ("Sort column" is ticked).
LINE_CODE = expected_code("line", ".sort_values(by=['height'], ascending=[True])", *KWARGS)


@pytest.fixture
def clipboard(browser_context, jupyter_lab):
    """The page may write and read the clipboard, for this test only."""
    browser_context.grant_permissions(["clipboard-read", "clipboard-write"], origin=jupyter_lab[0])
    yield
    browser_context.clear_permissions()


def test_a_plot_from_the_main_tab(lab_notebook, page, clipboard, console_errors):
    lab = lab_notebook([SETUP, DISPLAY])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)
    output.locator(".morvantis-show-ui-button").click()
    output.locator(".morvantis-data-grid").wait_for(timeout=30_000)

    # "Create plot" adds a closable tab.
    output.locator(".morvantis-wrangler-toolbar button", has_text="Create plot").click()
    tabs = output.locator(".morvantis-tab")
    _wait_for(lab, lambda: tabs.count() == 2, timeout=30_000)
    plot_tab = tabs.filter(has_text="Plot creator")
    expect(plot_tab).to_have_count(1)
    expect(plot_tab.locator(".morvantis-close-button")).to_have_count(1)
    creator = PlotCreatorTab(lab, output)
    creator.figure_type.wait_for(timeout=30_000)
    lab.settle()
    assert choice_text(creator.figure_type.evaluate("s => s.selectedOptions[0].textContent")) == "Scatter plot"
    assert "Please choose: xAxis, yAxis" in creator.root.inner_text()

    creator.choose("xAxis", "height")
    creator.choose("yAxis", "weight")
    creator.figure().wait_for(timeout=30_000)
    creator.wait_for_traces("markers", 1, ROW_LIMIT)
    # A widget view of the figure, in the result area; not a static render.
    assert creator.figure().evaluate(
        "plot => plot.classList.contains('lm-Widget') && plot.parentElement.classList.contains('widget-vbox')"
    )
    lab.screenshot("plot_creator_1_scatter")

    # "Add property": Color, by the column with quotes in its name.
    search = creator.row("Add property").locator("input")
    search.fill("Color - Add colors to plot based on column values")
    search.press("Enter")
    creator.row("Color").wait_for(timeout=15_000)
    creator.choose("Color", QUOTED)
    # One trace a colour, together the sample.
    creator.wait_for_traces("markers", 3, ROW_LIMIT)

    # "Show code": the call, the escaped literals and the sampling chain.
    creator.button("Show code").click()
    creator.button("Hide code").wait_for(timeout=15_000)
    _wait_for(lab, lambda: creator.code() == SCATTER_CODE)
    lab.screenshot("plot_creator_2_code")

    # "Copy code" puts exactly that code on the clipboard.
    page.evaluate("navigator.clipboard.writeText('')")
    creator.button("Copy code").click()
    _wait_for(lab, lambda: page.evaluate("navigator.clipboard.readText()") == SCATTER_CODE)

    # "Remove sampling": the whole frame, the code without the chain.
    creator.button("Remove sampling").click()
    _wait_for(lab, lambda: creator.code() == SCATTER_CODE_UNSAMPLED, timeout=30_000)
    expect(creator.button("Remove sampling")).to_have_count(0)
    creator.wait_for_traces("markers", 3, ROWS)

    # Line plot: the yAxis turns into a multi-select that keeps the column.
    creator.figure_type.select_option(label="Line\xa0plot")
    lab.settle()
    y_axis = creator.row("yAxis")
    expect(y_axis.locator(".morvantis-multiselect")).to_have_count(1)
    expect(y_axis.locator("select")).to_have_count(0)
    expect(y_axis.locator(".jupyter-widget-tag", has_text="weight")).to_have_count(1)
    _wait_for(lab, lambda: creator.code() == LINE_CODE, timeout=30_000)
    creator.wait_for_traces("lines", 3, ROWS)
    lab.screenshot("plot_creator_3_line")

    # A change of a datatype in the main tab makes the interface outdated.
    output.locator(".morvantis-tab-title", has_text=re.compile(r"^\s*df\s*$")).click()
    side = _open_transformation(lab, output, "data type", "Change data type")
    _choose_column(lab, side, "visits")
    side.locator("select", has=page.locator("option", has_text="Integer (16-bit)")).select_option(label="Integer")
    lab.settle()
    side.locator("button", has_text="Execute").click()
    _wait_for(lab, lambda: lab.source(1).startswith("df\n# Step: Change data type of visits"), timeout=30_000)
    plot_tab.locator(".morvantis-tab-title").click()
    note = creator.root.get_by_text("The DataFrame did change which influences the figure and configurations.")
    note.wait_for(timeout=15_000)
    refresh = creator.button("Refresh UI")
    expect(refresh).to_have_count(1)
    expect(creator.refresh_badges()).to_have_count(3)  # xAxis, yAxis, Color
    lab.screenshot("plot_creator_4_outdated")
    refresh.click()
    expect(note).to_have_count(0, timeout=15_000)
    expect(refresh).to_have_count(0)
    expect(creator.refresh_badges()).to_have_count(0)
    # The choices stay; the figure is drawn again.
    _wait_for(lab, lambda: creator.code() == LINE_CODE, timeout=30_000)
    creator.wait_for_traces("lines", 3, ROWS)
    lab.screenshot("plot_creator_5_refreshed")

    # The tab closes; the main tab goes on working without it.
    plot_tab.locator(".morvantis-close-button").click()
    _wait_for(lab, lambda: tabs.count() == 1)
    undo = output.locator(".morvantis-wrangler-toolbar button", has_text="Undo")
    expect(undo).to_be_visible()
    undo.click()
    _wait_for(lab, lambda: lab.source(1) == "df", timeout=30_000)
    lab.settle()

    _no_error_display(lab)
    assert console_errors == []


# The kernel's log lines that reach the page: JupyterLab shows them in its log
# console (the text of every stream message, whatever its cell).
_RECORD_KERNEL_LOG = """() => {
  const kernel = window.jupyterapp.shell.currentWidget.sessionContext.session.kernel;
  window.mvxKernelLog = [];
  kernel.iopubMessage.connect((_, msg) => {
    if (msg.header.msg_type === 'stream') {
      window.mvxKernelLog.push(msg.content.text);
    }
  });
}"""


def _assert_no_figure_left_and_no_comm_warning(lab, count_cell):
    """The cell ``count_cell`` prints how many figures are open: none, and
    the kernel's log reached the page without a "No such comm"."""
    lab.run(count_cell)
    assert lab.output(count_cell).inner_text().strip() == "0"
    log = lab.page.evaluate("window.mvxKernelLog")
    assert [line for line in log if "No such comm" in line] == []
    _no_error_display(lab)

COLOURED = """\
import numpy as np
import pandas as pd
import morvantis as mvx
rng = np.random.default_rng(7)
df = pd.DataFrame({
    "height": rng.normal(170, 10, 300).round(1),
    "weight": rng.normal(70, 8, 300).round(1),
    "region": rng.choice(["north", "south", "east"], 300),
    "kind": rng.choice(["a", "b"], 300),
    "size": rng.choice(["s", "m", "l", "xl"], 300),
})"""

OPEN_FIGURES = """\
import plotly.graph_objects as go
from ipywidgets.widgets.widget import _instances
print(sum(isinstance(w, go.FigureWidget) for w in list(_instances.values())))"""


def test_figure_updates_and_the_close_leave_nothing_in_the_log(lab_notebook, console_errors):
    lab = lab_notebook([COLOURED, DISPLAY, OPEN_FIGURES])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)
    creator = PlotCreatorTab(lab, output)
    creator.open(lab, output)
    lab.page.evaluate(_RECORD_KERNEL_LOG)

    creator.choose("xAxis", "height")
    creator.choose("yAxis", "weight")
    creator.wait_for_traces("markers", 1, 300)
    creator.add("Color", "Add colors to plot based on column values")
    for column, traces in [("region", 3), ("kind", 2), ("size", 4), ("region", 3), ("kind", 2), ("size", 4)]:
        creator.choose("Color", column)
        creator.wait_for_traces("markers", traces, 300)
    creator.choose("xAxis", "weight")
    creator.wait_for_traces("markers", 4, 300)
    creator.figure_type.select_option(label="Line\xa0plot")
    lab.settle()
    creator.wait_for_traces("lines", 4, 300)
    # Every figure the page let go of is closed: only the one shown is open.
    lab.run(2)
    assert lab.output(2).inner_text().strip() == "1"

    tabs = output.locator(".morvantis-tab")
    tabs.filter(has_text="Plot creator").locator(".morvantis-close-button").click()
    _wait_for(lab, lambda: tabs.count() == 1)
    lab.settle()
    _assert_no_figure_left_and_no_comm_warning(lab, 2)
    assert console_errors == []
