"""The plot creator's tab as the browser tests drive it: its rows, choices,
buttons, figure and code."""

import re

from test_journey_in_lab import _wait_for


def choice_text(value):
    """A choice widget's label as typed: it shows spaces as no-break spaces."""
    return value.replace("\xa0", " ")


class PlotCreatorTab:
    """The plot creator's tab in the cell's output."""

    def __init__(self, lab, output):
        self.lab = lab
        self.page = lab.page
        self.root = output.locator(".morvantis-min-height-for-tab-viewables").filter(
            has=self.page.locator("select option", has_text="Scatter")
        )
        self.figure_type = self.root.locator("select").first

    def open(self, lab, output):
        """Show the main tab and open the plot creator from its toolbar."""
        output.locator(".morvantis-show-ui-button").click()
        output.locator(".morvantis-data-grid").wait_for(timeout=30_000)
        output.locator(".morvantis-wrangler-toolbar button", has_text="Create plot").click()
        self.figure_type.wait_for(timeout=30_000)
        lab.settle()

    def row(self, name):
        """The row of the block whose name label reads `name`."""
        label = self.page.locator(".widget-html", has_text=re.compile(rf"^{re.escape(name)}$"))
        return self.root.locator(".widget-hbox").filter(has=label).last

    def choose(self, name, option):
        self.row(name).locator("select").first.select_option(label=option.replace(" ", "\xa0"))
        self.lab.settle()

    def add(self, name, description):
        """Find an option through "Add property" and add it."""
        search = self.row("Add property").locator("input")
        search.fill(f"{name} - {description}")
        search.press("Enter")
        self.row(name).wait_for(timeout=15_000)
        self.lab.settle()

    def type(self, name, text, index=0):
        field = self.row(name).locator("input[type=text], input:not([type])").nth(index)
        field.fill(text)
        field.press("Enter")
        self.lab.settle()

    def button(self, text):
        return self.root.locator("button", has_text=re.compile(rf"^\s*{re.escape(text)}\s*$"))

    def figure(self):
        return self.root.locator(".js-plotly-plot")

    def traces(self):
        """Each trace of the shown figure as [type, mode, number of points]."""
        return self.figure().evaluate(
            "plot => plot._fullData.map(trace => [trace.type, trace.mode || null, trace.x.length])")

    def wait_for_traces(self, mode, count, points):
        """Wait until the figure has `count` traces in `mode` with `points`
        points together."""
        def drawn():
            traces = self.traces()
            return (len(traces) == count and all(m == mode for _, m, _ in traces)
                    and sum(n for _, _, n in traces) == points)

        _wait_for(self.lab, drawn, timeout=30_000)
        self.lab.settle()

    def layout(self, path):
        return self.figure().evaluate(f"plot => plot._fullLayout.{path}")

    def refresh_badges(self):
        return self.root.locator(".widget-html", has_text=re.compile(r"^!$"))

    def code(self):
        """The shown code; empty while none is shown."""
        pre = self.root.locator(".morvantis-output-wrap-text pre")
        return choice_text(pre.inner_text()).rstrip("\n") if pre.count() else ""
