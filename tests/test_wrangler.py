"""The main DataFrame tab and its FrameKeeper working with the view framework:
real transformations executed in a tab section, the steps view's edit button
and the live code export through the tab's grid."""

import html

import numpy as np
import pandas as pd
import pytest

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.gui_outlets import Window
from morvantis.helper.panel_kinds import TabSection, Transformation
from morvantis.helper.utils import DF_NEW, DF_OLD, string_to_code
from morvantis.wrangler import Wrangler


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
