"""The completing code and formula inputs, the view that shows a value as rich
output, and the window over the main tab that shows it."""

import pandas as pd
import pytest

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.gui_outlets import Window
from morvantis.helper.utils import notification
from morvantis.views.display_output import DisplayOutput
from morvantis.widgets import MvxAutocompleteTextV0, MvxAutocompleteTextV1
from morvantis.wrangler import Wrangler


class Secret:
    def __repr__(self):
        raise AssertionError("the object itself must not be sent to the browser")


def test_code_input_sends_only_names():
    columns = ["b", "a", 3]
    symbols = {"df": Secret(), "factor": Secret(), "_hidden": 1, 7: "not a name"}
    widget = MvxAutocompleteTextV0(
        placeholder="Enter Python code", show_symbol_completions=True, symbols=symbols,
        column_names=columns, focus_after_init=True,
    )
    state = widget.get_state()
    assert state["symbol_names"] == ["df", "factor"] and state["column_names"] == ["b", "a", "3"]
    assert state["multiline"] is True and state["placeholder"] == "Enter Python code"
    assert "morvantis-focus-after-init" in widget._dom_classes
    columns.sort(key=str)  # a later sort of the caller's list does not reach the input
    assert widget.column_names == ["b", "a", "3"]
    assert MvxAutocompleteTextV0(symbols=symbols).symbol_names == []  # completions of names not asked for


@pytest.mark.parametrize("widget_class", [MvxAutocompleteTextV0, MvxAutocompleteTextV1])
def test_value_and_submit(widget_class):
    widget = widget_class(column_names=["price"])
    submitted = []
    widget.on_submit(lambda w: submitted.append((w, w.value)))
    widget.value = "set by code"
    widget.test_type("price * 2")
    widget.test_submit()
    assert submitted == [(widget, "price * 2")]
    widget._handle_frontend_msg(widget, {"event": "something else"}, [])
    assert len(submitted) == 1
    assert widget.get_state()["_model_module"] == "morvantis"
    assert widget.get_state()["multiline"] is (widget_class is MvxAutocompleteTextV0)


def test_a_submit_runs_the_text_it_carries_even_before_its_update_arrives():
    # The page may hold back the last keystroke's update while an earlier one
    # is unanswered; the submit message itself is sent at once.
    widget = MvxAutocompleteTextV1(column_names=["id"])
    submitted = []
    widget.on_submit(lambda w: submitted.append(w.value))
    widget.test_type("i")
    widget._handle_frontend_msg(widget, {"event": "submit", "value": "id"}, [])
    assert submitted == ["id"] and widget.value == "id"


def test_display_output_shows_the_value_and_closes_its_window():
    window = Window()
    message = notification("Here it is:")
    view = DisplayOutput(pd.Series([1, 2]).sum(), message, frame_keeper=None)
    view.render_in(window)
    (box,) = window.content_outlet.children
    shown_message, output, close = box.children
    assert shown_message is message and output.outputs[0]["data"]["text/plain"] == "3"
    close.test_click()
    assert window.displayed_views() == [] and not window.is_visible()


def test_display_output_takes_only_keywords_beyond_its_two_arguments():
    with pytest.raises(TypeError):
        DisplayOutput(1, notification("m"), None)


def test_the_window_over_the_main_tab_is_hidden_while_empty(sync_mode):
    df = pd.DataFrame({"a": [1]})
    wrangler = Wrangler(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    modal = wrangler.full_parent_modal_outlet
    assert modal in wrangler._layout.children and not modal.is_visible()
    DisplayOutput("<b>text</b>", notification("m"), frame_keeper=wrangler.frame_keeper).render_in(modal)
    assert modal.is_visible()
    (_box,) = modal.content_outlet.children
    assert _box.children[1].outputs[0]["data"]["text/plain"] == "'<b>text</b>'"
    modal.close_button.test_click()
    assert modal.displayed_views() == [] and not modal.is_visible()
