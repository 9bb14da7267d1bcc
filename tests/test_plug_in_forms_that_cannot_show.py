"""A plug-in's form that cannot be shown says why in the side window, whether
it is opened from the list of transformations or again by "Edit last step"
(which runs in turn with the other actions, in the background): a widget of
the notebook that it shows was closed by the user's code, or its render
raised. Nothing goes to the kernel's stderr, and nothing stays open once the
interface closes."""

import ipywidgets
import pandas as pd
import pytest
from ipywidgets.widgets.widget import _instances

from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin
from morvantis.wrangler import create_dataframe_ui
from tests.support import opened_since, wait_until_idle


class ShowsTheNotebooksSlider(TransformationPlugin):
    fails = False  # whether its render raises; set by the test

    def render(self):
        if self.fails:
            raise ValueError("the plug-in's render broke")
        self.set_title("Add the slider's value")
        self.set_content(self.frame_keeper.symbols["slider"])

    def get_description(self):
        return "Add the slider's value"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.assign(n=1)"


@pytest.fixture
def interface(background):
    slider = ipywidgets.IntSlider()
    df = pd.DataFrame({"a": [1, 2]})
    before = set(_instances)
    root = create_dataframe_ui(df, {"df": df, "slider": slider}, df_name="df")
    yield root, slider
    root.close()
    wait_until_idle(root.frame_keeper)
    assert [type(widget).__name__ for widget in opened_since(before)] == []
    slider.close()


def open_the_form(root, how, break_it):
    """Open the plug-in's form ``how``, its step run first for "Edit last
    step"; ``break_it()`` runs just before the opening."""
    wrangler = root.frame_keeper.wrangler
    if how == "Edit last step":
        wrangler.open_transformation(ShowsTheNotebooksSlider)
        wrangler.side_window_outlet.displayed_views()[-1].execute()
        wait_until_idle(root.frame_keeper)
        wrangler.side_window_outlet.close_button.click()
        break_it()
        edit_button = wrangler.steps_outlet.children[0].children[-1]
        assert edit_button.description == "Edit last step"
        edit_button.click()
        wait_until_idle(root.frame_keeper)
    else:
        break_it()
        wrangler.open_transformation(ShowsTheNotebooksSlider)
    return wrangler.side_window_outlet


def shown_errors(side):
    return [widget.value for widget in side.error_outlet.children if isinstance(widget, ipywidgets.HTML)]


HOW = ["opened from the list", "Edit last step"]


@pytest.mark.parametrize("how", HOW)
def test_a_plug_in_form_that_shows_a_widget_the_user_closed_says_so_in_its_side_window(interface, capfd, how):
    root, slider = interface
    side = open_the_form(root, how, slider.close)
    assert side.is_visible()
    (message,) = shown_errors(side)
    assert "a widget it shows was closed" in message and "comm_id" not in message
    assert "Error in a morvantis background task" not in capfd.readouterr().err


@pytest.mark.parametrize("how", HOW)
def test_a_plug_in_form_whose_render_raises_shows_the_error_in_its_side_window(interface, monkeypatch, capfd, how):
    root, _slider = interface
    side = open_the_form(root, how, lambda: monkeypatch.setattr(ShowsTheNotebooksSlider, "fails", True))
    assert side.is_visible()
    assert shown_errors(side) == ["<b>ValueError</b>: the plug-in&#x27;s render broke"]
    assert "Traceback" not in capfd.readouterr().err


def test_the_error_of_a_render_goes_once_edit_last_step_shows_the_form(interface, monkeypatch):
    root, _slider = interface
    side = open_the_form(root, "Edit last step", lambda: monkeypatch.setattr(ShowsTheNotebooksSlider, "fails", True))
    assert len(shown_errors(side)) == 1
    monkeypatch.setattr(ShowsTheNotebooksSlider, "fails", False)
    root.frame_keeper.wrangler.steps_outlet.children[0].children[-1].click()
    wait_until_idle(root.frame_keeper)
    assert [type(view).__name__ for view in side.displayed_views()] == ["ShowsTheNotebooksSlider"]
    assert shown_errors(side) == []
