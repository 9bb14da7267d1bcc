"""Loaders as a plug-in author writes them: loading code run in the loader's
namespace, a new FrameKeeper and a new TabSection in the parent outlet."""

import threading

import ipywidgets as widgets
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis import _environment
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import panel_kinds
from morvantis.helper.error import MorvantisError
from morvantis.helper.gui_outlets import WindowWithLoaderAndErrorModal
from morvantis.helper.panel_kinds import TabSection
from morvantis.plugins import DF_NEW, LoaderPlugin, Singleselect
from morvantis.wrangler import Wrangler


class NumbersLoader(LoaderPlugin):
    name = "Test: numbers"
    new_df_name_placeholder = "df"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.size = Singleselect(options=[("two", 2), ("three", 3)], value=2)

    def render(self):
        self.set_title("Numbers")
        self.set_content(self.size, self.new_df_name_group, self.execute_button)

    def get_code(self):
        return f"""
                    import pandas as pd
                    {DF_NEW} = pd.DataFrame({{"n": range({self.size.value})}})
                """


class CodeLoader(LoaderPlugin):
    name = "Test: code"

    def __init__(self, code="", **kwargs):
        super().__init__(**kwargs)
        self.code = code

    def render(self):
        self.set_content(self.new_df_name_group, self.execute_button)

    def get_code(self):
        return self.code


@pytest.fixture
def symbols():
    return {"user": 1}


def test_placeholders_and_widgets():
    assert LoaderPlugin.new_df_name_placeholder == "data"
    assert CodeLoader().new_df_name_input.value == "data"
    loader = NumbersLoader()
    assert loader.new_df_name_input.value == "df" and loader.new_df_name_input.description == "Dataframe name"
    assert loader.new_df_name_group.children == (loader.spacer, loader.new_df_name_input)
    assert loader.execute_button.description == "Execute"
    assert loader.frame_keeper is None and loader.parent_tabs is None


def test_keywords_frame_keeper_and_df_are_dropped():
    df = pd.DataFrame({"a": [1]})
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    assert CodeLoader(frame_keeper=keeper).frame_keeper is None
    assert CodeLoader(df=df, symbols={"df": df}).frame_keeper is None


def test_final_code_is_dedented_and_names_the_new_dataframe():
    loader = NumbersLoader()
    loader.new_df_name_input.value = "  numbers "
    assert loader.get_final_code() == "\nimport pandas as pd\nnumbers = pd.DataFrame({\"n\": range(2)})\n"
    code = "\n" + " " * 20 + f"{DF_NEW} = 1\n" + " " * 20 + "x = 2\n" + " " * 16
    assert CodeLoader(code=code).get_final_code() == "\ndata = 1\nx = 2\n"


def test_execution_builds_frame_keeper_and_section(sync_mode, symbols):
    box = widgets.VBox()
    loader = NumbersLoader(symbols=symbols, parent_outlet=box)
    loader.new_df_name_input.value = " numbers "
    loader.execute()
    loaded = symbols["numbers"]
    assert_frame_equal(loaded, pd.DataFrame({"n": range(2)}))
    keeper = loader.frame_keeper
    assert keeper.df is loaded and keeper.symbols is symbols and keeper.get_current_df_name() == "numbers"
    assert keeper._setup_code == loader.get_final_code().strip() + "\n"
    (section,) = box.children
    assert isinstance(section, TabSection) and keeper.tab_section is section
    own, main = section.tab_windows
    assert own.view is loader and isinstance(main.view, Wrangler) and section.active_window is main
    assert not own.tab.closable and not main.tab.closable and loader.outlet is own


def test_second_execution_replaces_section_and_passes_the_initial_user_code(sync_mode, symbols):
    box = widgets.VBox()
    loader = NumbersLoader(symbols=symbols, parent_outlet=box)
    loader.execute()
    first = loader.frame_keeper
    first.set_initial_user_code("the cell before")
    loader.size.value = 3
    loader.execute_button.test_click()
    second = loader.frame_keeper
    assert second is not first and second.get_initial_user_code() == "the cell before"
    assert len(second.get_current_df()) == 3 and second.transformations == []
    (section,) = box.children
    assert second.tab_section is section


@pytest.mark.parametrize("typed", ["", "a b", "1df", "class", "<b>", "pd", "np"])
def test_invalid_name_is_refused_before_any_code_runs(sync_mode, symbols, typed):
    loader = CodeLoader(code=f"{DF_NEW} = 1\nran = True", symbols=symbols)
    loader.new_df_name_input.value = typed
    with pytest.raises(MorvantisError, match="is invalid because it is not a valid name"):
        loader.execute()
    assert "ran" not in symbols and loader.frame_keeper is None


@pytest.mark.parametrize(
    "code, message",
    [
        ("x = 1", "The code did not create a variable named <b>data</b>"),
        (f"{DF_NEW} = '<text>'", "The code did not create a dataframe named <b>data</b>: it is an object of the type <b>str</b>"),
        (f"{DF_NEW} = None", "The code did not create a dataframe named <b>data</b>: it is an object of the type <b>NoneType</b>"),
    ],
)
def test_code_that_binds_no_dataframe_fails_clearly(sync_mode, symbols, code, message):
    box = widgets.VBox([widgets.HTML("before")])
    loader = CodeLoader(code=code, symbols=symbols, parent_outlet=box)
    with pytest.raises(MorvantisError) as info:
        loader.execute()
    assert str(info.value) == message
    assert loader.frame_keeper is None and box.children[0].value == "before"


def test_a_series_is_accepted(sync_mode, symbols):
    loader = CodeLoader(code=f"import pandas as pd\n{DF_NEW} = pd.Series([1, 2])", symbols=symbols)
    loader.execute()
    assert list(loader.frame_keeper.get_current_df().columns) == ["0"]


def test_failing_code_keeps_frame_keeper_and_outlet(sync_mode, symbols):
    box = widgets.VBox([widgets.HTML("before")])
    loader = CodeLoader(code="partial = 1\nraise KeyError('x')", symbols=symbols, parent_outlet=box)
    with pytest.raises(KeyError):
        loader.execute()
    assert symbols["partial"] == 1 and loader.frame_keeper is None and box.children[0].value == "before"


def test_loaders_without_arguments_share_namespace_and_box(sync_mode):
    first = CodeLoader(code=f"shared_name = 5\n{DF_NEW} = __import__('pandas').DataFrame({{'a': [1]}})")
    second = CodeLoader(code=f"{DF_NEW} = __import__('pandas').DataFrame({{'b': [shared_name]}})")
    try:
        assert first.symbols is second.symbols and first._parent_outlet is second._parent_outlet
        first.execute()
        second.execute()
        (section,) = second._parent_outlet.children
        assert section is second.frame_keeper.tab_section
        assert second.frame_keeper.get_current_df()["b"].tolist() == [5]
    finally:
        first.symbols.clear()
        first._parent_outlet.children = []


def test_get_code_must_be_overridden(sync_mode):
    class Bare(LoaderPlugin):
        pass

    with pytest.raises(NotImplementedError):
        Bare(symbols={"x": 1}).execute()


def test_displaying_a_loader_uses_the_notebook_namespace(monkeypatch, sync_mode):
    from morvantis.setup import user_symbols

    notebook = {"in_notebook": True}
    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: notebook)
    shown = []
    monkeypatch.setattr(panel_kinds, "display", shown.append)
    loader = NumbersLoader(symbols={"other": 1})
    loader._ipython_display_()
    (window,) = shown
    assert isinstance(window, WindowWithLoaderAndErrorModal) and loader._parent_outlet is window
    assert loader.symbols is notebook and window.does_display(loader)
    loader.execute()
    assert "df" in notebook and window.children == (loader.frame_keeper.tab_section,)


def test_async_failure_shows_in_the_window(monkeypatch):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    window = WindowWithLoaderAndErrorModal()
    loader = CodeLoader(code="raise ValueError('no file <here>')", symbols={"x": 1}, parent_outlet=window)
    loader.render_in(window)
    before = list(threading.enumerate())
    loader.execute()  # raises nothing
    for thread in threading.enumerate():
        if thread.name == "morvantis-execute" and thread not in before:
            thread.join(timeout=10)
    assert "no file &lt;here&gt;" in window.error_outlet.children[0].value
    assert loader.frame_keeper is None


def test_execution_writes_the_loading_code_into_the_cell(sync_mode, symbols, monkeypatch):
    # Without a step yet: the notebook, run again from the top, loads again.
    sent = []
    monkeypatch.setattr(widgets.Widget, "send", lambda self, content, buffers=None: sent.append(content))
    loader = NumbersLoader(symbols=symbols, parent_outlet=widgets.VBox())
    loader.execute()
    (export,) = [message for message in sent if message.get("type") == "mvx_live_code_export"]
    code = export["code_export"]
    assert code.startswith("import pandas as pd\n") and "df = pd.DataFrame" in code and code.endswith("df")
    namespace = {}
    exec(code, namespace)
    assert_frame_equal(namespace["df"], loader.frame_keeper.get_current_df())
