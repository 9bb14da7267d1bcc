"""The live code export of FrameKeeper: the accumulated code, the message to
the front end, the binding of step results in the user's namespace, and the
round trip: the exported code rebuilds the current DataFrame from the user's
original object."""

import textwrap

import numpy as np
import pandas as pd
import pytest

from morvantis import config
from morvantis.frame_keeper import FrameKeeper, remove_html_tags
from morvantis.helper.utils import DF_NEW, DF_OLD, replace_code_placeholder

# The flattening line of the exported code calls Index.ravel(), which pandas 1.5
# marks as changing in a later release.
pytestmark = pytest.mark.filterwarnings("ignore:Index.ravel returning ndarray:FutureWarning")


class Grid:
    def __init__(self):
        self.messages = []

    def send(self, message):
        self.messages.append(message)


class MainTab:
    def __init__(self, keeper):
        self.grid = Grid()
        keeper.register_wrangler(self)

    def df_did_change(self):
        pass

    @property
    def last_code(self):
        return self.grid.messages[-1]["code_export"]


class CodeStep:
    """A step that executes like a transformation: its code, written with the
    placeholders, runs on a copy of its input DataFrame inside a copy of the
    user's namespace; then it hands itself to the manager."""

    def __init__(self, keeper, code, description="step", new_df_name=None):
        self.keeper = keeper
        self.code = textwrap.dedent(code).strip()
        self.description = description
        self.new_df_name = new_df_name
        self.result = None

    def execute(self):
        keeper = self.keeper
        is_update = self.result is not None
        old_name = keeper.get_penultimate_df_name() if is_update else keeper.get_current_df_name()
        input_df = keeper.get_penultimate_df() if is_update else keeper.get_current_df()
        new_name = self.new_df_name or old_name
        namespace = dict(keeper.symbols, pd=pd, np=np)
        namespace[old_name] = input_df.copy()
        exec(replace_code_placeholder(self.code, old_df_name=old_name, new_df_name=new_name), namespace)
        self.result = {
            "result_df": namespace[new_name],
            "description": self.description,
            "code": self.code,
            "type": "CodeStep",
            "old_df_name": old_name,
            "new_df_name": new_name,
            "preview_columns_selection": keeper.get_preview_columns_selection(),
        }
        keeper.update_transformation(self)
        return self


def record_step(keeper, result_df=None, code="", description="step", old_df_name="df", new_df_name="df"):
    class Step:
        pass

    step = Step()
    step.result = {
        "result_df": pd.DataFrame({"a": [1]}) if result_df is None else result_df,
        "description": description,
        "code": code,
        "type": "Step",
        "old_df_name": old_df_name,
        "new_df_name": new_df_name,
        "preview_columns_selection": None,
    }
    keeper.update_transformation(step)
    return step


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


@pytest.fixture
def symbols(df):
    return {"df": df}


@pytest.fixture
def keeper(df, symbols):
    return FrameKeeper(df, symbols)


@pytest.fixture
def tab(keeper):
    return MainTab(keeper)


# --- Message and accumulated code ---------------------------------------------------


def test_message_carries_the_code_and_the_initial_user_code(keeper, tab):
    CodeStep(keeper, f"{DF_NEW} = {DF_OLD}.head(2)", description="<b>Head</b>").execute()
    message = tab.grid.messages[-1]
    assert list(message) == ["type", "code_export", "initial_user_code"]
    assert message == {
        "type": "mvx_live_code_export",
        "code_export": "# Step: Head\ndf = df.head(2)\n\ndf",
        "initial_user_code": "",
    }
    keeper.set_initial_user_code("df")
    keeper.undo()
    assert tab.grid.messages[-1] == {"type": "mvx_live_code_export", "code_export": "", "initial_user_code": "df"}


def test_full_export_with_setup_code_normalization_and_two_steps():
    series = pd.Series([1, 2])
    keeper = FrameKeeper(series, {"s": series}, setup_code="import math ")
    tab = MainTab(keeper)
    CodeStep(keeper, f"{DF_NEW} = {DF_OLD}.assign(b=2)", description="<b>Add</b> column").execute()
    CodeStep(keeper, f"{DF_NEW} = {DF_OLD}.head(1)", description="Head", new_df_name="t").execute()
    assert tab.last_code == textwrap.dedent(
        """\
        import math
        s = s.to_frame()
        s.columns = [str(column) for column in s.columns]
        # Step: Add column
        s = s.assign(b=2)

        # Step: Head
        t = s.head(1)

        t"""
    )
    config.set_option("global.export_transformation_descriptions", False)
    keeper.redo()  # moves nothing, exports again
    assert tab.last_code.endswith("s = s.assign(b=2)\nt = s.head(1)\nt")


def test_initial_normalization_code_for_every_flag(tab):
    obj = pd.DataFrame(
        [[1, 2, 3]], columns=pd.MultiIndex.from_tuples([(1, "a"), (1, "a"), (2, "b")]), index=pd.Index([9], name="i")
    )
    keeper = FrameKeeper(obj, {"raw": obj})
    assert keeper.get_transformations_code() == textwrap.dedent(
        """\
        raw.columns = ["_".join([str(index) for index in multi_index]) for multi_index in raw.columns.ravel()]
        raw = raw.reset_index()
        raw.columns = ['i', '1_a', '1_a_2', '2_b']
        """
    )
    series = pd.Series([1], name=("x", 1))
    assert FrameKeeper(series, {"ser": series}).get_transformations_code() == textwrap.dedent(
        """\
        ser = ser.to_frame()
        ser.columns = ["_".join([str(index) for index in multi_index]) for multi_index in ser.columns.ravel()]
        """
    )
    ints = pd.DataFrame([[1, 2]], columns=[1, 2])
    assert FrameKeeper(ints, {"ints": ints}).get_transformations_code() == (
        "ints.columns = [str(column) for column in ints.columns]\n"
    )


def test_labels_in_the_rename_line_are_safe_literals():
    class Sneaky(str):
        def __repr__(self):
            return "__import__('os').system('echo owned')"

    obj = pd.DataFrame([[1, 2]], columns=pd.Index([Sneaky("a"), Sneaky("a")], dtype=object))
    keeper = FrameKeeper(obj, {"obj": obj})
    assert keeper.get_transformations_code() == "obj.columns = ['a', 'a_2']\n"


def test_export_off_sends_empty_code_and_binds_only_the_initial_object(df, symbols):
    config.set_option("global.show_live_code_export", False)
    keeper = FrameKeeper(df, symbols)
    tab = MainTab(keeper)
    CodeStep(keeper, f"{DF_NEW} = {DF_OLD}.head(1)", new_df_name="small").execute()
    assert tab.grid.messages == [{"type": "mvx_live_code_export", "code_export": "", "initial_user_code": ""}]
    assert "small" not in symbols and symbols["df"] is df


def test_no_steps_no_code_and_the_initial_name_is_bound_again(keeper, tab, symbols, df):
    record_step(keeper, new_df_name="df")
    assert symbols["df"] is not df
    keeper.undo()
    assert tab.last_code == ""
    assert symbols["df"] is df


def test_white_space_setup_code_still_names_the_dataframe(df, symbols):
    keeper = FrameKeeper(df, symbols, setup_code="   ")
    tab = MainTab(keeper)
    keeper.undo()
    assert tab.last_code == "\ndf"


def test_step_with_empty_code_contributes_one_line_break(keeper, tab):
    config.set_option("global.export_transformation_descriptions", False)
    record_step(keeper, code="")
    assert tab.last_code == "\ndf"


@pytest.mark.parametrize(
    "raw_html, text",
    [
        ("<b>Drop</b> column <i>a</i>", "Drop column a"),
        ("plain text", "plain text"),
        ("a &lt; b", "a &lt; b"),
        ("<b\n>kept</b>", "<b\n>kept"),
        ("1 < 2 and 3 > 2", "1  2"),
    ],
)
def test_remove_html_tags(raw_html, text):
    assert remove_html_tags(raw_html) == text


def test_a_description_with_line_breaks_stays_inside_its_comment(keeper, tab):
    description = "Renamed <b>a\nb</b>\r\nimport sys; sys.exit(3)\u2028x"
    record_step(keeper, code=f"{DF_NEW} = {DF_OLD}.copy()", description=description)
    code = tab.last_code
    assert code.split("\n")[0] == "# Step: Renamed a b  import sys; sys.exit(3) x"
    assert code.splitlines()[1:] == ["df = df.copy()", "", "df"]
    namespace = {"df": pd.DataFrame({"a": [1]})}
    exec(code, namespace)  # nothing of the description runs


def test_two_steps_with_the_same_name_leave_the_later_result_bound(keeper, symbols):
    record_step(keeper, new_df_name="out")
    later = record_step(keeper, new_df_name="out")
    assert symbols["out"] is later.result["result_df"]


def test_released_steps_never_bind_none(df, monkeypatch):
    monkeypatch.setitem(config._values, "global.undo_levels", 1)
    symbols = {"df": df, "first": "the user's own value"}
    keeper = FrameKeeper(df, symbols)
    record_step(keeper, new_df_name="first")
    record_step(keeper, new_df_name="second")
    symbols["first"] = "the user's own value"  # the user rebinds the name
    record_step(keeper, new_df_name="third")  # releases the first step
    assert keeper.transformations[0].result["result_df"] is None
    assert symbols["first"] == "the user's own value"
    assert symbols["third"] is keeper.get_current_df()


def test_names_stay_bound_after_their_step_was_undone(keeper, symbols):
    step = record_step(keeper, new_df_name="tmp")
    keeper.undo()
    assert symbols["tmp"] is step.result["result_df"]


def test_without_a_main_tab_nothing_is_sent_but_symbols_are_bound(keeper, symbols):
    step = record_step(keeper, new_df_name="out")
    assert symbols["out"] is step.result["result_df"]


def test_a_failing_operation_exports_nothing(keeper, tab, symbols):
    class Broken:
        @property
        def result(self):
            raise RuntimeError("no record")

    with pytest.raises(RuntimeError):
        keeper.update_transformation(Broken())
    assert tab.grid.messages == [] and symbols == {"df": keeper.df}


def test_a_failing_send_stops_before_the_namespace_update(keeper, tab, symbols):
    def send(message):
        raise ConnectionError("front end gone")

    tab.grid.send = send
    with pytest.raises(ConnectionError):
        record_step(keeper, new_df_name="out")
    assert len(keeper.transformations) == 1 and "out" not in symbols


def test_descriptions_option_is_read_at_every_export(keeper, tab):
    record_step(keeper, code=f"{DF_NEW} = {DF_OLD}", description="Same")
    assert tab.last_code == "# Step: Same\ndf = df\n\ndf"
    config.set_option("global.export_transformation_descriptions", False)
    keeper.update_live_code_export()
    assert tab.last_code == "df = df\ndf"


# --- Round trip --------------------------------------------------------------------

AWKWARD_INPUTS = {
    "unnamed series": pd.Series([1.5, 2.5, np.nan]),
    "named series": pd.Series([3, 1, 2], name="amount"),
    "multiindex columns": pd.DataFrame(
        np.arange(9).reshape(3, 3), columns=pd.MultiIndex.from_tuples([("a", "x"), ("a", "y"), ("b", "")])
    ),
    "duplicate labels": pd.DataFrame([[1, 2, 3], [4, 5, 6], [7, 8, 9]], columns=["a", "a", "a_2"]),
    "integer labels": pd.DataFrame([[1, 2], [3, 4], [5, 6]], columns=[10, 20]),
    "named index": pd.DataFrame({"v": [1, 2, 3]}, index=pd.Index([10, 20, 30], name="key")),
    "float index": pd.DataFrame({"v": [1, 2, 3]}, index=[0.5, 1.5, 2.5]),
    "text index": pd.DataFrame({"v": [1, 2, 3]}, index=["r1", "r2", "r3"]),
    "datetime index": pd.DataFrame({"v": [1, 2, 3]}, index=pd.date_range("2021-01-01", periods=3)),
    "index name equal to a column name": pd.DataFrame(
        {"a": [1, 2, 3], "b": [4, 5, 6]}, index=pd.Index([7, 8, 9], name="a")
    ),
    "all at once": pd.DataFrame(
        [[1, 2, 3]] * 3,
        columns=pd.MultiIndex.from_tuples([(1, "a"), (1, "a"), ("x", 2)]),
        index=pd.Index(["p", "q", "r"], name="1_a"),
    ),
    "plain": pd.DataFrame({"a": [1, 2, 3]}),
}


def rebuild(code, name, original):
    """Run exported code in a fresh namespace holding only pd, np and the
    user's original object under its name."""
    namespace = {"pd": pd, "np": np, name: original.copy(deep=True)}
    exec(code, namespace)
    return namespace


def assert_round_trip(keeper, tab, original):
    namespace = rebuild(tab.last_code, "orig", original)
    pd.testing.assert_frame_equal(namespace[keeper.get_current_df_name()], keeper.get_current_df())


@pytest.mark.parametrize("descriptions", [True, False])
@pytest.mark.parametrize("name", list(AWKWARD_INPUTS))
def test_exported_code_rebuilds_the_current_dataframe(name, descriptions):
    config.set_option("global.export_transformation_descriptions", descriptions)
    original = AWKWARD_INPUTS[name]
    before = original.copy(deep=True)
    keeper = FrameKeeper(original, {"orig": original})
    tab = MainTab(keeper)

    keeper.update_live_code_export()
    assert_round_trip(keeper, tab, original)

    CodeStep(
        keeper,
        f"""
        {DF_NEW} = {DF_OLD}.copy()
        {DF_NEW}["added"] = np.arange(len({DF_NEW}))
        """,
        description="Added column <b>added</b>",
    ).execute()
    assert_round_trip(keeper, tab, original)

    # The second step's result is a Series with a text index: its own
    # normalization code follows its code.
    CodeStep(
        keeper,
        f"{DF_NEW} = {DF_OLD}.set_index({DF_OLD}.columns[0])[{DF_OLD}.columns[-1]]",
        description="Picked the last column",
        new_df_name="result",
    ).execute()
    assert isinstance(keeper.get_current_df(), pd.DataFrame)
    assert_round_trip(keeper, tab, original)

    keeper.undo()
    assert keeper.get_current_df_name() == "orig"
    assert_round_trip(keeper, tab, original)

    keeper.redo()
    assert keeper.get_current_df_name() == "result"
    assert_round_trip(keeper, tab, original)

    # The manager never changed the caller's object.
    if isinstance(original, pd.Series):
        pd.testing.assert_series_equal(original, before)
    else:
        pd.testing.assert_frame_equal(original, before)


def test_round_trip_after_editing_the_last_step():
    original = AWKWARD_INPUTS["datetime index"]
    keeper = FrameKeeper(original, {"orig": original})
    tab = MainTab(keeper)
    CodeStep(keeper, f"{DF_NEW} = {DF_OLD}.assign(w=1)").execute()
    edited = CodeStep(keeper, f"{DF_NEW} = {DF_OLD}.head(2)", new_df_name="top").execute()
    edited.code = f"{DF_NEW} = {DF_OLD}.tail(1)"
    edited.execute()  # an update: runs on the DataFrame before it, keeps its place
    assert len(keeper.transformations) == 2 and len(keeper.get_current_df()) == 1
    assert_round_trip(keeper, tab, original)


# --- The exported cell runs in a fresh kernel ---------------------------------------


@pytest.mark.parametrize(
    "bound, code, first_lines",
    [
        ({}, f"{DF_NEW} = pd.to_numeric({DF_OLD}['a'])", ["import pandas as pd"]),
        ({"pd": pd}, f"{DF_NEW} = pd.to_numeric({DF_OLD}['a'])", []),
        ({"pd": "not pandas"}, f"{DF_NEW} = pd.to_numeric({DF_OLD}['a'])", ["import pandas as pd"]),
        ({}, f"{DF_NEW} = {DF_OLD}.assign(c=np.nan, d=pd.NA)", ["import pandas as pd", "import numpy as np"]),
        ({"pd": pd, "np": np}, f"{DF_NEW} = {DF_OLD}.assign(c=np.nan)", []),
        # Names that merely end in pd or np are no use of the aliases.
        ({}, f"{DF_NEW} = {DF_OLD}.rename(columns={{'a': 'xpd'}}).copy()", []),
    ],
)
def test_export_imports_the_aliases_the_namespace_does_not_bind(df, bound, code, first_lines):
    symbols = {"df": df, **bound}
    keeper = FrameKeeper(df, symbols)
    tab = MainTab(keeper)
    record_step(keeper, result_df=df, code=code, description="Step")
    lines = tab.last_code.splitlines()
    assert lines[: len(first_lines)] == first_lines
    assert tab.last_code.count("import pandas as pd") == ("import pandas as pd" in first_lines)


def test_exported_cell_of_a_notebook_without_pd_runs_in_a_fresh_namespace():
    import pandas

    weather = pandas.DataFrame({"date": ["2020-01-01", "2020-01-02"]})
    symbols = {"pandas": pandas, "weather": weather}
    keeper = FrameKeeper(weather, symbols)
    tab = MainTab(keeper)
    CodeStep(keeper, f"{DF_OLD}['date'] = pd.to_datetime({DF_OLD}['date'])", description="To datetime").execute()
    namespace = {"pandas": pandas, "weather": weather.copy()}
    exec(tab.last_code, namespace)  # no NameError for pd
    pd.testing.assert_frame_equal(namespace["weather"], keeper.get_current_df())


@pytest.mark.parametrize(
    "description, comment",
    [
        ("Change data type of <b>&lt;b&gt;bold&lt;/b&gt;</b> to Float", "Change data type of <b>bold</b> to Float"),
        ("Rename <b>a &amp; b</b>", "Rename a & b"),
        # An escaped line break stays inside the comment once unescaped.
        ("Rename <b>a&#10;import os</b>", "Rename a import os"),
    ],
)
def test_step_comments_show_labels_as_typed_not_as_entities(keeper, tab, description, comment):
    record_step(keeper, code=f"{DF_NEW} = {DF_OLD}.copy()", description=description)
    assert tab.last_code.split("\n")[0] == "# Step: " + comment
