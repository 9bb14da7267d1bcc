"""Text typed quickly and submitted at once, in a real JupyterLab: Enter in
every kind of box that submits, and a click on Execute right after typing,
run with the text the box shows at that moment.

The widget manager of the page holds back a model's state update while an
earlier one is unanswered and sends a submit or a click at once; the kernel
here is made slow to answer each widget message, so the updates are held back
whatever the machine's speed, and the run must still use the text shown.
"""

import re

import pytest
from plot_creator_page import PlotCreatorTab
from test_features_in_lab import _column_names, _open_interface, _open_transformation
from test_journey_in_lab import _choose_column, _no_error_display, _source_text, _wait_for
from test_text_ops_in_lab import _open_transformation as _open_titled

expect = pytest.importorskip("playwright.sync_api").expect

# Milliseconds between the keys typed.
DELAYS = (0, 10, 20, 30)

SETUP = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({
    "city": ["Lisbon", "O'Porto", "Faro"],
    "tax": [1.5, 2.0, 3.25],
    "tip": [1.0, 0.5, 2.0],
})"""

# Every widget message from the page keeps the kernel busy for `seconds`
# before it is handled (0 puts the handler back): the page's next update of
# a model waits for the answer to the one before.
_SLOW_WIDGET_MESSAGES = """async (seconds) => {
  const kernel = window.jupyterapp.shell.currentWidget.sessionContext.session.kernel;
  const code = `
def _slow_widget_messages(seconds):
    import time
    kernel = get_ipython().kernel
    if not hasattr(kernel, "_plain_comm_msg"):
        kernel._plain_comm_msg = kernel.shell_handlers["comm_msg"]
    plain = kernel._plain_comm_msg
    def slow(stream, ident, msg):
        time.sleep(seconds)
        return plain(stream, ident, msg)
    kernel.shell_handlers["comm_msg"] = slow if seconds else plain
_slow_widget_messages(${seconds})
del _slow_widget_messages`;
  await kernel.requestExecute({code, silent: true, store_history: false}).done;
}"""
# Longer than the typing of a name takes: every key after the first is held
# back until the submit has gone.
SLOW = 1.0  # seconds


def _slow_widget_messages(lab, seconds):
    lab.page.evaluate(_SLOW_WIDGET_MESSAGES, seconds)


def _type_fast(field, text, delay):
    """Replace the text of `field` by typing `text`, `delay` ms between keys."""
    field.click()
    field.press("Control+a")
    field.press_sequentially(text, delay=delay)


def _steps(lab):
    """The code lines of each step in the interface's cell, in order."""
    steps = []
    for line in _source_text(lab, 1):
        if line.startswith("# Step:"):
            steps.append([])
        elif steps and line != "df":
            steps[-1].append(line)
    return steps


def _next_step(lab, count):
    """Wait until the cell holds step number `count + 1`; its code lines."""
    _wait_for(lab, lambda: len(_steps(lab)) > count, timeout=30_000)
    lab.settle()
    return _steps(lab)[count]


def _open(lab_notebook):
    lab = lab_notebook([SETUP, "df"])
    lab.run(0)
    lab.run(1)
    output, grid = _open_interface(lab, 1)
    return lab, output, grid


def _new_column_names(step):
    return re.findall(r"^df\[(.+?)\] = ", "\n".join(step), re.MULTILINE)


def _change_data_type(lab, output, column="tax"):
    side = _open_transformation(lab, output, "data type", "Change data type")
    _choose_column(lab, side, column)
    name = side.locator(".morvantis-text", has_text="New column name").locator("input")
    expect(name).to_have_value(column)
    return side, name


@pytest.mark.parametrize("submit", ["Enter", "Execute"])
def test_a_new_column_name_typed_fast_then_submitted(lab_notebook, console_errors, submit):
    lab, output, grid = _open(lab_notebook)
    found = {}
    for count, delay in enumerate(DELAYS):
        side, name = _change_data_type(lab, output)
        _slow_widget_messages(lab, SLOW)
        typed = f"tax_at_{delay}ms"
        _type_fast(name, typed, delay)
        if submit == "Enter":
            name.press("Enter")
        else:
            side.locator("button", has_text="Execute").click()
        _slow_widget_messages(lab, 0)
        found[delay] = _new_column_names(_next_step(lab, count))
        expect(side).to_be_hidden(timeout=15_000)
    assert found == {delay: [f"'tax_at_{delay}ms'"] for delay in DELAYS}
    _wait_for(lab, lambda: _column_names(grid)[-len(DELAYS):] == [f"tax_at_{d}ms" for d in DELAYS])
    _no_error_display(lab)
    assert console_errors == []


def _submit_fast(lab, field, text, delay, key="Enter"):
    """With the kernel slow to answer, type `text` into `field` and press
    `key` at once."""
    _slow_widget_messages(lab, SLOW)
    _type_fast(field, text, delay)
    field.press(key)
    _slow_widget_messages(lab, 0)


def test_a_replacement_typed_fast_then_entered(lab_notebook, console_errors):
    lab, output, grid = _open(lab_notebook)
    found = {}
    for count, delay in enumerate(DELAYS):
        side = _open_titled(lab, output, "replace", "Find and replace text in column", "Find and replace text")
        side.locator("select", has=lab.page.locator("option", has_text="city")).select_option(label="city")
        lab.settle()
        side.locator(".morvantis-text", has_text="Find").first.locator("input").fill("o")
        lab.settle()
        replace = side.locator(".morvantis-text", has_text="and replace with").locator("input")
        _submit_fast(lab, replace, f"o_{delay}ms", delay)
        step = "\n".join(_next_step(lab, count))
        found[delay] = re.findall(r"\.str\.replace\('o', (.+?), regex=False\)", step)
        expect(side).to_be_hidden(timeout=15_000)
    assert found == {delay: [f"'o_{delay}ms'"] for delay in DELAYS}
    _no_error_display(lab)
    assert console_errors == []


def test_a_formula_and_its_column_name_typed_fast_then_entered(lab_notebook, console_errors):
    # The formula's submit carries its text; the name typed just before it
    # is an edit of another box that the page may still hold back.
    lab, output, grid = _open(lab_notebook)
    found = {}
    for count, delay in enumerate(DELAYS):
        side = _open_titled(lab, output, "column op", "Formula column op", "Create new column from formula")
        name = side.locator(".morvantis-new-column-name input")
        formula = side.locator("input.morvantis-autocomplete-input")
        _slow_widget_messages(lab, SLOW)
        _type_fast(name, f"f_{delay}ms", delay)
        _type_fast(formula, f"tax * {delay + 1}23456", delay)
        formula.press("Enter")
        _slow_widget_messages(lab, 0)
        found[delay] = _next_step(lab, count)
        expect(side).to_be_hidden(timeout=15_000)
    assert found == {delay: [f"df['f_{delay}ms'] = df['tax'] * {delay + 1}23456"] for delay in DELAYS}
    _no_error_display(lab)
    assert console_errors == []


def test_custom_code_typed_fast_then_submitted(lab_notebook, console_errors):
    lab, output, grid = _open(lab_notebook)
    found = {}
    for count, delay in enumerate(DELAYS):
        side = _open_titled(lab, output, "snippet", "User snippet", "Custom Python Code")
        code = side.locator("textarea.morvantis-autocomplete-input")
        expect(code).to_have_value("df")
        _submit_fast(lab, code, f"df['c_{delay}ms'] = {delay + 1}23456", delay, key="Control+Enter")
        found[delay] = _next_step(lab, count)
    assert found == {delay: [f"df['c_{delay}ms'] = {delay + 1}23456"] for delay in DELAYS}
    _no_error_display(lab)
    assert console_errors == []


def test_a_static_image_name_typed_fast_then_entered(lab_notebook, jupyter_lab, console_errors):
    notebook_dir = jupyter_lab[2]
    lab = lab_notebook([SETUP, "df"])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)
    creator = PlotCreatorTab(lab, output)
    creator.open(lab, output)
    creator.choose("xAxis", "tax")
    creator.choose("yAxis", "tip")
    creator.figure().wait_for(timeout=30_000)
    creator.add("Figure: export as static image", "Save image as png, jpeg, jpg, svg, pdf, web, eps")
    creator.button("Show code").click()
    creator.button("Hide code").wait_for(timeout=15_000)
    field = creator.row("Figure: export as static image").locator("input[type=text], input:not([type])")
    shown = creator.root.locator(".morvantis-output-wrap-text pre")

    def written():
        """The file names of the shown code's write_image, and any error shown."""
        text = "\n".join(shown.all_inner_texts())
        found = re.findall(r"fig\.write_image\((.+?)\)", text) + re.findall(r"\w+Error\b", text)
        return list(dict.fromkeys(found))

    # Each name begins with a letter of its own: the code shown changes at
    # each run, whatever part of the name it took.
    names = {delay: f"{letter}_box_{delay}ms.png" for letter, delay in zip("wxyz", DELAYS)}
    found = {}
    for delay in DELAYS:
        before = written()
        _submit_fast(lab, field, names[delay], delay)
        _wait_for(lab, lambda: written() not in ([], before), timeout=30_000)
        lab.settle()
        found[delay] = written()
    assert found == {delay: [repr(names[delay])] for delay in DELAYS}
    for name in names.values():
        _wait_for(lab, lambda: (notebook_dir / name).exists(), timeout=30_000)
    _no_error_display(lab)
    assert console_errors == []
