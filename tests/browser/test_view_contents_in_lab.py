"""What the views show in a real JupyterLab, checked against the data: the
bars of each class of a class histogram add up to the class's rows (the
largest value included), the missing-values grid shows the very rows whose
value is missing however they are labelled, and the glimpse table's header
cells stand above the cells of its rows."""

import os

import numpy as np
import pandas as pd

from conftest import SCREENSHOTS
from test_analysis_views_in_lab import _console_clean, _tab, _wait_for_tabs
from test_journey_in_lab import _no_error_display, _wait_for

FRAME = """\
rng = np.random.default_rng(21)
n = 90
df = pd.DataFrame({
    "pclass": rng.choice([1, 2, 3], n, p=[0.25, 0.25, 0.5]),
    "size": rng.choice([1, 2, 3, 4, 5, 6], n, p=[0.1, 0.4, 0.2, 0.15, 0.1, 0.05]),
    "sex": rng.choice(["female", "male"], n),
})"""
SETUP = "import numpy as np\nimport pandas as pd\nimport morvantis as mvx\n" + FRAME


def _frame():
    namespace = {"np": np, "pd": pd}
    exec(FRAME, namespace)
    return namespace["df"]


# (name, number of values, sum of the bars) of each counting histogram of a
# figure, as plotly.js binned it.
_HISTOGRAM_SUMS = """gd => (gd.calcdata || []).map(bars => bars[0] && bars[0].trace).map((trace, i) =>
  trace && trace.type === 'histogram' && (trace.histfunc || 'count') === 'count' ?
    [trace.name, (trace.orientation === 'h' ? trace.y : trace.x).length,
     gd.calcdata[i].reduce((sum, bar) => sum + (bar.s || 0), 0)] : null).filter(Boolean)"""


def _histogram_sums(plot):
    return plot.evaluate(_HISTOGRAM_SUMS)


def _wait_for_histograms(lab, plot, count):
    plot.locator(".bars .point").first.wait_for(timeout=30_000)
    _wait_for(lab, lambda: len(_histogram_sums(plot)) == count, timeout=30_000)
    return _histogram_sums(plot)


def test_each_class_histogram_counts_every_row_of_its_class(lab_notebook, console_errors):
    df = _frame()
    lab = lab_notebook([SETUP, 'mvx.plot(df, "pclass", "sex")', 'mvx.plot(df, "size", "sex")'])
    lab.run(0)

    lab.run(1)
    stacked_and_share = lab.output(1)
    _wait_for_tabs(lab, stacked_and_share, ["Stacked Histogram", "Predictive Power Plot"])
    stacked = stacked_and_share.locator(".js-plotly-plot").first
    sums = _wait_for_histograms(lab, stacked, 2)
    by_sex = df.groupby("sex").size()
    # Each class's bars hold its rows, those of the largest class 3 too.
    assert sums == [[f"sex {sex}", int(by_sex[sex]), int(by_sex[sex])] for sex in ["female", "male"]]
    assert (df["pclass"] == 3).sum() > 0
    _tab(stacked_and_share, "Predictive Power Plot").click()
    share = stacked_and_share.locator(".js-plotly-plot").nth(1)
    # The count histogram under the shares holds every row.
    assert _wait_for_histograms(lab, share, 1) == [["pclass", len(df), len(df)]]
    # plotly.js makes no bin that starts at the bins' end: it lies past the
    # largest value (the traces of a stack share the first one's bins).
    end = share.evaluate("gd => gd._fullData.find(t => t.type === 'histogram').xbins.end")
    assert end > df["pclass"].max()

    lab.run(2)
    sizes = lab.output(2)
    _wait_for_tabs(lab, sizes, ["Stacked Histogram", "Predictive Power Plot"])
    sums = _wait_for_histograms(lab, sizes.locator(".js-plotly-plot").first, 2)
    # The few rows of size 6 count in their class's bars.
    assert sums == [[f"sex {sex}", int(by_sex[sex]), int(by_sex[sex])] for sex in ["female", "male"]]
    assert (df["size"] == 6).sum() > 0
    lab.screenshot("view_contents_1_class_histograms")
    _no_error_display(lab)
    _console_clean(console_errors)


# The grid fetches the rows it shows from the kernel as the page asks for
# them: every piece the kernel sends is kept, to be checked against the data.
RECORD_GRID = """\
from ipydatagrid import StreamingDataGrid
_sent = []
_serialize = StreamingDataGrid._serialize_helper
def _recording(self, value):
    _sent.append(value.copy())
    return _serialize(self, value)
StreamingDataGrid._serialize_helper = _recording"""

# Rows labelled as in the tour's frame: the rows with a missing "Cabin" are
# not labelled 0 to n-1.
MISSING = 'df = pd.read_csv(mvx.titanic_csv)\nmvx.missing_values(df, "Cabin")'

CHECK_GRID = """\
_expected = df[df["Cabin"].isna()]
_shown, _wrong = [], []
for _piece in _sent:
    for _label, _row in _piece.iterrows():
        _shown.append(int(_label))
        for _column in _row.index.intersection(_expected.columns):
            _a, _b = _row[_column], _expected.loc[int(_label), _column]
            # The grid shows a missing text as an empty one.
            if not ((pd.isna(_b) and (_a == "" or pd.isna(_a))) or _a == _b or str(_a) == str(_b)):
                _wrong.append((_label, _column, _a, _b))
print("shown", sorted(set(_shown))[:12], "first", list(_expected.index[:12]), "wrong", len(_wrong), _wrong[:3])"""


def test_the_missing_values_grid_shows_the_rows_with_the_gaps(lab_notebook, console_errors):
    titanic = pd.read_csv(
        os.path.join(os.path.dirname(__file__), "..", "..", "morvantis", "datasets", "titanic.csv")
    )
    first = list(titanic.index[titanic["Cabin"].isna()][:12])
    assert first != list(range(12))  # the fault needs labels other than 0 to n-1
    lab = lab_notebook([SETUP, RECORD_GRID, MISSING, CHECK_GRID])
    for index in range(3):
        lab.run(index)
    grid = lab.output(2).locator(".lm-DataGrid-viewport canvas").first
    grid.wait_for(timeout=30_000)
    expected = f"shown {first} first {first} wrong 0 []"
    text = lab.run_until_output(3, lambda text: text.startswith("shown [") and not text.startswith("shown []"),
                                timeout=30_000)
    assert text == expected
    lab.screenshot("view_contents_2_missing_values_grid")
    _no_error_display(lab)
    _console_clean(console_errors)


GLIMPSE = 'mvx.glimpse(pd.DataFrame({"a long column name": [1, 2, None], "t": ["x", "y", "z"], "<b>b</b>": [1.5, 2.5, 3.5]}))'
_CELL_BOXES = """rows => rows.map(row => Array.from(row.children).map(cell => {
  const box = cell.getBoundingClientRect();
  return [Math.round(box.left), Math.round(box.right)];
}))"""


def test_the_glimpse_header_stands_above_its_columns(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, GLIMPSE])
    lab.run(0)
    lab.run(1)
    table = lab.output(1).locator(".morvantis-glimpse-table")
    rows = table.locator(".morvantis-glimpse-header, .morvantis-glimpse-row")
    _wait_for(lab, lambda: rows.count() == 4, timeout=30_000)
    header, *body = rows.evaluate_all(_CELL_BOXES)
    assert len(header) == 4
    # Every row's cells start and end where the header's cells do.
    for cells in body:
        assert len(cells) == 4
        for (left, right), (header_left, header_right) in zip(cells, header):
            assert abs(left - header_left) <= 1 and abs(right - header_right) <= 1, (header, cells)
    # Columns do not overlap, and the name column is the widest.
    assert all(header[i][1] <= header[i + 1][0] for i in range(3))
    widths = [right - left for left, right in header]
    assert widths[0] == max(widths)
    table.scroll_into_view_if_needed()
    SCREENSHOTS.mkdir(exist_ok=True)
    table.screenshot(path=str(SCREENSHOTS / "view_contents_3_glimpse_table.png"))
    _no_error_display(lab)
    _console_clean(console_errors)
