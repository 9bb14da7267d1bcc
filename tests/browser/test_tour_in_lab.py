"""The tour notebook in a real JupyterLab, as a new user meets it: every code
cell run in order from a fresh kernel, with the clicks its text asks for in
the interface (load the sample table, change a datatype, split a text column,
custom code, a formula, undo and redo); then Restart Kernel and Run All on the
notebook those clicks rewrote gives the same DataFrames.

The main tab's toolbar and its "Add a transformation" list are checked against
the package's own lists."""

import json
import re
import subprocess
import sys
import time
from pathlib import Path

import nbformat
import pandas as pd
import pytest
from conftest import KERNEL_TIMEOUT, LAB_VENV, LabNotebook
from test_custom_code_in_lab import _add_formula_column, _code_lines, _pick
from test_features_in_lab import _open_transformation as _open_named_transformation
from test_journey_in_lab import _choose_column, _wait_for
from test_text_ops_in_lab import _open_transformation, _type

expect = pytest.importorskip("playwright.sync_api").expect
PlaywrightTimeout = pytest.importorskip("playwright.sync_api").TimeoutError

ROOT = Path(__file__).resolve().parents[2]
TOUR = ROOT / "examples" / "tour.ipynb"
STDERR = ".jp-OutputArea-output[data-mime-type='application/vnd.jupyter.stderr']"

# A cell the test adds at the end of the tour: it pickles every DataFrame of
# the notebook's namespace, into "before" on its first run and into "after"
# on the next, and marks the end of its writing with "done".
SNAPSHOT = """\
import pathlib as _pathlib
import pandas as _pd
_snapshot = _pathlib.Path({folder!r})
_snapshot = _snapshot / ("after" if (_snapshot / "before").exists() else "before")
_snapshot.mkdir(parents=True)
for _name, _value in list(globals().items()):
    if isinstance(_value, _pd.DataFrame) and not _name.startswith("_"):
        _value.to_pickle(_snapshot / (_name + ".pkl"))
(_snapshot / "done").touch()"""

SPLIT_STEP = "split_df = df['Name'].str.split(',\\\\ ', expand=True)"
FORMULA_STEP = "df['family'] = df['SibSp'] + df['Parch'] + 1"
DROPNA = 'df = df.dropna(subset=["Age"]).reset_index(drop=True)'
TITANIC = pd.read_csv(Path(__file__).resolve().parents[2] / "morvantis" / "datasets" / "titanic.csv")
KNOWN_AGE = f"{TITANIC['Age'].notna().sum()} rows"


def _tour_cells():
    return nbformat.read(str(TOUR), as_version=4).cells


def _after_heading(cells, heading):
    """The index of the first code cell after the markdown cell that starts with `heading`."""
    start = next(i for i, cell in enumerate(cells) if cell.cell_type == "markdown" and cell.source.startswith(heading))
    return next(i for i in range(start, len(cells)) if cells[i].cell_type == "code")


@pytest.fixture
def every_cell_in_the_page(jupyter_lab):
    """JupyterLab keeps the cells scrolled away out of the page by default;
    the tour is long, and the test reaches each cell by its position."""
    settings = jupyter_lab[2].parent / "lab-settings" / "@jupyterlab" / "notebook-extension"
    settings.mkdir(parents=True, exist_ok=True)
    tracker = settings / "tracker.jupyterlab-settings"
    tracker.write_text(json.dumps({"windowingMode": "none"}))
    yield
    tracker.unlink()


def _open_tour(page, jupyter_lab, snapshot_folder):
    """Open a copy of the tour, with the snapshot cell added at its end."""
    url, token, notebook_dir = jupyter_lab
    notebook = nbformat.read(str(TOUR), as_version=4)
    notebook.cells.append(nbformat.v4.new_code_cell(SNAPSHOT.format(folder=str(snapshot_folder))))
    path = notebook_dir / "tour_walk.ipynb"
    nbformat.write(notebook, str(path))
    page.goto(f"{url}/lab/tree/{path.name}?reset&token={token}")
    lab = LabNotebook(page, url, token, path)
    lab.cell(0).wait_for(timeout=KERNEL_TIMEOUT)
    lab.wait_idle()
    return lab, notebook.cells


def _no_errors_shown(lab):
    panel = lab.page.locator(".jp-NotebookPanel:not(.lm-mod-hidden)")
    text = panel.text_content()  # read from the document, also of cells scrolled away
    assert "Error displaying widget" not in text
    assert "Traceback" not in text
    stderr = panel.locator(STDERR)
    assert stderr.count() == 0, stderr.all_text_contents()


def _rendered(lab, index, source):
    """Wait until the view a cell displays is drawn."""
    output = lab.output(index)
    if source.startswith(("mvx.preview(", "mvx.missing_values(")):
        drawn = output.locator(".morvantis-preview-grid canvas").first.is_visible
    elif source.startswith("mvx.") and not source.startswith("mvx.SampleFrame("):
        # The view's content is there (its tab may be behind the main tab's).
        hint = output.locator(".morvantis-function-hint")

        def drawn():
            return hint.count() > 0
    elif "BinnedChartWidget(" in source:
        drawn = output.locator(".js-plotly-plot").first.is_visible
    else:
        return
    # After "Run All" the views of twenty cells are built one after another in
    # the kernel's background threads, for as long as the machine's load makes
    # it: the wait goes on while the notebook shows work.
    lab.wait_while_working(drawn, message=f"the view of cell {index} ({source!r}) was never drawn")


# --- the clicks the tour's text asks for ---------------------------------------


def _load_the_titanic_table(lab, index):
    output = lab.output(index)
    output.locator(".morvantis-window-title", has_text="Load dummy data").wait_for(timeout=30_000)
    output.locator("button", has_text="Execute").click()
    output.locator(".morvantis-data-grid").wait_for(timeout=30_000)
    expect(output.locator(".morvantis-data-grid-shape")).to_contain_text(f"{len(TITANIC)} rows × 12 columns")
    # Change data type: Survived to Boolean, in the loader's interface.
    side = _open_named_transformation(lab, output, "data type", "Change data type")
    _choose_column(lab, side, "Survived")
    side.locator("select", has=lab.page.locator("option", has_text="Integer (16-bit)")).select_option(label="Boolean")
    lab.settle()
    side.locator("button", has_text="Execute").click()
    _wait_for(lab, lambda: "df['Survived'] = df['Survived'].astype(bool)" in lab.source(index), timeout=30_000)
    source = _code_lines(lab, index)
    assert source[0] == "mvx.SampleFrame()" and "df = pd.read_csv(mvx.titanic_csv)" in source
    assert source[-1] == "df"


def _interface(lab, index):
    """The interface of a displayed DataFrame: after the first click on "Show
    morvantis UI" the next displays show it at once."""
    output = lab.output(index)
    grid = output.locator(".morvantis-data-grid")
    show = output.locator(".morvantis-show-ui-button")
    _wait_for(lab, lambda: grid.is_visible() or show.is_visible(), timeout=30_000)
    if not grid.is_visible():
        show.click()
    grid.wait_for(timeout=30_000)
    return output, grid


def _split_the_names(lab, index):
    output, _grid = _interface(lab, index)
    side = _open_transformation(lab, output, "split", "Split text column", "Split string")
    side.locator("select", has=lab.page.locator("option", has_text="Name")).select_option(label="Name")
    lab.settle()
    _type(lab, side, "Separator", ", ")
    side.locator("button", has_text="Execute").click()
    _wait_for(lab, lambda: SPLIT_STEP in _code_lines(lab, index), timeout=30_000)


def _custom_code_formula_undo_redo(lab, index):
    output, grid = _interface(lab, index)
    shape = grid.locator(".morvantis-data-grid-shape")
    _pick(lab, output, "snippet", "User snippet")
    side = output.locator(".morvantis-side-window")
    code = side.locator("textarea.morvantis-autocomplete-input")
    expect(code).to_have_value("df", timeout=15_000)
    code.fill(DROPNA)
    code.press("Control+Enter")
    _wait_for(lab, lambda: _code_lines(lab, index) == ["df", DROPNA, "df"], timeout=30_000)
    expect(shape).to_contain_text(f"{KNOWN_AGE} × 14 columns")

    _add_formula_column(lab, output, "family", "SibSp + Parch + 1")
    with_formula = ["df", DROPNA, FORMULA_STEP, "df"]
    _wait_for(lab, lambda: _code_lines(lab, index) == with_formula, timeout=30_000)

    toolbar = output.locator(".morvantis-wrangler-toolbar")
    toolbar.locator("button", has_text="Undo").click()
    _wait_for(lab, lambda: _code_lines(lab, index) == ["df", DROPNA, "df"], timeout=30_000)
    expect(shape).to_contain_text(f"{KNOWN_AGE} × 14 columns")
    toolbar.locator("button", has_text="Redo").click()
    _wait_for(lab, lambda: _code_lines(lab, index) == with_formula, timeout=30_000)
    expect(shape).to_contain_text(f"{KNOWN_AGE} × 15 columns")
    lab.readme_screenshot(output)


def test_the_whole_tour_then_restart_and_run_all(page, jupyter_lab, every_cell_in_the_page, console_errors, tmp_path):
    lab, cells = _open_tour(page, jupyter_lab, tmp_path)
    clicks = {
        _after_heading(cells, "## Load a sample dataset"): _load_the_titanic_table,
        _after_heading(cells, "## Text operations"): _split_the_names,
        _after_heading(cells, "## Custom code and a formula column"): _custom_code_formula_undo_redo,
    }
    started = time.monotonic()
    for index, cell in enumerate(cells):
        if cell.cell_type != "code":
            continue
        lab.run(index)
        if index in clicks:
            clicks[index](lab, index)
        _rendered(lab, index, cell.source)
        if cell.source == "df.dtypes":
            assert re.search(r"Survived\s+bool", lab.output(index).text_content())
    lab.screenshot("tour_1_walked")
    snapshot = tmp_path / "before" / "done"
    _wait_for(lab, snapshot.exists)
    lab.settle()
    _no_errors_shown(lab)
    assert console_errors == []
    print(f"walk: {time.monotonic() - started:.0f} s")

    # Restart Kernel and Run All on the notebook the clicks rewrote.
    lab.menu("Kernel", "Restart Kernel and Run All Cells")
    lab.page.locator(".jp-Dialog-footer button.jp-mod-accept").click()
    # The kernel restarts and runs every cell: as long as the load makes it.
    lab.wait_while_working((tmp_path / "after" / "done").exists, stall_timeout=180_000,
                           message="Restart Kernel and Run All Cells never reached the last cell")
    lab.wait_idle()

    before = {path.stem: path for path in (tmp_path / "before").glob("*.pkl")}
    after = {path.stem: path for path in (tmp_path / "after").glob("*.pkl")}
    assert {"df", "sales"} <= set(before) <= set(after)
    for name, path in before.items():
        pd.testing.assert_frame_equal(pd.read_pickle(after[name]), pd.read_pickle(path), obj=name)
    assert "family" in pd.read_pickle(before["df"]).columns

    for index, cell in enumerate(cells):
        if cell.cell_type == "code":
            _rendered(lab, index, lab.source(index))
    lab.settle()
    lab.screenshot("tour_2_run_all")
    _no_errors_shown(lab)
    assert console_errors == []
    print(f"walk and rerun: {time.monotonic() - started:.0f} s")


def test_the_toolbar_and_the_picker_offer_every_view_and_transformation(lab_notebook, console_errors):
    from morvantis.wrangler import TAB_VIEWS

    # What the kernel offers (this test process has the plug-ins of other tests too).
    offered_in_kernel = (
        "import json\n"
        "from morvantis.plugins import get_main_tab_transformations\n"
        "from morvantis.wrangler import _transformation_description\n"
        "print(json.dumps([[label, _transformation_description(cls)] for label, cls in get_main_tab_transformations()]))"
    )
    lab = lab_notebook(['import pandas as pd\nimport morvantis as mvx\ndf = pd.DataFrame({"a": ["x"]})', "df",
                        offered_in_kernel])
    lab.run(0)
    lab.run(1)
    output, _grid = _interface(lab, 1)
    toolbar = output.locator(".morvantis-wrangler-toolbar button")
    assert [text.strip() for text in toolbar.all_inner_texts()] == ["Undo", "Redo", *(label for label, *_ in TAB_VIEWS)]
    lab.run(2)
    offered = json.loads(lab.output(2).locator(".jp-OutputArea-output").inner_text())
    assert len(offered) > 20
    entries = output.locator(".morvantis-transformation-entry")
    expect(entries).to_have_count(len(offered))
    shown = [entry.split("\n", 1) for entry in entries.all_inner_texts()]
    assert [[label.strip(), text.strip()] for label, text in shown] == offered
    assert console_errors == []


_DIRTY = "() => window.jupyterapp.shell.currentWidget.context.model.dirty"


def test_the_tour_opens_unmodified(page, jupyter_lab, console_errors):
    # The copy of the tour that `make lab` opens is not marked modified until
    # the user changes something, also once its kernel has started and told
    # the page its language.
    url, token, notebook_dir = jupyter_lab
    path = notebook_dir / "tour.ipynb"
    python = Path(LAB_VENV) / "bin" / "python" if LAB_VENV else sys.executable
    subprocess.run([str(python), str(ROOT / "tools" / "lab_copy.py"), str(TOUR), str(path)], check=True)
    page.goto(f"{url}/lab/tree/{path.name}?reset&token={token}")
    lab = LabNotebook(page, url, token, path)
    lab.cell(0).wait_for(timeout=KERNEL_TIMEOUT)
    lab.wait_idle()
    lab.settle()
    assert page.evaluate(_DIRTY) is False
    expect(page.locator(".lm-TabBar-tab.jp-mod-dirty")).to_have_count(0)
    assert console_errors == []
