import gc
import html
import json
import weakref
from pathlib import Path

import pandas as pd
import pytest

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.error import MorvantisError
from morvantis.transformation_plugins import multi_column_retype, text_column_ops
from morvantis.widgets import (
    Block,
    BrowserCheck,
    Button,
    CloseButton,
    CopyButton,
    Multiselect,
    Singleselect,
    Tab,
    Text,
)
from morvantis import widgets as mw
from morvantis.widgets.focus_box import FocusBox


def test_singleselect_soft_value_always_holds_an_option():
    dropdown = Singleselect(options=[("Integer", "int64"), ("Text", "string")], set_soft_value=True)
    assert dropdown.value == "int64"
    dropdown.value = "string"
    dropdown.value = None
    assert dropdown.value == "string"
    dropdown.index = None
    assert (dropdown.value, dropdown.index) == ("string", 1)
    dropdown.options = ["a", "b"]
    assert dropdown.value == "a"
    dropdown.options = []
    assert dropdown.value is None
    dropdown.options = ["c"]
    assert dropdown.value == "c"


def test_singleselect_false_is_an_ordinary_value():
    dropdown = Singleselect(options=[True, False], set_soft_value=True)
    dropdown.value = False
    dropdown.value = None
    assert dropdown.value is False


def test_singleselect_without_soft_value_starts_empty():
    dropdown = Singleselect(options=[1, 2])
    assert dropdown.value is None
    assert Singleselect(options=[1, 2], value=2).value == 2


def test_singleselect_calls_on_change_for_code_and_for_the_user():
    seen = []
    dropdown = Singleselect(options=["a", "b", "c"], set_soft_value=True, on_change=lambda w: seen.append(w.value))
    dropdown.value = "b"
    dropdown.test_pick("c")
    dropdown.value = "c"  # no change, no call
    assert seen == ["b", "c"]
    with pytest.raises(ValueError):
        dropdown.test_pick("zzz")


def test_text_submit_executes_with_the_typed_value():
    class Transformation:
        def __init__(self):
            self.executed_with = []

        def execute(self, *args, **kwargs):
            self.executed_with.append(text.value)

    transformation, submitted, changed = Transformation(), [], []
    text = Text(description="New column name", width="lg", execute=transformation,
                on_submit=submitted.append, on_change=lambda w: changed.append(w.value))
    text.test_type("age")
    text.test_submit()
    assert transformation.executed_with == ["age"]
    assert submitted == [text]
    assert changed == ["age"]
    assert text.layout.width == "300px"


def test_text_accepts_none_as_value_and_rejects_unknown_widths():
    assert Text(value=None).value == ""
    with pytest.raises(ValueError):
        Text(width="gigantic")


def test_multiselect_keeps_pick_order_and_maps_labels_to_values():
    seen = []
    select = Multiselect(options=["b", "a", {"label": "Three", "value": 3, "description": "a number"}],
                         placeholder="Choose column(s)", on_change=lambda w: seen.append(w.value))
    select.test_pick(3)
    select.test_pick("a")
    assert select.value == [3, "a"]
    select.value = ["b"]
    assert seen == [[3], [3, "a"], ["b"]]
    select.options = ["a"]  # a chosen value that is no longer offered is dropped
    assert select.value == []
    with pytest.raises(ValueError):
        select.value = ["not an option"]


def test_multiselect_with_labels_that_look_alike():
    select = Multiselect(options=[1, "1"])
    select.value = ["1", 1]
    assert select.value == ["1", 1]


PROPERTIES = [
    {"label": "Color: *discrete* theme", "value": "theme", "description": "Choose a palette"},
    {"label": "Color", "value": "color", "description": "Add colors"},
    {"label": "Size", "value": "size", "description": "Size of the marks"},
]


@pytest.mark.parametrize(
    "options, chosen, typed, expected",
    [
        (["Sex", "Embarked", "Age"], ["Sex"], "Embar", ["Sex", "Embarked"]),  # begins with
        (["Sex", "Embarked", "Age"], [], "  embar ", ["Embarked"]),  # case and outer space do not count
        (["Ages", "Age"], [], "age", ["Age"]),  # an equal name before one that begins with it
        (["Passenger class", "Fare class"], [], "class", ["Passenger class"]),  # holds it, first one
        (["Straße", "Strasse 2"], [], "STRASSE", ["Straße"]),  # case folded as the search does
        (["Sex", "Sex2"], ["Sex"], "sex", ["Sex"]),  # chosen already: nothing more
        (PROPERTIES, [], "color", ["color"]),  # a label's name without its description
        (PROPERTIES, [], "col", ["theme"]),
        (PROPERTIES, [], "marks", ["size"]),  # the description counts as text of the label
    ],
)
def test_enter_takes_the_first_choice_that_matches_the_typed_text(options, chosen, typed, expected):
    select = Multiselect(options=options, value=chosen)
    select.test_type(typed)
    select.test_enter()
    assert select.value == expected
    assert select.typed_text == ""
    select.check_typed_text()  # nothing left to report


CHOOSER = json.loads((Path(__file__).parent.parent / "picker_matching_cases.json").read_text(encoding="utf-8"))[
    "chooser"
]


@pytest.mark.parametrize("case", CHOOSER["cases"], ids=lambda case: ascii(f"{case['chosen']}+{case['typed']}"))
def test_a_label_that_is_the_typed_text_wins_over_one_that_differs_in_case(case):
    # The page commits the same way (tests/browser/test_features_in_lab.py runs this table there).
    select = Multiselect(options=CHOOSER["options"], value=case["chosen"])
    select.test_type(case["typed"])
    # Before Enter, Execute lets the text pass only when it names a chosen
    # label; otherwise it says what Enter would take.
    passes = case["value"] == case["chosen"] and not case["left"]
    try:
        select.check_typed_text()
        refused = None
    except MorvantisError as error:
        refused = str(error)
    assert (refused is None) == passes, refused
    select.test_enter()
    assert select.value == case["value"]
    assert select.typed_text == case["left"]
    if case["value"] != case["chosen"]:
        added = select.children[0].value[-1]
        assert f"Please press Enter to choose '{html.escape(added)}'" in refused


@pytest.fixture
def two_id_columns(sync_mode):
    df = pd.DataFrame({"ID": ["a1", "b2"], "id": ["x", "y"], "Age": ["1", "2"], "age": ["3", "4"]})
    return df, FrameKeeper(df, {"df": df}, df_name="df")


def test_a_text_operation_converts_the_column_typed_case_and_all(two_id_columns):
    df, keeper = two_id_columns
    step = text_column_ops.ToUppercase(frame_keeper=keeper)
    step.columns_input.test_type("id")
    step.columns_input.test_enter()
    step.columns_input.test_type("ID")  # the other one, not taken as chosen already
    with pytest.raises(MorvantisError, match="'ID' is typed but not chosen"):
        step.execute()
    step.columns_input.test_type("")
    step.execute()
    result = keeper.get_current_df()
    assert result["id_upper"].tolist() == ["X", "Y"]
    assert "ID_upper" not in result.columns
    assert result["ID"].tolist() == ["a1", "b2"]


def test_the_bulk_type_change_converts_the_column_typed_case_and_all(two_id_columns):
    df, keeper = two_id_columns
    step = multi_column_retype.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_target_dtype("int64")
    step.columns_input.test_type("age")
    step.columns_input.test_enter()
    step.execute()
    result = keeper.get_current_df()
    assert str(result["age"].dtype) == "int64" and result["age"].tolist() == [3, 4]
    assert str(result["Age"].dtype) == "object"
    assert "['age']" in keeper.get_transformations_code()


def test_typed_text_that_matches_no_choice_stays_and_is_reported():
    seen = []
    select = Multiselect(options=["Sex", "Embarked"], value=["Sex"], on_change=lambda w: seen.append(w.value))
    select.test_type("<b>Cabin</b> ")
    select.test_enter()
    assert select.value == ["Sex"] and seen == [] and select.typed_text == "<b>Cabin</b>"
    with pytest.raises(MorvantisError) as raised:
        select.check_typed_text("column")
    assert str(raised.value) == (
        "<b>No column matches '&lt;b&gt;Cabin&lt;/b&gt;'.</b> Please choose a column from the list, or remove the text."
    )
    # Text that names a choice the user did not take yet is not dropped either.
    select.test_type("embar")
    with pytest.raises(MorvantisError, match="'embar' is typed but not chosen.*choose 'Embarked'"):
        select.check_typed_text("column")
    select.test_type("")
    select.check_typed_text("column")


def test_multiselect_tags_are_drawn_by_the_package_view_with_the_option_names():
    select = Multiselect(options=PROPERTIES)
    tags = select.children[0]
    state = tags.get_state()
    assert (state["_view_module"], state["_view_name"]) == ("morvantis", "MvxTagsInputView")
    assert state["_model_module"] == "@jupyter-widgets/controls"
    assert state["allowed_tags"] == [
        "Color: *discrete* theme - Choose a palette", "Color - Add colors", "Size - Size of the marks"]
    assert state["names"] == ["Color: *discrete* theme", "Color", "Size"]


def test_buttons_call_on_click_with_themselves():
    clicks = []
    button = Button("Execute", style="primary", css_classes=["morvantis-show-ui-button"], on_click=clicks.append)
    button.test_click()
    close = CloseButton(on_click=clicks.append)
    close.test_click()
    copy = CopyButton(copy_string="df.head()", style="primary", on_click=clicks.append)
    copy.test_click()
    assert clicks == [button, close, copy]
    assert button.button_style == "primary"
    assert {"morvantis-button-primary", "morvantis-show-ui-button"} <= set(button._dom_classes)
    with pytest.raises(ValueError):
        Button("x", style="fancy")


def test_tab_header_callbacks_and_title():
    clicked, closed = [], []
    tab = Tab(closable=True)
    tab.on_click(clicked.append)
    tab.on_close(closed.append)
    tab.set_title("Data")
    tab.test_click()
    tab.test_close()
    assert (clicked, closed, tab.title) == ([tab], [tab], "Data")
    fixed = Tab(closable=False)
    assert len(fixed.children) == 1
    with pytest.raises(ValueError):
        fixed.test_close()


def test_containers():
    check = BrowserCheck(object())
    assert "morvantis-browser-check" in check._dom_classes
    child = Button("x")
    assert FocusBox([child]).children == (child,)

    class Chart(Block):
        def render(self):
            self.set_content(child)

    block = Chart("ignored", parent=None)
    block.add_tag("Configuration")
    block.render()
    assert block.children == (child,) and block.tags == ["Configuration"]


def test_focus_after_init_is_marked_for_the_front_end():
    assert "morvantis-focus-after-init" in Text(focus_after_init=True)._dom_classes
    assert "morvantis-focus-after-init" not in Text()._dom_classes


def test_a_submit_message_from_the_browser_executes(fake_frontend):
    class Loader:
        executed = 0

        def execute(self):
            self.executed += 1

    loader = Loader()
    text = Text(value="df", execute=loader)
    fake_frontend.reply(text, {"event": "submit"})
    text.focus()
    assert loader.executed == 1
    assert fake_frontend == [(text, {"do": "focus"})]


def test_singleselect_accepts_option_records():
    records = [
        {"label": "Titanic", "value": "t", "description": "Passengers"},
        {"label": "Sales", "value": "s"},
        {"value": 3},
    ]
    dropdown = Singleselect(options=records, value="t")
    assert dropdown._options_labels == ("Titanic - Passengers", "Sales", "3")
    assert (dropdown.value, dropdown.label) == ("t", "Titanic - Passengers")
    dropdown.test_pick("s")
    assert dropdown.value == "s"
    dropdown.options = [*records[:2], ("pair", "p"), "plain"]  # records mixed with the other forms
    assert dropdown._options_labels == ("Titanic - Passengers", "Sales", "pair", "plain")
    dropdown.value = "plain"
    assert dropdown.label == "plain"


class _Act:
    """A callable that compares by value and cannot be hashed."""

    __hash__ = None

    def __init__(self, calls):
        self.calls = calls

    def __call__(self, *_args):
        self.calls.append("called")

    def __eq__(self, other):
        return isinstance(other, _Act) and other.calls is self.calls


@pytest.mark.parametrize("register", [
    lambda callback: mw.Button(description="b", on_click=callback),
    lambda callback: mw.Text(on_submit=callback),
], ids=["button", "text"])
def test_a_handler_of_any_callable_runs_and_once_removed_keeps_nothing(register):
    calls = []
    widget = register(_Act(calls))
    fire = widget.test_click if isinstance(widget, mw.Button) else widget.test_submit
    fire()
    assert calls == ["called"]
    remove = widget.on_click if isinstance(widget, mw.Button) else widget.on_submit
    remove(_Act(calls), remove=True)  # an equal callable removes it
    fire()
    assert calls == ["called"]

    class Big:
        pass

    big = Big()
    held = weakref.ref(big)
    callback = lambda *_args, big=big: None  # noqa: E731 - holds ``big``
    remove(callback)
    remove(callback, remove=True)
    del callback, big
    gc.collect()
    assert held() is None
    widget.close()
