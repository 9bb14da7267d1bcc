"""The relation views of two columns in a real JupyterLab: the x sliders of
the density and predictive power plots re-bin their top bars; an ID column
shows its note above the data; a datetime pair shows the time plot, also
through Explore, a glimpse row and "Bivariate plots"; the box plot, the
stacked histogram with the share plot's slider, the numeric drilldown and the
uniques table with its filter code."""

import re

from test_analysis_views_in_lab import SETUP as BASE_SETUP
from test_analysis_views_in_lab import _console_clean, _tab, _wait_for_tabs
from test_features_in_lab import _open_interface
from test_journey_in_lab import _no_error_display, _wait_for

SETUP = BASE_SETUP.replace('    "when": pd.date_range', '''\
    "city": rng.permutation(["Berlin"] * 25 + ["Paris"] * 18 + ["<b>x</b>"] * 11 + ["Oslo"] * 6),
    "code": [f"c{i:03d}" for i in range(n)],
    "later": pd.date_range("2024-03-01", periods=n, freq="12h"),
    "when": pd.date_range''')

# The preview grid the kernel built last, for the cells that report its
# columns and rows.
GRIDS = """\
import ipywidgets.widgets.widget as _widget
from morvantis.widgets.preview_grid import PreviewGrid
def last_grid():
    return [w for w in list(_widget._instances.values()) if isinstance(w, PreviewGrid)][-1]"""
GRID_REPORT = "print('grid:', list(last_grid().df.columns[:2]), len(last_grid().df))"

ROW_PX, HEADER_PX = 20, 24  # the preview grid's row and header heights

# The streaming grid's own click handler looks the clicked row up in row data
# that a streaming grid never receives, and logs a TypeError on each click
# into a row; the row is selected all the same. That error, and only that,
# is allowed after a row click.
GRID_CLICK_FAULT = "getDatasetRowFromView"
STDERR = ".jp-OutputArea-output[data-mime-type='application/vnd.jupyter.stderr']"


def _plotted(plot, script):
    return plot.evaluate(f"gd => ({script})(gd.data || [])")


def _bar_counts(plot):
    """The number of vertical and of horizontal bars the figure draws."""
    return _plotted(plot, "data => ['v', 'h'].map(o => data.filter(t => t.type === 'bar' && "
                          "(t.orientation || 'v') === o).reduce((n, t) => n + (t.x || t.y || []).length, 0))")


def _set_slider(slider, value):
    """Type a value into a slider's editable readout, as a user can."""
    readout = slider.locator(".widget-readout")
    readout.click()
    readout.press("Control+a")
    readout.type(str(value))
    readout.press("Enter")


def _readout(slider):
    return slider.locator(".widget-readout").inner_text().strip()


def _click_grid_row(grid, row):
    viewport = grid.locator(".lm-DataGrid-viewport")
    viewport.locator("canvas").first.wait_for(timeout=30_000)
    # Past the row header, into the first column.
    viewport.click(position={"x": 100, "y": HEADER_PX + ROW_PX * row + ROW_PX / 2})


def _kernel_report(lab, index):
    lab.run(index)
    return lab.output(index).inner_text().strip()


def _console_clean_but_grid_clicks(console_errors):
    _console_clean([error for error in console_errors if GRID_CLICK_FAULT not in error])


def _no_stderr(output):
    assert output.locator(STDERR).count() == 0, output.locator(STDERR).all_inner_texts()


def test_density_and_share_sliders_an_id_column_and_a_datetime_pair(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, GRIDS, 'mvx.plot(df, "price", "weight")', 'mvx.plot(df, "code", "price")',
                        GRID_REPORT, 'mvx.plot(df, "when", "later")'])
    lab.run(0)
    lab.run(1)
    lab.run(2)
    numeric = lab.output(2)
    _wait_for_tabs(lab, numeric, ["Density plot", "Predictive Power Plot", "Scatter"])
    density = numeric.locator(".js-plotly-plot").first
    density.locator(".heatmaplayer").wait_for(timeout=30_000)
    _wait_for(lab, lambda: _bar_counts(density) == [10, 10], timeout=30_000)
    # The x slider (below the plot) re-bins the top bars, the right ones stay.
    x_slider = numeric.locator(".widget-hslider").first
    _set_slider(x_slider, 4)
    _wait_for(lab, lambda: _bar_counts(density) == [4, 10], timeout=30_000)
    assert _readout(x_slider) == "4"

    _tab(numeric, "Predictive Power Plot").click()
    shares = numeric.locator(".js-plotly-plot").nth(1)
    shares.locator(".heatmaplayer").wait_for(timeout=30_000)
    _wait_for(lab, lambda: _bar_counts(shares) == [10, 10], timeout=30_000)
    _set_slider(numeric.locator(".widget-hslider").nth(1), 25)
    _wait_for(lab, lambda: _bar_counts(shares) == [25, 10], timeout=30_000)
    assert _bar_counts(density) == [4, 10]  # each view has its own sliders
    # Empty tiles reach the page without a failed message to report.
    _no_stderr(numeric)
    lab.screenshot("relation_views_1_density_sliders")

    lab.run(3)
    ids = lab.output(3)
    note = ids.get_by_text("The column 'code' is an ID column")
    note.wait_for(timeout=60_000)
    grid = ids.locator(".morvantis-preview-grid")
    grid.locator("canvas").first.wait_for(timeout=30_000)
    assert note.bounding_box()["y"] < grid.bounding_box()["y"]
    assert _kernel_report(lab, 4) == "grid: ['code', 'price'] 60"

    lab.run(5)
    times = lab.output(5)
    times.locator(".morvantis-function-hint", has_text="mvx.plot(df, 'when', 'later')").wait_for(timeout=30_000)
    time_plot = times.locator(".js-plotly-plot").first
    _wait_for(lab, lambda: time_plot.locator(".scatterlayer .point").count() == 60, timeout=30_000)
    assert _plotted(time_plot, "data => data.map(t => [t.type, t.name])") == [["scatter", "later"]]
    lab.screenshot("relation_views_2_id_and_time_plot")
    _no_error_display(lab)
    _console_clean(console_errors)


def test_bivariate_plots_of_a_glimpse_row(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df"])
    lab.run(0)
    lab.run(1)
    output, _grid = _open_interface(lab, 1)
    output.locator(".morvantis-wrangler-toolbar button", has_text="Explore").click()
    rows = output.locator(".morvantis-glimpse-row")
    _wait_for(lab, lambda: rows.count() == 10, timeout=30_000)  # one per column
    output.locator(".morvantis-glimpse-row button", has_text=re.compile(r"^when$")).click()
    _wait_for_tabs(lab, output, ["Overview", "Categoric overview", "Bivariate plots"])
    _tab(output, "Bivariate plots").click()
    output.locator(".morvantis-function-hint", has_text="mvx.bivariate_plot(df, 'when')").wait_for(timeout=30_000)
    output.locator(".morvantis-function-hint", has_text="mvx.plot(df, 'when', 'price')").wait_for(timeout=30_000)
    _wait_for_tabs(lab, output, ["Over time", "when", "price"])
    second = output.locator("select").filter(has=lab.page.locator("option", has_text="later")).last
    assert second.input_value() == "price"
    second.select_option(label="later")
    output.locator(".morvantis-function-hint", has_text="mvx.plot(df, 'when', 'later')").wait_for(timeout=30_000)
    # The time plot of the new pair: the later datetime against the first.
    later = output.locator(".js-plotly-plot").filter(has=lab.page.locator(".scatterlayer .point"))

    def later_drawn():
        return any(_plotted(later.nth(i), "data => data.map(t => t.name).join()") == "later"
                   for i in range(later.count()))

    _wait_for(lab, later_drawn, timeout=30_000)
    assert output.locator(".morvantis-function-hint", has_text="mvx.plot(df, 'when', 'price')").count() == 0
    lab.screenshot("relation_views_3_bivariate_plots")
    _no_error_display(lab)
    _console_clean(console_errors)


def test_box_plot_stacked_histogram_and_share_slider(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, 'mvx.plot(df, "city", "price")', 'mvx.plot(df, "price", "flag")'])
    lab.run(0)

    lab.run(1)
    boxes = lab.output(1)
    _wait_for_tabs(lab, boxes, ["Boxplot"])
    box_plot = boxes.locator(".js-plotly-plot").first
    _wait_for(lab, lambda: box_plot.locator(".boxlayer .trace").count() == 5, timeout=30_000)
    # A box per city in count order, the count bar above them, the total box;
    # the city "<b>x</b>" is a name, not markup.
    names = _plotted(box_plot, "data => data.map(t => t.type + ':' + (t.name || ''))")
    assert names == ["box:Berlin", "box:Paris", "box:&lt;b&gt;x&lt;/b&gt;", "box:Oslo", "bar:", "box:price (total)"]
    # Each count bar holds its box's rows, the largest first, above the boxes.
    counts = _plotted(box_plot, "data => data[4].y")
    assert counts == _plotted(box_plot, "data => data.slice(0, 4).map(t => t.y.length)") == sorted(counts, reverse=True)
    bar_bottom = max(b["y"] + b["height"] for b in map(lambda h: h.bounding_box(), box_plot.locator(".bars .point").all()))
    assert bar_bottom < min(h.bounding_box()["y"] for h in box_plot.locator(".boxlayer .trace").all())
    ticks = box_plot.locator(".xtick text").evaluate_all("texts => texts.map(t => t.textContent)")
    assert ticks == ["Berlin", "Paris", "<b>x</b>", "Oslo"]
    assert box_plot.locator(".legendtext", has_text="<b>x</b>").count() == 1
    assert box_plot.locator(".xtick text b, .legendtext b, .xtick text tspan[style*='bold']").count() == 0
    lab.screenshot("relation_views_4_box_plot")

    lab.run(2)
    shares = lab.output(2)
    _wait_for_tabs(lab, shares, ["Stacked Histogram", "Predictive Power Plot"])
    stacked = shares.locator(".js-plotly-plot").first
    stacked.locator(".bars .point").first.wait_for(timeout=30_000)
    assert _plotted(stacked, "data => data.map(t => t.type + ':' + t.name)") == \
        ["histogram:flag no", "histogram:flag yes"]
    _tab(shares, "Predictive Power Plot").click()
    slider = shares.locator(".widget-hslider").first
    slider.wait_for(timeout=30_000)
    assert _readout(slider) == "10"
    share_plot = shares.locator(".js-plotly-plot").nth(1)
    share_plot.locator(".bars .point").first.wait_for(timeout=30_000)
    size = _plotted(share_plot, "data => data[0].xbins.size")
    _set_slider(slider, 5)
    # Half as many bins, twice as wide, for the share traces and the counts.
    _wait_for(lab, lambda: _plotted(share_plot, "data => data.slice(0, 3).map(t => t.xbins.size)") ==
              [size * 2] * 3, timeout=30_000)
    lab.screenshot("relation_views_5_stacked_and_share")
    _no_error_display(lab)
    _console_clean(console_errors)


def test_numeric_drilldown_selects_a_bin_and_rebins(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, GRIDS, 'mvx.plot(df, "price", "name")', GRID_REPORT])
    lab.run(0)
    lab.run(1)
    lab.run(2)
    drill = lab.output(2)
    _wait_for_tabs(lab, drill, ["Drilldown"])
    bins = drill.locator(".widget-hslider").first
    bins.wait_for(timeout=30_000)
    assert _readout(bins) == "10"
    notice = drill.get_by_text("Click on a row in the interactive table")
    notice.wait_for(timeout=30_000)
    table = drill.locator(".morvantis-preview-grid").first
    table.locator("canvas").first.wait_for(timeout=30_000)
    assert _kernel_report(lab, 3) == "grid: ['binned price', 'Unique values of name'] 10"

    _click_grid_row(table, 2)
    drill.get_by_text("Selected subset:").wait_for(timeout=30_000)
    assert notice.count() == 0
    _wait_for_tabs(lab, drill, ["Subset name", "Raw data view"])
    _tab(drill, "Raw data view").click()
    raw = drill.locator(".morvantis-preview-grid").nth(1)
    raw.locator("canvas").first.wait_for(timeout=30_000)
    report = _kernel_report(lab, 3)
    assert report.startswith("grid: ['binned price', 'name'] ") and int(report.split()[-1]) > 0
    lab.settle()  # the subset's rows reach the grid
    lab.screenshot("relation_views_6_drilldown_subset")

    _set_slider(bins, 5)
    notice.wait_for(timeout=30_000)  # a new table, no subset selected
    _wait_for(lab, lambda: drill.get_by_text("Selected subset:").count() == 0, timeout=30_000)
    assert _readout(bins) == "5"
    lab.settle()
    assert _kernel_report(lab, 3) == "grid: ['binned price', 'Unique values of name'] 5"
    lab.screenshot("relation_views_7_drilldown_five_bins")
    _no_error_display(lab)
    _console_clean_but_grid_clicks(console_errors)


def test_uniques_table_filter_code_of_a_markup_city(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, GRIDS, 'mvx.plot(df, "city", "name")', GRID_REPORT, "CODE"])
    lab.run(0)
    lab.run(1)
    lab.run(2)
    uniques = lab.output(2)
    _wait_for_tabs(lab, uniques, ["Drilldown"])
    uniques.get_by_text("Click on a row in the interactive table").wait_for(timeout=30_000)
    table = uniques.locator(".morvantis-preview-grid").first
    assert _kernel_report(lab, 3) == "grid: ['city', 'Unique values of name'] 4"
    _click_grid_row(table, 0)  # "<b>x</b>" sorts first
    header = uniques.locator(".widget-html", has_text="Selected subset:")
    header.wait_for(timeout=30_000)
    code = "df[df['city'].isin(['<b>x</b>'])]"
    assert header.inner_text().splitlines()[-1].strip() == code  # the markup shown as text
    assert header.locator("b").count() == 0
    _tab(uniques, "Raw data view").click()
    uniques.locator(".morvantis-preview-grid").nth(1).locator("canvas").first.wait_for(timeout=30_000)
    assert _kernel_report(lab, 3) == "grid: ['city', 'name'] 11"

    # The code, run in a cell, selects the rows the raw data view shows.
    cell = lab.cell(4)
    cell.locator(".cm-content").click()
    lab.page.keyboard.press("Control+a")
    lab.page.keyboard.insert_text(f"shown = {code}\n"
                                  "print('same rows:', list(shown.index) == list(last_grid().df.index), len(shown))")
    assert _kernel_report(lab, 4) == "same rows: True 11"
    lab.screenshot("relation_views_8_uniques_filter_code")
    _no_error_display(lab)
    _console_clean_but_grid_clicks(console_errors)
