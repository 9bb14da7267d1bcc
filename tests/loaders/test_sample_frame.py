"""The sample-data loader: its inputs, its code, and what executing it starts."""

import ipywidgets as widgets
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

import morvantis as mvx
from morvantis.helper.gui_outlets import Window
from morvantis.helper.panel_kinds import TabSection
from morvantis.loaders.sample_frame import SampleFrame
from morvantis.plugins import DF_NEW, LoaderPlugin, get_loader_plugins
from morvantis.wrangler import Wrangler

TITANIC = "pd.read_csv(mvx.titanic_csv)"
SALES = "pd.read_csv(mvx.sales_csv)"


def test_a_new_loader():
    loader = SampleFrame()
    assert isinstance(loader, LoaderPlugin) and SampleFrame in get_loader_plugins()
    assert SampleFrame.name == "Load dummy data" and SampleFrame.new_df_name_placeholder == "df"
    assert loader.dataset.value == TITANIC and loader.new_df_name_input.value == "df"
    assert loader.dataset.label.startswith("Titanic dataset")
    assert loader.dataset._options_labels == (
        "Titanic dataset - Each row is a passenger on the Titanic - often used for classifications",
        "Sales dataset - Timeseries dataset - each row is a monthly sales figure for various products",
    )
    assert loader.dataset.layout.width == "400px"  # "xl"


@pytest.mark.parametrize("value", [TITANIC, SALES])
def test_code_character_for_character(value):
    loader = SampleFrame()
    loader.dataset.test_pick(value)
    code = loader.get_code()
    assert code == f"\n{' ' * 20}import pandas as pd\n{' ' * 20}{DF_NEW} = {value}\n{' ' * 16}"
    assert len(code) == 81 + len(str(DF_NEW)) + len(value)
    assert loader.get_final_code() == f"\nimport pandas as pd\ndf = {value}\n"


def test_render_shows_four_widgets_under_the_title():
    loader = SampleFrame()
    window = Window()
    loader.render_in(window)
    assert "Load dummy data" in window.title_outlet.value
    (box,) = window.content_outlet.children
    text, dataset, name_group, button = box.children
    assert isinstance(text, widgets.HTML) and text.value == "Load a dummy data set for testing morvantis"
    assert dataset is loader.dataset and name_group is loader.new_df_name_group
    assert button is loader.execute_button and button.description == "Execute"


def test_execute_binds_the_titanic_table_and_opens_the_tabs(sync_mode):
    symbols = {"mvx": mvx}
    box = widgets.VBox()
    loader = SampleFrame(symbols=symbols, parent_outlet=box)
    loader.execute_button.test_click()
    assert_frame_equal(symbols["df"], pd.read_csv(mvx.titanic_csv))
    keeper = loader.frame_keeper
    assert keeper.df is symbols["df"] and keeper.get_current_df_name() == "df"
    assert keeper._setup_code == "import pandas as pd\ndf = pd.read_csv(mvx.titanic_csv)\n"
    (section,) = box.children
    assert isinstance(section, TabSection) and keeper.tab_section is section
    own, main = section.tab_windows
    assert own.view is loader and isinstance(main.view, Wrangler)
    assert not own.tab.closable and not main.tab.closable


def test_executing_again_starts_anew_on_the_sales_table(sync_mode):
    symbols = {"mvx": mvx, "sales": "an older value"}
    box = widgets.VBox()
    loader = SampleFrame(symbols=symbols, parent_outlet=box)
    loader.execute()
    first = loader.frame_keeper
    loader.dataset.test_pick(SALES)
    loader.new_df_name_input.test_type(" sales ")
    loader.new_df_name_input.test_submit()
    assert_frame_equal(symbols["sales"], pd.read_csv(mvx.sales_csv))
    assert loader.frame_keeper is not first and loader.frame_keeper.get_current_df_name() == "sales"
    assert loader.frame_keeper.transformations == []
    (section,) = box.children
    assert section is loader.frame_keeper.tab_section


def test_without_mvx_the_name_error_reaches_the_caller(sync_mode):
    symbols = {}
    box = widgets.VBox([widgets.HTML("before")])
    loader = SampleFrame(symbols=symbols, parent_outlet=box)
    with pytest.raises(NameError, match="mvx"):
        loader.execute()
    assert "df" not in symbols and loader.frame_keeper is None
    assert box.children[0].value == "before"


def test_keywords_only_and_a_python_subclass_overrides_the_code():
    class Smaller(SampleFrame):
        def get_code(self):
            return f"{DF_NEW} = {self.dataset.value}.head(3)"

    loader = Smaller()
    assert loader.get_final_code() == f"df = {TITANIC}.head(3)"
    with pytest.raises(TypeError):
        SampleFrame({})  # keywords only
