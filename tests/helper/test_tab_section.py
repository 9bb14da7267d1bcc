"""TabSection and its outlet pool OutletManager."""

import ipywidgets as widgets
import pandas as pd
import pytest

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.gui_outlets import TabWindow
from morvantis.helper.panel_kinds import OutletManager, TabSection, TabViewable
from morvantis.widgets import BrowserCheck

HIDDEN = "morvantis-hidden"
ACTIVE = "morvantis-tab-active"


class View(TabViewable):
    """A tab view that records the events its tab window passes on."""

    def __init__(self, label="view", fills=True, **kwargs):
        super().__init__(**kwargs)
        self.label = label
        self.fills = fills
        self.events = []

    def render(self):
        self.events.append("render")
        if self.fills:
            self.set_title(self.label)
            self.set_content(widgets.HTML(self.label))

    def tab_got_selected(self):
        self.events.append("selected")
        super().tab_got_selected()

    def df_did_change(self):
        self.events.append("changed")
        super().df_did_change()


@pytest.fixture
def keeper():
    return FrameKeeper(pd.DataFrame({"a": [1]}), {"x": 1}, df_name="df")


@pytest.fixture
def section(keeper):
    return TabSection(keeper)


def add(section, *labels, closable=True):
    views = [View(label) for label in labels]
    for view in views:
        section.add_tab(view, closable=closable)
    return views


def classes(widget):
    return set(widget._dom_classes)


# --- construction and header -------------------------------------------------------------


def test_new_section(keeper, section):
    assert keeper.tab_section is section and "morvantis-ui" in classes(section)
    browser_check, header, pool = section.children
    assert isinstance(browser_check, BrowserCheck) and header is section.header and pool is section.main_outlet
    assert isinstance(pool, OutletManager)
    assert section.tab_windows == [] and section.active_window is None
    assert header.children == () and classes(header) == {"morvantis-tab-header", HIDDEN}


def test_section_needs_a_frame_keeper():
    with pytest.raises(AttributeError):
        TabSection(None)


def test_tabs_activate_themselves_and_the_header_shows_from_two(section):
    (first,) = add(section, "first")
    window_1 = section.tab_windows[0]
    assert section.active_window is window_1 and HIDDEN in classes(section.header)
    assert section.header.children == (window_1.tab,) and ACTIVE in classes(window_1.tab)
    add(section, "second")
    window_2 = section.tab_windows[1]
    assert section.active_window is window_2
    assert section.header.children == (window_1.tab, window_2.tab) and HIDDEN not in classes(section.header)
    assert ACTIVE not in classes(window_1.tab) and HIDDEN in classes(window_1.outlet)
    assert ACTIVE in classes(window_2.tab) and HIDDEN not in classes(window_2.outlet)
    assert window_1.tab.title == "first"


def test_register_window_alone_changes_no_header(section):
    section.register_window("window")
    assert section.tab_windows == ["window"] and section.header.children == ()


def test_clicking_tabs_switches_and_reselects(section):
    first, second = add(section, "first", "second")
    window_1, window_2 = section.tab_windows
    first.events.clear()
    second.events.clear()
    window_1.tab.test_click()
    assert section.active_window is window_1 and first.events == ["selected"]
    assert HIDDEN in classes(window_2.outlet) and HIDDEN not in classes(window_1.outlet)
    before = (classes(window_1.tab), classes(window_1.outlet))
    window_1.tab.test_click()  # the active tab again
    assert first.events == ["selected", "selected"]
    assert (classes(window_1.tab), classes(window_1.outlet)) == before


def test_selection_renders_an_outdated_view(section):
    first, second = add(section, "first", "second")
    section.df_did_change()
    assert first.events[-1] == "changed" and second.events[-1] == "changed"  # active or not
    section.tab_windows[0].tab.test_click()
    assert first.events[-2:] == ["selected", "render"]


def test_df_change_reaches_every_window_in_header_order(section):
    calls = []

    class Window_:
        def __init__(self, label):
            self.label = label

        def df_did_change(self):
            calls.append(self.label)

    section.tab_windows.extend([Window_("a"), Window_("b")])
    section.df_did_change()
    assert calls == ["a", "b"]


# --- closing tabs --------------------------------------------------------------------


@pytest.mark.parametrize(
    "close, active_before, active_after",
    [
        (2, 2, 1),  # the last tab, active: the one before it
        (1, 1, 2),  # a middle tab, active: the one to its right
        (0, 0, 1),
        (0, 2, 2),  # not active: the active one stays
    ],
)
def test_closing_a_tab(section, close, active_before, active_after):
    views = add(section, "a", "b", "c")
    windows = list(section.tab_windows)
    section.activate_tab(windows[active_before])
    for view in views:
        view.events.clear()
    windows[close].tab.test_close()
    remaining = [w for i, w in enumerate(windows) if i != close]
    assert section.tab_windows == remaining and section.active_window is windows[active_after]
    assert windows[close].outlet.children == ()
    assert section.header.children == tuple(w.tab for w in remaining)
    if close != active_before:
        assert views[active_after].events == []  # not selected again


def test_closing_the_only_tab_leaves_no_active_window(section):
    add(section, "only")
    (window,) = section.tab_windows
    window.tab.test_close()
    assert section.tab_windows == [] and section.active_window is None
    assert ACTIVE not in classes(window.tab) and section.header.children == ()
    section.show_ui()  # nothing to select
    add(section, "next")
    assert section.active_window is section.tab_windows[0]


def test_removing_an_unregistered_window_empties_its_box(section):
    add(section, "a", "b")
    box = widgets.VBox([widgets.HTML("x")])

    class Stray:
        outlet = box

    section.remove_tab(Stray())
    assert box.children == () and len(section.tab_windows) == 2


def test_unclosable_tab_has_no_close_control(section):
    add(section, "fixed", closable=False)
    with pytest.raises(ValueError):
        section.tab_windows[0].tab.test_close()


def test_show_ui_selects_the_active_tab_again(section):
    section.show_ui()  # no window: nothing happens
    first, second = add(section, "first", "second")
    second.events.clear()
    header_classes = classes(section.header)
    section.show_ui()
    assert second.events == ["selected"] and classes(section.header) == header_classes


# --- the outlet pool -------------------------------------------------------------------


def test_pool_grows_by_nesting_a_batch_into_the_anchor():
    pool = OutletManager()
    first_batch = list(pool.outlets)
    assert len(first_batch) == 10 and pool.children == tuple(first_batch)
    handed = []
    for _ in range(9):
        box = pool.get_new_outlet()
        box.children = [widgets.HTML("content")]
        handed.append(box)
    assert handed == first_batch[:9]
    tenth = pool.get_new_outlet()
    assert len(pool.outlets) == 20 and pool.outlets[:10] == first_batch
    assert first_batch[9].children == tuple(pool.outlets[10:]) and tenth is pool.outlets[10]
    assert pool.children == tuple(first_batch)


def test_pool_hands_out_the_lowest_empty_box_again():
    pool = OutletManager()
    first = pool.get_new_outlet()
    assert pool.get_new_outlet() is first  # still empty
    first.children = [widgets.HTML("x")]
    second = pool.get_new_outlet()
    second.children = [widgets.HTML("y")]
    first.children = []
    assert pool.get_new_outlet() is first
    assert pool._get_index_of_empty_outlet() == 0


def test_tab_window_occupies_its_box_even_before_content_arrives(section):
    late = View("late", fills=False)
    section.add_tab(late)
    (window,) = section.tab_windows
    assert window.outlet.children == (window,)
    section.add_tab(View("next"))
    assert section.tab_windows[1].outlet is not window.outlet


def test_closed_tabs_box_is_reused(section):
    add(section, "a", "b", "c")
    closed = section.tab_windows[1]
    closed.tab.test_close()
    add(section, "d")
    assert section.tab_windows[-1].outlet is closed.outlet
    assert isinstance(section.tab_windows[-1], TabWindow)


def test_many_tabs_use_nested_batches(section):
    add(section, *[str(i) for i in range(12)])
    pool = section.main_outlet
    assert len(pool.outlets) == 20
    outlets = [w.outlet for w in section.tab_windows]
    assert len(set(map(id, outlets))) == 12 and pool.outlets[9] not in outlets
