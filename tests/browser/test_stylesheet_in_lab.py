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
busy = w.VBox([w.Button(description="busy button")])
busy.add_class("morvantis-busy")
box = w.VBox([hidden, check, shown, plain, wanted, busy])
box"""


def test_hidden_classes_hide_and_focus_after_init_focuses(lab_notebook, console_errors):
    lab = lab_notebook([SHOW, "hidden.remove_class('morvantis-hidden')"])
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

    # The class is the only thing that hides it.
    lab.run(1)
    output.get_by_text("hidden text").wait_for(state="visible", timeout=10_000)
    assert console_errors == []
