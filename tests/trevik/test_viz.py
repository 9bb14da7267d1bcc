"""The analysis functions of the package: from a cell they show the view in a
tab beside the main tab, and the hints they show call them again."""

import pandas as pd
import pytest

import morvantis as mvx
from morvantis.viz import AnalysisView, ColumnSummary, Overview

pytestmark = pytest.mark.usefixtures("sync_mode")


def hint_of(view):
    return view.children[0].children[0].code


@pytest.mark.parametrize("name", ["glimpse", "columns"])
def test_a_hint_run_with_mvx_rebuilds_the_same_view(name):
    sales = pd.DataFrame({"a": [1, 2], 3: ["x", "y"]})
    shown = getattr(mvx, name)(sales)
    assert isinstance(shown, AnalysisView) and shown.view_name == name
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.helper import TabSection

    keeper = FrameKeeper(sales, {"sales": sales}, df_name="sales")
    tabs = TabSection(keeper)
    view = getattr(mvx, name)(keeper.get_current_df(), frame_keeper=keeper, parent_tabs=tabs)
    code = hint_of(view)
    assert code == f"mvx.{name}(sales)"
    again = eval(code, {"mvx": mvx, "sales": sales})
    assert isinstance(again, AnalysisView) and again.view_name == name and again.view_args == ()


def test_explore_and_column_summaries_open_as_tabs():
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.helper import TabSection
    from morvantis.wrangler import TAB_VIEWS

    assert ("Explore", "morvantis.viz", "Overview") in TAB_VIEWS
    df = pd.DataFrame({"a": [1]})
    keeper = FrameKeeper(df, {}, df_name="df")
    tabs = TabSection(keeper)
    overview = Overview(frame_keeper=keeper, parent_tabs=tabs)
    tabs.add_tab(overview)
    assert any("Glimpse" in str(getattr(w, "titles", "")) for w in _walk(tabs))
    summary = ColumnSummary(column=0, frame_keeper=keeper, parent_tabs=tabs)
    assert summary.view_args == (0,) and summary.title == "0"


def _walk(widget):
    yield widget
    for child in getattr(widget, "children", ()):
        yield from _walk(child)
