"""The custom code step: its presets, the validation that tries the text as an
expression first, the statement path, the display of a value that is no
DataFrame, and steps executed through the view framework on a real
FrameKeeper with a main tab, undone, redone, edited and exported."""

import html

import numpy as np
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.error import MorvantisError
from morvantis.helper.gui_outlets import Window
from morvantis.helper.utils import DF_OLD
from morvantis.transformations import user_snippet as us
from morvantis.views.display_output import DisplayOutput
from morvantis.widgets import MvxAutocompleteTextV0
from morvantis.wrangler import Wrangler
from tests.support import rendered

NOT_A_DATAFRAME = "Your Python code did not return a pd.DataFrame or a pd.Series. Your code returned:"
EMPTY_INPUT = "The input is empty.<br>Please insert Python code"
PANDAS_HELP = (
    "All pandas operations are possible. For example:<br>\n" + " " * 24 + "<ul>\n" + " " * 28
    + '<li><code>df[df["Age"] < 18]</code></li>\n' + " " * 28
    + '<li><code>df.loc[df["Age"] < 18, "is_adult"] = False</code></li>\n' + " " * 24 + "</ul>\n" + " " * 24
    + "In addition, there is auto-completion for column names.<br>\n" + " " * 24
    + "And, you can use variables from the notebook."
)
FORMULA_HELP = (
    "Write any valid formula (including lambdas).<br>\n" + " " * 36
    + "There is autocompletion for column names.<br>\n" + " " * 36 + "You can also use variables from the notebook."
)


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]})


@pytest.fixture
def symbols(df):
    return {"df": df, "factor": 10, "threshold": 1}


@pytest.fixture
def keeper(sync_mode, df, symbols):
    return FrameKeeper(df, symbols, df_name="df")


@pytest.fixture
def wrangler(keeper):
    return Wrangler(frame_keeper=keeper)


def assert_export_matches(keeper, initial_df):
    """The exported code, run in plain pandas with the notebook's other
    variables, gives the current DataFrame."""
    namespace = {"pd": pd, "np": np, "factor": 10, "threshold": 1, keeper.get_current_df_name(): None}
    namespace["df"] = initial_df.copy()
    exec(keeper.get_transformations_code(), namespace)
    assert_frame_equal(namespace[keeper.get_current_df_name()], keeper.get_current_df())


# --- the presets -------------------------------------------------------------------------


@pytest.mark.parametrize(
    "preset, title, value, help_text, template",
    [
        (us.UserSnippet, "Custom Python Code", "df", PANDAS_HELP, "<b>Python code:</b> <code>%s</code>"),
        (us.ColumnFormula, "Create new column from formula", 'df["new_column"] = ', FORMULA_HELP,
         "<b>Create column</b> via formula <code>%s</code>"),
    ],
)
def test_presets_build_their_form(keeper, preset, title, value, help_text, template):
    step = preset(frame_keeper=keeper, column="ignored")
    assert (step.title, step.input_.value, step.notification_text) == (title, value, help_text)
    assert step.description_template == template and step.code_is_expression is False
    assert isinstance(step.input_, MvxAutocompleteTextV0) and step.input_.multiline
    assert step.input_.column_names == ["a", "b"]
    assert {"df", "factor", "threshold"} <= set(step.input_.symbol_names)
    window, widgets = rendered(step)
    assert window.title_outlet.value == f"<h3>{html.escape(title)}</h3>"
    assert widgets[0] is step.input_ and widgets[1].value == "<br>" and widgets[2].value == help_text
    assert widgets[-1] is step.execute_button


def test_column_formula_preset_is_17_characters_after_the_name(keeper):
    assert len(us.ColumnFormula(frame_keeper=keeper).input_.value) == len("df") + 17


def test_the_base_documents_its_limits():
    doc = us.UserSnippetBase.__doc__
    assert "custom code" in doc and "new variables" in doc and "notebook's namespace" in doc


# --- steps through Transformation.execute ------------------------------------------------


def _recorded(expected):
    return ("recorded", expected)


ROWS = [
    # id, preset, code (None: as the preset leaves it), outcome
    ("bare name", us.UserSnippet, None, _recorded(lambda df: df)),
    ("series", us.UserSnippet, 'df["a"] * 2', _recorded(lambda df: (df["a"] * 2).to_frame())),
    ("filter", us.UserSnippet, "df[df.a > threshold]", _recorded(lambda df: df[df.a > 1])),
    ("scalar", us.UserSnippet, 'df["a"].mean()', ("shown", "2.0")),
    ("in place gives None", us.UserSnippet, 'df.drop(columns=["a"], inplace=True)', ("shown", "None")),
    ("preset untouched", us.ColumnFormula, None, ("raises", SyntaxError, None)),
    ("completed formula", us.ColumnFormula, 'df["new_column"] = df["a"] + df["b"]',
     _recorded(lambda df: df.assign(new_column=df["a"] + df["b"]))),
    ("blank", us.UserSnippet, " \n\t ", ("raises", MorvantisError, EMPTY_INPUT)),
    ("lambda and comprehension see notebook names", us.UserSnippet,
     'df["c"] = df["a"].map(lambda v: v * factor)\ndf["d"] = [v + factor for v in df["a"]]\nhelper = 1',
     _recorded(lambda df: df.assign(c=df["a"] * 10, d=df["a"] + 10))),
    ("statements bind another value", us.UserSnippet, "df = 5",
     ("raises", MorvantisError, "<b>df</b> is not a pd.DataFrame or a pd.Series but a <code>int</code>")),
    ("statements delete the name", us.UserSnippet, "del df", ("raises", MorvantisError, "<b>df</b> is no longer defined")),
    ("name error", us.UserSnippet, 'df["x"] = not_defined', ("raises", NameError, "not_defined")),
    ("syntax error while running", us.UserSnippet, 'eval("1 +")', ("raises", SyntaxError, None)),
]


@pytest.mark.parametrize("preset, code, outcome", [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_execute(keeper, wrangler, df, symbols, preset, code, outcome):
    df_before = df.copy()
    symbols_before = dict(symbols)
    step = preset(frame_keeper=keeper)
    window = Window()
    step.render_in(window)
    if code is not None:
        step.input_.test_type(code)
    modal = wrangler.full_parent_modal_outlet

    if outcome[0] == "raises":
        _kind, error_type, text = outcome
        with pytest.raises(error_type) as raised:
            step.execute()  # a widget callback would only log the error
        if text is not None:
            assert text in str(raised.value)
    else:
        step.input_.test_submit()

    if outcome[0] == "recorded":
        expected = outcome[1](df_before)
        assert keeper.transformations == [step]
        assert_frame_equal(keeper.get_current_df(), expected)
        assert not modal.is_visible()
        for _ in range(2):
            assert_export_matches(keeper, df_before)
            keeper.undo()
            assert_frame_equal(keeper.get_current_df(), df_before)
            assert_export_matches(keeper, df_before)
            keeper.redo()
        assert_frame_equal(keeper.get_current_df(), expected)
        assert "helper" not in symbols  # names the code assigns stay in its copy
    else:
        assert keeper.transformations == [] and step.result is None
        assert dict(symbols) == symbols_before
        assert all(symbols[name] is value for name, value in symbols_before.items())
    if outcome[0] == "shown":
        assert modal.is_visible()
        (view,) = modal.displayed_views()
        assert isinstance(view, DisplayOutput) and view.frame_keeper is keeper
        (box,) = modal.content_outlet.children
        message, output, _close = box.children
        assert message.value == NOT_A_DATAFRAME
        assert output.outputs[0]["data"]["text/plain"] == outcome[1]
        assert step.input_.value == code  # the input keeps its text
    assert_frame_equal(df, df_before)  # the notebook's DataFrame is never touched


def test_record_code_and_description(keeper, wrangler):
    step = us.UserSnippet(frame_keeper=keeper)
    step.input_.value = "df[df.a < 3]"
    step.execute()
    assert step.result["code"] == f"{DF_OLD} = df[df.a < 3]"
    assert step.result["description"] == "<b>Python code:</b> <code>df[df.a &lt; 3]</code>"
    again = us.ColumnFormula(frame_keeper=keeper)
    again.input_.value = 'df["lt"] = df.a < 2'
    again.execute()
    assert again.result["code"] == 'df["lt"] = df.a < 2'
    assert again.result["description"] == (
        "<b>Create column</b> via formula <code>df[&quot;lt&quot;] = df.a &lt; 2</code>"
    )


def test_untouched_preset_shows_the_syntax_error_in_the_error_window(keeper, wrangler):
    step = us.ColumnFormula(frame_keeper=keeper)
    window = Window()
    step.render_in(window)
    step._execute_asynchronously_and_with_error_catching()
    (notification_widget, _close) = window.error_outlet.children
    assert notification_widget.value.startswith("<b>SyntaxError</b>: ")
    assert keeper.transformations == []


def test_a_value_that_is_no_dataframe_without_a_main_tab_is_an_error(keeper):
    step = us.UserSnippet(frame_keeper=keeper)
    step.input_.value = '"<b>" * 3'
    with pytest.raises(MorvantisError) as raised:
        step.execute()
    assert str(raised.value) == NOT_A_DATAFRAME + "<br><code>&#x27;&lt;b&gt;&lt;b&gt;&lt;b&gt;&#x27;</code>"
    assert keeper.transformations == []


def test_an_expression_after_statements_is_decided_afresh(keeper, wrangler):
    step = us.UserSnippet(frame_keeper=keeper)
    step.input_.value = "df"
    assert step.is_valid_transformation() and step.code_is_expression is True
    step.input_.value = "df = df.head(1)"
    assert step.is_valid_transformation() and step.code_is_expression is False
    assert step.get_code() == "df = df.head(1)"
    step.input_.value = "df.shape"
    assert step.is_valid_transformation() is False and step.code_is_expression is False


@pytest.mark.parametrize("renamed", [False, True])
@pytest.mark.parametrize(
    "edited_code, expected",
    [
        ('df["c"] = df["a"] * factor', lambda df: df.assign(c=df["a"] * 10)),
        ("df[df.a != 2]", lambda df: df[df.a != 2]),
    ],
    ids=["statements", "expression"],
)
def test_editing_the_last_step_works_on_the_dataframe_before_it(keeper, wrangler, df, symbols, renamed, edited_code,
                                                              expected):
    df_before = df.copy()
    first = us.UserSnippet(frame_keeper=keeper)
    first.input_.value = "df[df.a > 1]"
    first.execute()
    step = us.UserSnippet(frame_keeper=keeper)
    if renamed:
        step.new_df_name_input.value = "df2"
    step.input_.value = "df = df.tail(1)"
    step.execute()
    assert keeper.get_current_df_name() == ("df2" if renamed else "df")
    penultimate = first.result["result_df"]

    step.input_.value = edited_code  # edited: the step is the last one
    step.execute()
    assert keeper.transformations == [first, step]
    assert_frame_equal(keeper.get_current_df(), expected(penultimate))
    assert_frame_equal(df, df_before)
    assert_export_matches(keeper, df_before)
    keeper.undo()
    keeper.redo()
    assert_export_matches(keeper, df_before)


def test_pandas_and_numpy_are_there_without_an_import(sync_mode, df):
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    step = us.UserSnippet(frame_keeper=keeper)
    step.input_.value = 'df["l"] = np.log(df["b"])\ndf = pd.concat([df, df])'
    step.execute()
    assert len(keeper.get_current_df()) == 6
    assert_export_matches(keeper, df)
