"""What the extension's stylesheet and focus handling do to the package's
CSS classes in a real JupyterLab."""

SHOW = """\
import ipywidgets as w
hidden = w.HTML("hidden text")
hidden.add_class("morvantis-hidden")
check = w.HTML("extension missing")
check.add_class("morvantis-browser-check")
shown = w.HTML("shown text")
plain = w.Text(placeholder="plain")
wanted = w.Text(placeholder="wanted")
wanted.add_class("morvantis-focus-after-init")
busy_text = w.Text(placeholder="busy text")
submitted = []
busy_text.on_submit(lambda _text: submitted.append(True))
busy = w.VBox([w.Button(description="busy button"), busy_text])
busy.add_class("morvantis-busy")
box = w.VBox([hidden, check, shown, plain, wanted, busy])
box"""


def test_hidden_classes_hide_and_focus_after_init_focuses(lab_notebook, console_errors):
    lab = lab_notebook([SHOW, "hidden.remove_class('morvantis-hidden')", "print(len(submitted), repr(busy_text.value))"])
    lab.run(0)
    output = lab.output(0)
    output.get_by_text("shown text").wait_for(timeout=30_000)
    assert not output.get_by_text("hidden text").is_visible()
    assert not output.get_by_text("extension missing").is_visible()
    lab.page.wait_for_function(
        "document.activeElement && document.activeElement.placeholder === 'wanted'",
        timeout=10_000,
    )
    # ... and keeps it: JupyterLab does not take it back after the run, once
    # everything the run set off has come back from the kernel.
    lab.settle()
    assert lab.page.evaluate("document.activeElement.placeholder") == "wanted"

    # A busy form is dimmed and takes no pointer input.
    busy_style = output.get_by_text("busy button").evaluate(
        "button => { const style = getComputedStyle(button.closest('.morvantis-busy'));"
        " return [style.pointerEvents, Number(style.opacity)]; }"
    )
    assert busy_style[0] == "none" and busy_style[1] < 1
    # ... nor keys: an input that has the focus takes no text, and Enter
    # submits nothing.
    busy_input = output.get_by_placeholder("busy text")
    busy_input.evaluate("input => input.focus()")
    lab.page.keyboard.type("late")
    lab.page.keyboard.press("Enter")
    assert busy_input.input_value() == ""
    lab.settle()
    lab.run(2)
    assert lab.output(2).inner_text().strip() == "0 ''"

    # The class is the only thing that hides it.
    lab.run(1)
    output.get_by_text("hidden text").wait_for(state="visible", timeout=10_000)
    assert console_errors == []
