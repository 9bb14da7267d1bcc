"""The main DataFrame tab and its FrameKeeper working with the view framework:
real transformations executed in a tab section, the steps view's edit button
and the live code export through the tab's grid."""

import html
import json
import threading
import types
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

from morvantis import _environment, plugins
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.gui_outlets import Window
from morvantis.helper.panel_kinds import Loader, TabSection, Transformation
from morvantis.helper.utils import DF_NEW, DF_OLD, string_to_code
from morvantis.transformation_plugins.multi_column_retype import MultiColumnRetype
from morvantis.transformations.column_type_changer import ColumnTypeChanger, ToIntegerTransformer
from morvantis.wrangler import NO_MATCH_TEXT, TransformationPicker, Wrangler


class AddColumn(Transformation):
    """Adds a column of ones under the name in ``column``."""

    column = "ones"

    def render(self):
        self.set_title("Add column")
        self.set_content(self.new_df_name_input)

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.copy()\n{DF_NEW}[{string_to_code(self.column)}] = 1"

    def get_description(self):
        return f"Added column <b>{html.escape(self.column)}</b>"


class PickColumn(Transformation):
    """Picks the last column as a Series (the manager turns it into a frame)."""

    def render(self):
        self.set_content(self.new_df_name_input)

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}[{DF_OLD}.columns[-1]]"

    def get_description(self):
        return "Picked the last column"


@pytest.fixture
def original():
    return pd.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]}, index=pd.Index([7, 8, 9], name="a"))


@pytest.fixture
def section(original, sync_mode, fake_frontend):
    keeper = FrameKeeper(original, {"orig": original})
    section = TabSection(keeper)
    wrangler = Wrangler(frame_keeper=keeper, parent_tabs=section)
    section.add_tab(wrangler, closable=False)
    return section


def exports(fake_frontend, wrangler):
    return [content for widget, content in fake_frontend if widget is wrangler.grid]


def grid_columns(wrangler):
    return [column["name"] for column in wrangler.grid.data["columns"]]


def rebuilt(code, original):
    namespace = {"pd": pd, "np": np, "orig": original.copy(deep=True)}
    exec(code, namespace)
    return namespace


def test_the_tab_registers_itself_and_shows_the_current_dataframe(section):
    keeper = section.frame_keeper
    wrangler = keeper.wrangler
    assert isinstance(wrangler, Wrangler) and keeper.tab_section is section
    assert grid_columns(wrangler) == ["a_index", "a", "b"]
    assert isinstance(wrangler.side_window_outlet, Window)
    assert section.tab_windows[0].tab.title == "orig"


def test_the_tab_needs_a_frame_keeper():
    with pytest.raises(ValueError, match="needs the FrameKeeper"):
        Wrangler(frame_keeper=None)


def test_executed_steps_reach_the_grid_the_cell_and_the_namespace(section, fake_frontend, original):
    keeper = section.frame_keeper
    wrangler = keeper.wrangler
    add = AddColumn(frame_keeper=keeper)
    wrangler.display_transformation(add)
    assert wrangler.side_window_outlet.does_display(add)
    add.execute()
    assert grid_columns(wrangler) == ["a_index", "a", "b", "ones"]

    pick = PickColumn(frame_keeper=keeper)
    pick.new_df_name_input.value = "picked"
    pick.execute()
    assert grid_columns(wrangler) == ["ones"]
    assert section.tab_windows[0].tab.title == "picked"

    messages = exports(fake_frontend, wrangler)
    assert len(messages) == 2
    code = messages[-1]["code_export"]
    assert code.startswith("orig = orig.rename_axis(index='a_index').reset_index()\n# Step: Added column ones\n")
    assert code.endswith("\npicked")
    namespace = rebuilt(code, original)
    pd.testing.assert_frame_equal(namespace["picked"], keeper.get_current_df())
    assert keeper.symbols["picked"] is keeper.get_current_df()

    keeper.undo()
    assert grid_columns(wrangler) == ["a_index", "a", "b", "ones"]
    namespace = rebuilt(exports(fake_frontend, wrangler)[-1]["code_export"], original)
    pd.testing.assert_frame_equal(namespace["orig"], keeper.get_current_df())


def test_edit_last_step_opens_the_form_and_executing_it_again_updates_the_step(section, original, usage_log):
    keeper = section.frame_keeper
    wrangler = keeper.wrangler
    first = AddColumn(frame_keeper=keeper)
    first.execute()
    second = AddColumn(frame_keeper=keeper)
    second.execute()
    button = keeper.render_steps().children[-1]
    button.test_click()
    assert wrangler.side_window_outlet.does_display(second)

    second.column = "twos"
    second.execute()  # runs on the DataFrame before it
    assert keeper.transformations == [first, second]
    assert list(keeper.get_current_df().columns) == ["a_index", "a", "b", "ones", "twos"]
    code = keeper.get_transformations_code() + keeper.get_current_df_name()
    pd.testing.assert_frame_equal(rebuilt(code, original)["orig"], keeper.get_current_df())


# --- What the tab offers ------------------------------------------------------


def test_the_tab_offers_the_compiled_transformations_and_the_plugins():
    offered = plugins.get_main_tab_transformations()
    labels = [label for label, _cls in offered]
    assert ("Change data type", ColumnTypeChanger) in offered
    assert ("To Integer", ToIntegerTransformer) in offered
    assert ("Bulk change data types", MultiColumnRetype) in offered
    assert len(set(labels)) == len(labels)
    assert labels == sorted(labels, key=str.casefold)
    assert all(issubclass(cls, Transformation) for _label, cls in offered)


class OwnName(Transformation):
    name = "Own name"


class WithTitle(Transformation):
    modal_title = "Titled step"


class CSVCleanUp(Transformation):
    pass


class TwinA(Transformation):
    modal_title = "Twin"


class TwinB(Transformation):
    modal_title = "Twin"


class SnippetBase(Transformation):
    """A base for others: not offered."""


class _Private(Transformation):
    pass


class SomeLoader(Loader):
    pass


@pytest.fixture
def fake_transformations_module(monkeypatch):
    module = types.ModuleType("morvantis.transformations.fake")
    for cls in (OwnName, WithTitle, CSVCleanUp, TwinA, TwinB, SnippetBase, _Private, SomeLoader):
        cls.__module__ = module.__name__
        setattr(module, cls.__name__, cls)
    module.Transformation = Transformation  # imported, not defined there
    module.HELPER = object()
    monkeypatch.setattr(plugins, "_transformation_modules", [module])
    return module


def test_transformations_package_classes_are_offered_under_readable_labels(fake_transformations_module):
    ours = {
        cls: label
        for label, cls in plugins.get_main_tab_transformations()
        if cls.__module__ == fake_transformations_module.__name__
    }
    assert ours == {
        OwnName: "Own name",
        WithTitle: "Titled step",
        CSVCleanUp: "CSV clean up",
        TwinA: "Twin (TwinA)",
        TwinB: "Twin (TwinB)",
    }


# --- Using the tab ----------------------------------------------------------------


@pytest.fixture
def texts(sync_mode, fake_frontend):
    df = pd.DataFrame({"city": ["Oslo", "Lima"], "visitors": ["1200", "830"]})
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    section = TabSection(keeper)
    section.add_tab(Wrangler(frame_keeper=keeper, parent_tabs=section), closable=False)
    return keeper.wrangler


def shown(widget):
    return "morvantis-hidden" not in widget._dom_classes


def dtype_of(wrangler, column):
    return {c["name"]: c["dtype"] for c in wrangler.grid.data["columns"]}[column]


def open_column_type_change(wrangler):
    picker = wrangler.transformation_picker
    picker.test_type("change data")
    picker.test_pick("Change data type")
    (step,) = wrangler.side_window_outlet.displayed_views()
    return step


def test_a_picked_transformation_changes_the_grid_and_undo_and_redo_follow(texts, fake_frontend):
    wrangler, picker, side = texts, texts.transformation_picker, texts.side_window_outlet
    assert wrangler.undo_button.disabled and wrangler.redo_button.disabled
    assert not side.is_visible() and shown(picker)

    step = open_column_type_change(wrangler)
    assert isinstance(step, ColumnTypeChanger) and step.frame_keeper is wrangler.frame_keeper
    assert side.is_visible() and not shown(picker)
    assert picker.search == "" and len(picker.matching_labels()) > 2

    step.test_set_column_name("visitors")
    step.test_set_target_dtype("int64")
    step.execute_button.click()
    assert dtype_of(wrangler, "visitors") == "int16"
    assert not side.is_visible() and shown(picker)  # the form was for the old DataFrame
    assert not wrangler.undo_button.disabled and wrangler.redo_button.disabled
    steps = wrangler.steps_outlet.children[0].children
    assert steps[0].value == "<b>Change data type</b> of visitors to Integer"
    assert "pd.to_numeric(df['visitors']" in exports(fake_frontend, wrangler)[-1]["code_export"]

    wrangler.undo_button.click()
    assert dtype_of(wrangler, "visitors") == "object"
    assert wrangler.undo_button.disabled and not wrangler.redo_button.disabled
    assert "nothing to show" in wrangler.steps_outlet.children[0].value
    assert exports(fake_frontend, wrangler)[-1]["code_export"] == ""

    wrangler.redo_button.click()
    assert dtype_of(wrangler, "visitors") == "int16"
    assert not wrangler.undo_button.disabled and wrangler.redo_button.disabled


def test_a_replaced_steps_view_leaves_its_box_and_then_closes(texts, fake_frontend, monkeypatch):
    # The page must never be told to show a widget that is gone: the box lets
    # go of the old view before the old view closes.
    import ipywidgets

    wrangler = texts
    first = wrangler.steps_outlet.children[0]
    events = []
    close = ipywidgets.Widget.close
    monkeypatch.setattr(ipywidgets.Widget, "close", lambda widget: events.append(("close", widget)) or close(widget))
    wrangler.steps_outlet.observe(lambda change: events.append(("children", change["new"])), names="children")
    step = open_column_type_change(wrangler)
    step.test_set_column_name("visitors")
    step.test_set_target_dtype("int64")
    step.execute_button.click()
    second = wrangler.steps_outlet.children[0]
    assert second is not first
    assert first.comm is None and first.layout.comm is None
    shown_at = events.index(("children", (second,)))
    assert shown_at < events.index(("close", first))
    for _ in range(20):  # a long session keeps one steps view
        wrangler.undo_button.click()
        wrangler.redo_button.click()
    assert len(wrangler.steps_outlet.children) == 1 and second.comm is None


@pytest.mark.parametrize(
    "search, expected",
    [
        ("", None),  # everything, in label order
        ("DATA TYPE", ["Bulk change data types", "Change data type"]),  # case does not count
        ("change data", ["Change data type", "Bulk change data types"]),  # prefix matches first
        ("type bulk", ["Bulk change data types"]),  # every word, in any order
        ("  integer   (8", ["To Integer (8-bit)", "To Unsigned Integer (8-bit)"]),
        ("no such step", []),
    ],
)
def test_the_search_narrows_the_list(texts, search, expected):
    # The browser draws the same matches (tests/browser/test_transformation_picker_in_lab.py).
    picker = texts.transformation_picker
    picker.test_type(search)
    everything = [label for label, _cls in plugins.get_main_tab_transformations()]
    assert picker.matching_labels() == (everything if expected is None else expected)
    assert picker.no_match_text == NO_MATCH_TEXT


MATCHING_CASES = json.loads((Path(__file__).parent / "picker_matching_cases.json").read_text(encoding="utf-8"))


@pytest.mark.parametrize("case", MATCHING_CASES["cases"], ids=lambda case: ascii(case["search"]))
def test_the_search_folds_case_as_the_page_does(case):
    # The same table drives the page's search (tests/browser/test_transformation_picker_in_lab.py):
    # "strasse" finds "Straße", a final sigma is a sigma, ligatures and full-width letters
    # are their plain letters, and only white space that both sides know separates words.
    picker = TransformationPicker({label: object for label in MATCHING_CASES["labels"]}, on_pick=None)
    picker.test_type(case["search"])
    assert picker.matching_labels() == case["expected"]
    picker.close()


def test_enter_in_the_search_opens_the_first_match_and_nothing_without_one(texts):
    picker, side = texts.transformation_picker, texts.side_window_outlet
    picker.test_type("nothing like this")
    picker.test_submit()
    assert side.displayed_views() == []
    picker.test_type("bulk")
    picker.test_submit()
    assert [type(view) for view in side.displayed_views()] == [MultiColumnRetype]
    assert picker.search == ""  # the whole list again for the next pick


def test_a_plugin_defined_later_is_offered_by_a_new_tab(texts):
    class LaterStep(plugins.TransformationPlugin):
        name = "A step defined later"

    try:
        keeper = texts.frame_keeper
        wrangler = Wrangler(frame_keeper=keeper, parent_tabs=keeper.tab_section)
        assert "A step defined later" in wrangler.transformation_picker.labels
    finally:
        LaterStep.name = ""  # leave the registry as it was for other tests


def test_closing_the_side_window_brings_the_picker_back(texts):
    side = texts.side_window_outlet
    open_column_type_change(texts)
    side.close_button.test_click()
    assert side.displayed_views() == [] and not side.is_visible()
    assert shown(texts.transformation_picker)


def descriptions(picker):
    return {entry["label"]: entry["description"] for entry in picker.entries}


def test_every_entry_of_the_picker_shows_its_description(texts):
    entries = descriptions(texts.transformation_picker)
    assert entries["Bulk change data types"] == MultiColumnRetype.description
    # Without a description of its own, the first line of the class documentation explains it.
    assert entries["Change data type"] == "Change the data type of a single column."
    for label, description in entries.items():
        assert description.strip(), f"{label} has no description"


def test_descriptions_go_to_the_browser_as_text(texts):
    # The browser shows them as text (tests/browser/test_transformation_picker_in_lab.py).
    class Marked(plugins.TransformationPlugin):
        name = "A marked step"
        description = "Turns <b>x</b> & y"

    try:
        keeper = texts.frame_keeper
        wrangler = Wrangler(frame_keeper=keeper, parent_tabs=keeper.tab_section)
        assert descriptions(wrangler.transformation_picker)["A marked step"] == "Turns <b>x</b> & y"
    finally:
        Marked.name = ""


@pytest.mark.parametrize("label", ["No such step", None, 3])
def test_a_pick_of_a_label_not_offered_opens_nothing(texts, label):
    # A page drawn before the offer changed may still send it.
    texts.transformation_picker.test_pick(label)
    assert texts.side_window_outlet.displayed_views() == []
    assert not texts.side_window_outlet.is_visible()


def test_an_interface_opens_at_most_150_widgets(sync_mode):
    import ipywidgets

    from morvantis.wrangler import create_dataframe_ui

    df = pd.DataFrame({"a": range(5), "b": list("vwxyz"), "c": pd.date_range("2024-01-01", periods=5)})
    create_dataframe_ui(df, {"df": df})  # what loads once per process
    before = len(ipywidgets.widgets.widget._instances)
    interface = create_dataframe_ui(df, {"df": df})
    made = len(ipywidgets.widgets.widget._instances) - before
    assert made <= 150
    picker = interface.frame_keeper.wrangler.transformation_picker
    assert picker.comm is not None and len(picker.entries) > 20  # every entry, in one widget


def test_the_grid_takes_the_width_while_no_form_is_open(texts):
    body = texts._body
    assert "morvantis-wrangler-form-open" not in body._dom_classes
    open_column_type_change(texts)
    assert "morvantis-wrangler-form-open" in body._dom_classes
    texts.side_window_outlet.close_button.test_click()
    assert "morvantis-wrangler-form-open" not in body._dom_classes


def test_a_repeated_change_notice_keeps_an_open_form(texts):
    step = open_column_type_change(texts)
    texts.df_did_change()  # nothing changed since the last notice
    assert texts.side_window_outlet.does_display(step)


class BrokenOnOpen(Transformation):
    def __init__(self, **kwargs):
        raise RuntimeError("cannot <open>")


class FailingCode(Transformation):
    def render(self):
        self.set_content()

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.no_such_method()"

    def get_description(self):
        return "fails"


def test_errors_are_shown_in_the_side_window_not_lost(texts, usage_log, monkeypatch):
    side = texts.side_window_outlet
    texts.open_transformation(BrokenOnOpen)
    assert side.is_visible() and not shown(texts.transformation_picker)
    assert "cannot &lt;open&gt;" in side.error_outlet.children[0].value
    side.error_outlet.children[1].click()  # the error's own close control
    assert not side.is_visible() and shown(texts.transformation_picker)

    # As in a notebook: the step runs in the background and its error shows in its window.
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    failing = FailingCode(frame_keeper=texts.frame_keeper)
    texts.display_transformation(failing)
    failing.execute()
    for thread in threading.enumerate():
        if thread.name == "morvantis-execute":
            thread.join(timeout=10)
    assert side.does_display(failing) and side.is_visible()  # the form stays with its error
    assert "no_such_method" in side.error_outlet.children[0].value
    assert texts.frame_keeper.transformations == []


# --- every view of the package is reachable from the main tab ------------------


def _package_classes(package_name, base):
    """The public classes derived from `base` that the modules of the package define."""
    import importlib
    import pkgutil

    package = importlib.import_module(package_name)
    found = []
    for info in pkgutil.iter_modules(package.__path__, package_name + "."):
        module = importlib.import_module(info.name)
        found += [cls for cls in vars(module).values()
                  if isinstance(cls, type) and issubclass(cls, base) and cls.__module__ == module.__name__
                  and not cls.__name__.startswith("_") and not cls.__name__.endswith("Base")]
    return found


def test_the_toolbar_opens_every_tab_view_of_the_one_list(texts):
    import importlib

    from morvantis.wrangler import TAB_VIEWS

    assert [label for label, _module, _name in TAB_VIEWS] == ["Pivot table", "Create plot", "Explore"]
    assert [button.description for button in texts.tab_view_buttons] == [label for label, *_ in TAB_VIEWS]
    windows = texts.parent_tabs.tab_windows
    for button, (label, module, class_name) in zip(texts.tab_view_buttons, TAB_VIEWS):
        before = len(windows)
        button.test_click()
        assert not texts.side_window_outlet.is_visible(), label  # no error shown
        assert len(windows) == before + 1, label
        (view,) = windows[-1].displayed_views()
        assert type(view) is getattr(importlib.import_module(module), class_name)


def test_every_transformation_and_plugin_of_the_package_is_offered_with_its_description(texts):
    offered = dict(plugins.get_main_tab_transformations())
    # A plug-in names itself; the classes without a name of their own are its bases.
    package_plugins = [cls for cls in _package_classes("morvantis.transformation_plugins", Transformation)
                       if cls.__dict__.get("name")]
    package_classes = _package_classes("morvantis.transformations", Transformation) + package_plugins
    assert package_classes and set(package_classes) <= set(offered.values())
    entries = descriptions(texts.transformation_picker)
    assert list(entries) == list(offered)
    for label, description in entries.items():
        assert description.strip(), f"{label} has no description"


def test_every_loader_of_the_package_is_in_the_loaders_list():
    from morvantis.loaders.sample_frame import SampleFrame

    package_loaders = _package_classes("morvantis.loaders", Loader)
    assert SampleFrame in package_loaders
    assert set(package_loaders) <= set(plugins.get_loader_plugins())
