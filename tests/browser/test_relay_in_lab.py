"""The relay's front end in a real JupyterLab: a message on display, exactly
one answer per kernel message however often the relay is shown, and none
once no view is left.

The kernel side here is a small stand-in widget with the relay's model and
view names that records what the front end sends it.
"""

import ast

import pytest

expect = pytest.importorskip("playwright.sync_api").expect

RELAY_CLASS = """\
import ipywidgets, traitlets, morvantis
from IPython.display import display

class RecordingRelay(ipywidgets.Box):
    _view_name = traitlets.Unicode("MvxKernelThreadRelayView").tag(sync=True)
    _model_name = traitlets.Unicode("MvxKernelThreadRelayModel").tag(sync=True)
    _view_module = traitlets.Unicode("morvantis").tag(sync=True)
    _model_module = traitlets.Unicode("morvantis").tag(sync=True)
    _view_module_version = traitlets.Unicode(morvantis.__widgets_version__).tag(sync=True)
    _model_module_version = traitlets.Unicode(morvantis.__widgets_version__).tag(sync=True)

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.received = []
        self.on_msg(lambda widget, content, buffers: self.received.append(content.get("event")))

relay = RecordingRelay([ipywidgets.Label("relay child")])"""

SHOW = "display(relay)"
REPORT = "print(relay.received)"
TRIGGER = "relay.send({})"


def _received(lab, report_cell, expected):
    """Wait until the kernel has received `expected`, then make sure that
    nothing else arrives."""
    lab.run_until_output(report_cell, lambda text: ast.literal_eval(text) == expected)
    # Any further message the page sent reaches the kernel before this run.
    lab.settle()
    lab.run(report_cell)
    assert ast.literal_eval(lab.output(report_cell).inner_text().strip()) == expected


def test_relay_answers_once_per_message_from_its_live_views(lab_notebook, console_errors):
    lab = lab_notebook([RELAY_CLASS, SHOW, SHOW, REPORT, TRIGGER])
    lab.run(0)
    lab.run(1)
    lab.run(2)

    # Each displayed view announces itself once; the box shows its child.
    _received(lab, 3, ["displayed", "displayed"])
    for cell in (1, 2):
        assert lab.output(cell).locator(".morvantis-kernel-thread-relay").count() == 1
        assert "relay child" in lab.output(cell).inner_text()
        assert "Error displaying widget" not in lab.output(cell).inner_text()
    lab.screenshot("relay_shown_twice")

    # Two views, one answer.
    lab.run(4)
    _received(lab, 3, ["displayed", "displayed", "answer"])

    # Showing it again in cell 1 removes that cell's old view; the removed
    # view must not answer any more.
    lab.run(1)
    _received(lab, 3, ["displayed", "displayed", "answer", "displayed"])
    lab.run(4)
    _received(lab, 3, ["displayed", "displayed", "answer", "displayed", "answer"])

    # With every view gone nothing answers.
    lab.menu("Edit", "Clear Outputs of All Cells")
    expect(lab.page.locator(".morvantis-kernel-thread-relay")).to_have_count(0)
    lab.run(4)
    _received(lab, 3, ["displayed", "displayed", "answer", "displayed", "answer"])

    assert console_errors == []
