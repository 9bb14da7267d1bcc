"""The column summary, the score views and the comparison of two columns in a
real JupyterLab: a glimpse row opens the summary of a float column with its
tabs, bars, histogram and missing values; the overview's heatmaps and the
correlation heatmap open the comparison of a clicked cell; the predictors
list opens a pair's tab; `mvx.plot` of two numeric columns and of a text
column against a flag shows the sentence and the tab sets of the pair."""

import re

import pytest

from test_features_in_lab import _open_interface
from test_journey_in_lab import _no_error_display, _wait_for
from test_plot_creator_in_lab import _RECORD_KERNEL_LOG, _assert_no_figure_left_and_no_comm_warning

SETUP = """\
import numpy as np
import pandas as pd
import morvantis as mvx
rng = np.random.default_rng(0)
n = 60
df = pd.DataFrame({
    "price": np.where(np.arange(n) % 7 == 0, np.nan, rng.normal(10, 3, n).round(2)),
    "weight": rng.normal(5, 1, n).round(2),
    "name": [f"n{i % 50}" for i in range(n)],
    "flag": ["yes" if i % 3 else "no" for i in range(n)],
    "word": [f"w{i % 11}" for i in range(n)],
    "<b>x</b>": rng.integers(0, 4, n),
    "when": pd.date_range("2024-01-01", periods=n, freq="D"),
})
df2 = pd.DataFrame({0: rng.normal(size=30), 1: rng.normal(size=30), 2: rng.normal(size=30)})"""

# The grid extension's one known console warning, allowed by its exact text.
KNOWN_WARNING = "Unsatisfied version 0.6.1 from bqplot of shared singleton module bqplot (required ~0.5)"


def _console_clean(console_errors):
    assert [error for error in console_errors if KNOWN_WARNING not in error] == []


def _labels(root):
    return [label.strip() for label in root.locator(".lm-TabBar-tabLabel").all_inner_texts()]


def _contains_run(labels, run):
    return any(labels[i:i + len(run)] == run for i in range(len(labels)))


def _wait_for_tabs(lab, root, titles, timeout=30_000):
    _wait_for(lab, lambda: _contains_run(_labels(root), titles), timeout=timeout)


def _tab(root, title):
    return root.locator(".lm-TabBar-tab", has=root.page.locator(".lm-TabBar-tabLabel", has_text=re.compile(rf"^{re.escape(title)}$")))


def _click_heatmap_cell(lab, plot, column, row, columns, rows):
    """Click the middle of the heatmap cell (column, row), counted from the
    plot area's left and top edges."""
    area = plot.locator(".nsewdrag").first
    area.wait_for(timeout=30_000)
    box = area.bounding_box()
    area.click(position={"x": (column + 0.5) * box["width"] / columns, "y": (row + 0.5) * box["height"] / rows})


def test_column_summary_of_a_float_column_and_of_text_columns(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df", "mvx.column_summary(df, 'word')", "mvx.column_summary(df, '<b>x</b>')"])
    lab.run(0)
    lab.run(1)
    output, _grid = _open_interface(lab, 1)
    output.locator(".morvantis-wrangler-toolbar button", has_text="Explore").click()
    rows = output.locator(".morvantis-glimpse-row")
    _wait_for(lab, lambda: rows.count() == 7, timeout=30_000)
    rows.nth(0).locator("button").click()

    hint = output.locator(".morvantis-function-hint", has_text="mvx.plot(df, 'price')")
    hint.wait_for(timeout=30_000)
    _wait_for_tabs(lab, output, ["Overview", "Categoric overview", "Missing values", "Over time",
                                 "Bivariate plots", "Predictors"])
    # The one-row table with its bars: "Valid" and "Uniques" draw a bar.
    table = output.locator(".morvantis-styled-df table", has_text="Uniques").first
    table.wait_for(timeout=30_000)
    barred = table.locator("td").evaluate_all(
        "cells => cells.filter(c => getComputedStyle(c).backgroundImage.includes('linear-gradient')).length")
    assert barred >= 2
    # The histogram draws its bars left of the two statistics tables.
    bars = output.locator(".js-plotly-plot .bars .point")
    _wait_for(lab, lambda: bars.count() > 0, timeout=30_000)
    stats = output.locator(".jp-OutputArea-output table", has_text="Median").first
    stats.wait_for(timeout=30_000)
    assert output.locator(".js-plotly-plot").first.bounding_box()["x"] < stats.bounding_box()["x"]
    lab.screenshot("analysis_views_1_float_summary")

    output.locator("button", has_text="show missing values").click()
    output.get_by_text("9 missing values - 15.00% of all rows are missing").wait_for(timeout=30_000)
    output.locator(".morvantis-preview-grid canvas").first.wait_for(timeout=30_000)

    lab.run(2)
    words = lab.output(2)
    words.get_by_text("Top 10 values of column").first.wait_for(timeout=30_000)
    words.locator("button", has_text="show all value counts").click()
    words.locator(".morvantis-preview-grid canvas").first.wait_for(timeout=30_000)

    lab.run(3)
    markup = lab.output(3)
    markup.locator("h4", has_text='"<b>x</b>"').wait_for(timeout=30_000)  # the name as text
    assert markup.locator("h4 b").count() == 0
    lab.screenshot("analysis_views_2_text_summaries")
    _no_error_display(lab)
    _console_clean(console_errors)


def test_heatmaps_open_the_comparison_and_predictors_open_a_pair(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df", "mvx.predictors(df, target='weight')"])
    lab.run(0)
    lab.run(1)
    output, _grid = _open_interface(lab, 1)
    output.locator(".morvantis-wrangler-toolbar button", has_text="Explore").click()
    _wait_for_tabs(lab, output, ["Glimpse", "Predictor patterns", "Correlation Matrix"])

    _tab(output, "Predictor patterns").click()
    patterns = output.locator(".morvantis-embeddable", has_text="Each cell shows the").last
    plot = patterns.locator(".js-plotly-plot").first
    # The predictive power scores are computed in the kernel's background
    # threads, for as long as the load makes it: the wait goes on while the
    # notebook works.
    lab.wait_while_working(plot.is_visible, stall_timeout=60_000,
                           message="the predictor patterns were never drawn")
    # The heatmap has one row and one column per column of the frame, the
    # column "<b>x</b>" among them.
    _wait_for(lab, lambda: plot.locator(".xtick").count() == 7 and plot.locator(".ytick").count() == 7)
    _click_heatmap_cell(lab, plot, 1, 0, 7, 7)
    compared = patterns.locator(".morvantis-function-hint", has_text=re.compile(r"mvx\.plot\(df, '.+', '.+'\)"))
    compared.wait_for(timeout=30_000)
    _wait_for_tabs(lab, patterns, ["A predicts B", "B predicts A"])
    lab.screenshot("analysis_views_3_patterns")

    _tab(output, "Correlation Matrix").click()
    correlations = output.locator(".morvantis-embeddable", has_text="Pearson correlation").last
    correlations.locator(".js-plotly-plot").first.wait_for(timeout=30_000)

    lab.run(2)
    ranked = lab.output(2)
    predicted = ranked.get_by_text("'weight' is predicted with 1 feature")
    lab.wait_while_working(predicted.is_visible, stall_timeout=60_000,
                           message="the predictors of 'weight' were never shown")
    details = ranked.locator("button", has_text="show details")
    lab.wait_while_working(lambda: details.count() > 0, stall_timeout=60_000,
                           message="the predictors' details were never offered")
    details.first.click()
    ranked.locator(".morvantis-tab-title", has_text="and weight").first.wait_for(timeout=30_000)
    lab.screenshot("analysis_views_4_correlations_and_predictors")
    _no_error_display(lab)
    _console_clean(console_errors)


def test_plot_of_two_numeric_columns_and_of_a_text_column_against_a_flag(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, 'mvx.plot(df, "price", "weight")', 'mvx.plot(df, "name", "flag")'])
    lab.run(0)
    lab.run(1)
    numeric = lab.output(1)
    lab.wait_while_working(numeric.get_by_text("price predicts weight with").is_visible, stall_timeout=60_000,
                           message="the predictive power of price for weight was never shown")
    _wait_for_tabs(lab, numeric, ["Density plot", "Predictive Power Plot", "Scatter"])
    numeric.locator(".js-plotly-plot .heatmaplayer").first.wait_for(timeout=30_000)
    _tab(numeric, "Scatter").click()
    points = numeric.locator(".js-plotly-plot .scatterlayer .point")
    _wait_for(lab, lambda: points.count() > 0, timeout=30_000)
    lab.screenshot("analysis_views_5_numeric_pair")

    lab.run(2)
    text = lab.output(2)
    lab.wait_while_working(text.get_by_text("name predicts flag with").is_visible, stall_timeout=60_000,
                           message="the predictive power of name for flag was never shown")
    _wait_for_tabs(lab, text, ["Stacked Bar Chart", "Top 10 PP Plot"])
    text.get_by_text("The column 'name' has many unique values.").wait_for(timeout=30_000)
    text.locator(".js-plotly-plot .bars .point").first.wait_for(timeout=30_000)
    _tab(text, "Top 10 PP Plot").click()
    _wait_for(lab, lambda: text.locator(".js-plotly-plot").count() >= 2, timeout=30_000)
    lab.screenshot("analysis_views_6_text_and_flag")
    _no_error_display(lab)
    _console_clean(console_errors)


def test_a_correlation_cell_click_compares_integer_labelled_columns(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "mvx.correlations(df2)"])
    lab.run(0)
    lab.run(1)
    integer = lab.output(1)
    plot = integer.locator(".js-plotly-plot").first
    _click_heatmap_cell(lab, plot, 0, 1, 3, 3)
    # Integer labels reach the comparison as integers, not as their text.
    integer.locator(".morvantis-function-hint", has_text=re.compile(r"mvx\.plot\(df2, '?\d'?, '?\d'?\)")).wait_for(
        timeout=30_000)
    assert integer.locator(".morvantis-function-hint", has_text="mvx.plot(df2, 0, 1)").count() == 1
    _wait_for_tabs(lab, integer, ["A predicts B", "B predicts A"])


OPEN_FIGURES = """\
import plotly.graph_objects as go
from ipywidgets.widgets.widget import _instances
print(sum(isinstance(w, go.FigureWidget) and w.comm is not None for w in list(_instances.values())))"""


def test_closing_views_with_figures_leaves_nothing_in_the_log(lab_notebook, console_errors):
    # A tab that closes lets go of its figures and closes them: the page
    # reports nothing to a figure that is gone ("No such comm" in the log).
    lab = lab_notebook([SETUP, "df", OPEN_FIGURES])
    lab.run(0)
    lab.run(1)
    output, _grid = _open_interface(lab, 1)
    lab.page.evaluate(_RECORD_KERNEL_LOG)
    output.locator(".morvantis-wrangler-toolbar button", has_text="Explore").click()
    rows = output.locator(".morvantis-glimpse-row")
    _wait_for(lab, lambda: rows.count() == 7, timeout=30_000)
    rows.nth(0).locator("button").click()
    _wait_for_tabs(lab, output, ["Overview", "Categoric overview", "Missing values", "Over time",
                                 "Bivariate plots", "Predictors"])
    bars = output.locator(".js-plotly-plot .bars .point")
    _wait_for(lab, lambda: bars.count() > 0, timeout=30_000)
    for title in ["Over time", "Bivariate plots"]:
        shown = output.locator(".js-plotly-plot").count()
        _tab(output, title).click()
        _wait_for(lab, lambda: output.locator(".js-plotly-plot").count() > shown, timeout=30_000)
    lab.settle()
    lab.run(2)
    assert int(lab.output(2).inner_text()) > 0

    closers = output.locator(".morvantis-tab .morvantis-close-button")
    while closers.count():
        count = closers.count()
        closers.first.click()
        _wait_for(lab, lambda: closers.count() < count)
        lab.settle()
    _assert_no_figure_left_and_no_comm_warning(lab, 2)
    _console_clean(console_errors)
