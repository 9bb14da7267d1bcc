"""The text column operations: the base that shows a form only for text
columns, the nine plug-ins, their forms, descriptions and code, and their runs
through the view framework compared with plain pandas."""

import threading

import numpy as np
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis import _environment
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.error import MorvantisError
from morvantis.helper.gui_outlets import Window
from morvantis.helper.utils import DF_OLD, string_to_code
from morvantis.plugins import get_main_tab_transformations, get_transformation_plugins
from morvantis.transformation_plugins import text_column_ops as tco
from tests.support import assert_export_matches, rendered

D = DF_OLD

NO_COLUMN_MESSAGE = (
    "\n                You haven't specified the column in which you want to replace text."
    "\n                Please select a column.\n            "
)
EMPTY_NAME_MESSAGE = "The name for the new column is empty.<br>Please enter a 'New column name'"


@pytest.fixture
def df():
    """An object column with a missing value, a "string" column, a number column,
    two labels that need escaping in code, and a repeated index."""
    return pd.DataFrame(
        {
            "name": ["Ann, Lee", " bo.b|x ", None, "dé, Ana, Ivo"],
            "city": pd.Series(["lisbon", "PORTO ", "faro town", "a|b"], dtype="string"),
            "count": [1, 2, 3, 4],
            'a"b': ["x'y", "Q", "r s", "t\\u"],
            "c\\d": ["1a2b3", "xy", "", "zz"],
        },
        index=[0, 0, 1, 2],
    )


@pytest.fixture
def keeper(sync_mode, df):
    return FrameKeeper(df, {"df": df}, df_name="df")


def run_in_pandas(code, df, name="df"):
    """Run generated code as plain pandas on a copy of ``df``."""
    namespace = {"pd": pd, "np": np, name: df.copy()}
    exec(code.replace(D, name), namespace)
    return namespace[name]


def form_of(step):
    window, content = rendered(step)
    return window.title_outlet.value, content


# --- The catalogue ---------------------------------------------------------------------------

CATALOGUE = [
    ("SplitString", "Split text column", ": split a column based on a delimiter ", None),
    ("ToLowercase", "Convert to lowercase", ": convert text to lowercase ", None),
    ("ToUppercase", "Convert to uppercase", ": convert text to uppercase ", None),
    ("ToTitle", "Capitalize every word", ": put a capital letter at the beginning of each new word ", None),
    ("Capitalize", "Capitalize", ": put a capital letter at the beginning of each cell ",
     "Put a capital letter at the beginning of each string in a cell."),
    ("RemoveLeadingAndTrailingWhitespaces", "Remove leading and trailing whitespaces",
     ": remove leading and trailing whitespaces in text column ", None),
    ("LengthOfString", "Count the characters in text",
     ": count the characters in text (including spaces and punctuation) ", None),
    ("FindAndReplaceText", "Find and replace text in column", ": substitute (partial) text in a single column ",
     "Find and replace a substring in a column"),
    ("ExtractText", "Extract text based on position", ": extract a text from a column based on position of text ",
     "Extract text based on position"),
]


def test_module_constants():
    assert tco.STRING_TRANSFORMATION_DESCRIPTION_PREFIX == "Change text"
    assert tco.STRING_TRANSFORMATION_DESCRIPTION_SUFFIX == "(string transformation)"
    assert tco.NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION == "Suffix of new column name - empty for overwriting column(s)"
    assert tco.NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER == "Suffix of new column name(s)"
    assert tco.StringTransformation.__doc__.startswith("Base class for a string transformation.")
    assert "TransformationPlugin" in tco.StringTransformation.__doc__


@pytest.mark.parametrize("class_name, name, middle, doc", CATALOGUE)
def test_catalogue_names_descriptions_and_bases(class_name, name, middle, doc):
    cls = getattr(tco, class_name)
    assert cls.name == name
    assert cls.description == "Change text" + middle + "(string transformation)"
    assert cls.__doc__ == doc
    mro = cls.__mro__
    assert mro.index(tco.StringTransformation) < mro.index(tco.TransformationPlugin)
    for hook in ("init_string_transformation", "render_string_transformation", "get_description", "get_code"):
        assert getattr(cls, hook) is not getattr(tco.StringTransformation, hook, None)
    assert cls.render is tco.StringTransformation.render


def test_registry_lists_the_nine_by_name_and_no_base():
    plugins = [cls for cls in get_transformation_plugins() if cls.__module__ == tco.__name__]
    assert sorted(cls.__name__ for cls in plugins) == sorted(row[0] for row in CATALOGUE)
    labels = {label for label, _cls in get_main_tab_transformations()}
    assert {row[1] for row in CATALOGUE} <= labels
    assert tco.StringTransformation not in get_transformation_plugins()
    assert tco.SimpleStringTransformation not in get_transformation_plugins()


# --- The base: text columns, found once --------------------------------------------------------


def test_text_columns_in_frame_order_by_dtype_alone(sync_mode):
    frame = pd.DataFrame(
        {
            "b": ["x", "y"],
            "a": [1, 2],
            "c": pd.Series(["u", None], dtype="string"),
            "numbers_as_objects": pd.Series([1, 2], dtype="object"),
            "cat": pd.Series(["p", "q"], dtype="category"),
            "flag": [True, False],
            "when": pd.to_datetime(["2020-01-01", "2021-01-01"]),
        }
    )
    step = tco.ToLowercase(df=frame)
    assert step.string_columns == ["b", "c", "numbers_as_objects"]
    assert step.has_string_columns()
    assert step.columns_input.options == ["b", "c", "numbers_as_objects"]


def test_frame_without_text_columns_shows_only_the_error(sync_mode):
    frame = pd.DataFrame({"a": [1, 2], "flag": [True, False], "cat": pd.Series(["p", "q"], dtype="category")})
    for cls in (tco.ToLowercase, tco.SplitString, tco.FindAndReplaceText, tco.ExtractText):
        step = cls(df=frame)
        assert step.string_columns == [] and not step.has_string_columns()
        assert not hasattr(step, "column_input") and not hasattr(step, "columns_input")  # no inputs built
        window = Window()
        step.render_in(window)
        (message,) = window.content_outlet.children
        assert message.value == "<b>Error:</b> Currently, the dataframe contains no columns with data type string."
        assert "morvantis-notification-error" in message._dom_classes
        assert window.title_outlet.value == ""

    # a later text column does not change the object made before it
    keeper = FrameKeeper(frame, {}, df_name="frame")
    before = tco.ToUppercase(frame_keeper=keeper)
    add = tco.FindAndReplaceText(frame_keeper=keeper)
    assert add.string_columns == []
    keeper.get_current_df()["text"] = ["x", "y"]
    assert before.string_columns == []
    window = Window()
    before.render_in(window)
    assert "no columns with data type string" in window.content_outlet.children[0].value
    assert tco.ToUppercase(frame_keeper=keeper).string_columns == ["text"]


def test_positional_arguments_are_refused_by_the_framework():
    with pytest.raises(ValueError, match=r"SplitString only accepts keyword arguments, e.g. SplitString\(df=df\)"):
        tco.SplitString(pd.DataFrame({"a": ["x"]}))


# --- The nine plug-ins on one frame --------------------------------------------------------------


def _simple(cls, method, columns, suffix=None):
    def setup(step):
        step.columns_input.value = columns
        if suffix is not None:
            step.new_column_name_suffix_input.value = suffix

    def reference(df):
        out = df.copy()
        for column in columns:
            out[str(column) + (cls.default_suffix if suffix is None else suffix)] = getattr(df[column].str, method)()
        return out

    return cls, setup, reference


def _split_setup(step):
    step.test_set_split_string_input("name", ", ")


def _split_reference(df):
    pieces = df["name"].str.split(", ", expand=True, regex=False)
    pieces.columns = [f"name_{i}" for i in range(pieces.shape[1])]
    return pd.concat([df, pieces], axis=1)


def _replace_setup(step):
    step.test_set_find_replace_input('a"b', "'", "\\", False)
    step.new_column_name_input.value = 'a"b clean'


def _replace_reference(df):
    return df.assign(**{'a"b clean': df['a"b'].str.replace("'", "\\", regex=False)})


def _extract_setup(step):
    step.column_input.value = "c\\d"
    step.start_position.value = "1"
    step.stop_position.value = "3"
    step.new_column_name_input.value = "part"


def _extract_reference(df):
    return df.assign(part=df["c\\d"].str.slice(1, 3))


NINE = {
    "lower": (*_simple(tco.ToLowercase, "lower", ["name", 'a"b']),
              "To lower case", ["HTML:Convert", "columns_input", "HTML:to lowercase", "new_column_name_suffix_input"],
              'Convert <b>name</b>, <b>a"b</b> to <b>lowercase</b>',
              f"{D}['name_lower'] = {D}['name'].str.lower()\n{D}['a\"b_lower'] = {D}['a\"b'].str.lower()"),
    "upper": (*_simple(tco.ToUppercase, "upper", ["c\\d"]),
              "To uppercase", ["HTML:Convert", "columns_input", "HTML:to uppercase", "new_column_name_suffix_input"],
              "Convert <b>c\\d</b> to <b>uppercase</b>",
              f"{D}['c\\\\d_upper'] = {D}['c\\\\d'].str.upper()"),
    "title": (*_simple(tco.ToTitle, "title", ["city"]),
              "Capitalize every word", ["HTML:Capitalize every word in", "columns_input", "new_column_name_suffix_input"],
              "<b>Capitalize every word</b> in <b>city</b>",
              f"{D}['city_title'] = {D}['city'].str.title()"),
    "capitalize": (*_simple(tco.Capitalize, "capitalize", ["name"]),
                   "Capitalize text", ["HTML:Capitalize text in", "columns_input", "new_column_name_suffix_input"],
                   "<b>Capitalize</b> text in <b>name</b>",
                   f"{D}['name_capitalize'] = {D}['name'].str.capitalize()"),
    "strip in place": (*_simple(tco.RemoveLeadingAndTrailingWhitespaces, "strip", ["city", "name"], suffix=""),
                       "Remove leading and trailing whitespaces",
                       ["HTML:Remove leading and trailing whitespaces in", "columns_input",
                        "new_column_name_suffix_input"],
                       "<b>Remove leading and trailing whitespaces</b> in <b>city</b>, <b>name</b>",
                       f"{D}['city'] = {D}['city'].str.strip()\n{D}['name'] = {D}['name'].str.strip()"),
    "length": (*_simple(tco.LengthOfString, "len", ["name", "city"]),
               "Count characters",
               ["notice:Spaces and punctuation will also be counted", "HTML:Count the characters in", "columns_input",
                "new_column_name_suffix_input"],
               "<b>Count characters</b> in <b>name</b>, <b>city</b>",
               f"{D}['name_length'] = {D}['name'].str.len()\n{D}['city_length'] = {D}['city'].str.len()"),
    "split": (tco.SplitString, _split_setup, _split_reference,
              "Split string", ["column_input", "pattern_input", "use_regular_expression", "max_number_of_splits"],
              "<b>Manipulate strings</b> of 'name' and perform a split on ', '",
              f"split_df = {D}['name'].str.split(',\\\\ ', expand=True)\n"
              "split_df.columns = ['name' + f\"_{id_}\" for id_ in range(len(split_df.columns))]\n"
              f"{D} = pd.concat([{D}, split_df], axis=1)"),
    "replace": (tco.FindAndReplaceText, _replace_setup, _replace_reference,
                "Find and replace text",
                ["column_input", "find_input", "replace_input", "use_regular_expression", "rename_column_group"],
                "<b>Manipulate strings</b> of 'a\"b' via Find ''' and Replace with '\\'",
                f"{D}['a\"b clean'] = {D}['a\"b'].str.replace(\"'\", '\\\\', regex=False)"),
    "extract": (tco.ExtractText, _extract_setup, _extract_reference,
                "Extract text based on position",
                ["column_input", "start_position", "stop_position", "rename_column_group"],
                "<b>Extract text</b> from 'c\\d' from the position '1' until the position '3'",
                f"{D}['part'] = {D}['c\\\\d'].str.slice(start=1, stop=3)"),
}


def _describe_widget(step, widget):
    for name in ("columns_input", "new_column_name_suffix_input", "column_input", "pattern_input",
                 "use_regular_expression", "max_number_of_splits", "find_input", "replace_input",
                 "rename_column_group", "start_position", "stop_position"):
        if getattr(step, name, None) is widget:
            return name
    if "morvantis-notification" in widget._dom_classes:
        return "notice:" + widget.value
    return f"{type(widget).__name__}:{widget.value}"


@pytest.mark.parametrize("case", list(NINE))
def test_form_description_code_and_plain_pandas(case, keeper, df):
    cls, setup, reference, title, form, description, code = NINE[case]
    step = cls(frame_keeper=keeper)
    shown_title, content = form_of(step)
    assert shown_title == f"<h3>{title}</h3>"
    assert [_describe_widget(step, w) for w in content[:-2]] == form
    assert content[-2:] == [step.spacer, step.execute_button]
    setup(step)
    assert step.get_description() == description
    assert step.get_code() == code

    expected = reference(df)
    assert_frame_equal(run_in_pandas(step.get_code(), df), expected)
    step.execute()
    assert keeper.transformations == [step]
    assert_frame_equal(keeper.get_current_df(), expected)
    assert step.result["description"] == description
    assert_export_matches(keeper, df)

    keeper.undo()
    assert_frame_equal(keeper.get_current_df(), df)
    assert_export_matches(keeper, df)
    keeper.redo()
    assert_frame_equal(keeper.get_current_df(), expected)
    assert_export_matches(keeper, df)


def test_split_under_a_new_dataframe_name_leaves_the_input(keeper, df):
    step = tco.SplitString(frame_keeper=keeper)
    step.test_set_split_string_input("name", ", ")
    step.new_df_name_input.value = "people"
    step.execute()
    assert keeper.get_current_df_name() == "people"
    assert_frame_equal(keeper.get_current_df(), _split_reference(df))
    namespace = assert_export_matches(keeper, df)
    assert list(namespace["df"].columns) == list(df.columns)  # the input was not changed by the code


def test_split_keeps_every_row_of_a_repeated_index(sync_mode):
    frame = pd.DataFrame({"t": ["a-b", "c-d", "e-f"]}, index=[0, 0, 1])
    keeper = FrameKeeper(frame, {}, df_name="frame")
    step = tco.SplitString(frame_keeper=keeper)
    step.test_set_split_string_input("t", "-")
    step.execute()
    result = keeper.get_current_df()
    assert result.index.tolist() == [0, 0, 1]
    assert result.values.tolist() == [["a-b", "a", "b"], ["c-d", "c", "d"], ["e-f", "e", "f"]]
    assert_export_matches(keeper, frame)


def test_split_piece_that_takes_an_existing_name(sync_mode):
    frame = pd.DataFrame({"t": ["a-b", "c-d"], "t_0": [1, 2]})
    keeper = FrameKeeper(frame, {}, df_name="frame")
    step = tco.SplitString(frame_keeper=keeper)
    step.test_set_split_string_input("t", "-")
    step.execute()
    result = keeper.get_current_df()
    assert len(result.columns) == 4 and result.columns.is_unique  # nothing lost, renamed by the manager
    assert result.iloc[:, 1].tolist() == [1, 2] and result.iloc[:, 2].tolist() == ["a", "c"]
    assert_export_matches(keeper, frame)


# --- Simple operations -------------------------------------------------------------------------------


def test_simple_code_with_blanks_in_the_suffix_and_no_column(sync_mode, df):
    step = tco.ToLowercase(df=df)
    assert step.get_code() == ""
    assert step.get_description() == "Convert  to <b>lowercase</b>"
    step.test_set_to_lowercase_input(["city"], " low ")
    assert step.get_code() == f"{D}['city low '] = {D}['city'].str.lower()"
    assert tco.get_simple_string_transformation_code(step, "upper") == f"{D}['city low '] = {D}['city'].str.upper()"


def test_simple_code_for_a_label_that_is_not_text():
    class Stub:
        class columns_input:  # noqa: N801 - stands in for the widget
            value = [3, "b"]

        class new_column_name_suffix_input:  # noqa: N801
            value = "_x"

    assert tco.get_simple_string_transformation_code(Stub, "strip") == (
        f"{D}['3_x'] = {D}[3].str.strip()\n{D}['b_x'] = {D}['b'].str.strip()"
    )


def test_simple_description_escapes_labels(sync_mode):
    step = tco.Capitalize(df=pd.DataFrame({"<i>x</i>": ["a"]}))
    step.test_set_capitalize_input(["<i>x</i>"])
    assert step.get_description() == "<b>Capitalize</b> text in <b>&lt;i&gt;x&lt;/i&gt;</b>"


def test_lowercase_test_set_resets_the_suffix_the_others_keep_it(sync_mode, df):
    lower = tco.ToLowercase(df=df)
    lower.new_column_name_suffix_input.value = "_mine"
    lower.test_set_to_lowercase_input(["name"])
    assert lower.new_column_name_suffix_input.value == "_lower"
    for cls, operation in [(tco.ToUppercase, "test_set_to_uppercase_input"), (tco.ToTitle, "test_set_to_title_input"),
                           (tco.Capitalize, "test_set_capitalize_input"),
                           (tco.RemoveLeadingAndTrailingWhitespaces, "test_set_remove_whitespaces_input")]:
        step = cls(df=df)
        step.new_column_name_suffix_input.value = "_mine"
        getattr(step, operation)(["name", "city"])
        assert step.columns_input.value == ["name", "city"]
        assert step.new_column_name_suffix_input.value == "_mine"
    assert not hasattr(tco.LengthOfString, "test_set_length_input")


def test_enter_in_the_suffix_input_executes(keeper):
    step = tco.ToUppercase(frame_keeper=keeper)
    step.test_set_to_uppercase_input(["name"])
    step.new_column_name_suffix_input.test_submit()
    assert keeper.transformations == [step]
    assert keeper.get_current_df()["name_upper"].tolist()[0] == "ANN, LEE"


def test_text_left_in_the_column_chooser_refuses_the_step(keeper):
    step = tco.ToUppercase(frame_keeper=keeper)
    step.test_set_to_uppercase_input(["name"])
    step.columns_input.test_type("<b>nope</b>")
    with pytest.raises(MorvantisError, match="No column matches '&lt;b&gt;nope&lt;/b&gt;'"):
        step.execute()
    assert keeper.transformations == []
    # A half-typed name is taken by Enter, and the step converts both columns.
    step.columns_input.test_type("CIT")
    step.columns_input.test_enter()
    step.execute()
    assert keeper.transformations == [step]
    assert {"name_upper", "city_upper"} <= set(keeper.get_current_df().columns)


# --- test_set_ operations refuse wrong types before changing anything -----------------------------


@pytest.mark.parametrize(
    "cls, operation, args",
    [
        (tco.ToLowercase, "test_set_to_lowercase_input", ("name",)),
        (tco.ToLowercase, "test_set_to_lowercase_input", (["name"], 5)),
        (tco.ToUppercase, "test_set_to_uppercase_input", (("name",),)),
        (tco.ToTitle, "test_set_to_title_input", (None,)),
        (tco.Capitalize, "test_set_capitalize_input", ("name",)),
        (tco.RemoveLeadingAndTrailingWhitespaces, "test_set_remove_whitespaces_input", ({"name"},)),
        (tco.SplitString, "test_set_split_string_input", ("name", ",", True, 2)),
        (tco.SplitString, "test_set_split_string_input", ("name", None)),
        (tco.SplitString, "test_set_split_string_input", (1, ",")),
        (tco.FindAndReplaceText, "test_set_find_replace_input", ("name", "a", None, False)),
        (tco.FindAndReplaceText, "test_set_find_replace_input", ("name", 1, "b", False)),
        (tco.FindAndReplaceText, "test_set_find_replace_input", (["name"], "a", "b", False)),
    ],
)
def test_test_set_refuses_a_wrong_type_before_any_input_changes(sync_mode, df, cls, operation, args):
    step = cls(df=df)
    inputs = [value for value in vars(step).values() if hasattr(value, "value") and hasattr(value, "keys")]
    before = [repr(widget.value) for widget in inputs]
    with pytest.raises(TypeError):
        getattr(step, operation)(*args)
    assert [repr(widget.value) for widget in inputs] == before


# --- Split --------------------------------------------------------------------------------------


@pytest.fixture
def split_frame():
    return pd.DataFrame(
        {"t": ["x,y.z|w\\v'u t\tr", "1a2|b3 a|b", None, "abc9d", "no separator"]}, index=[0, 1, 1, 2, 3]
    )


@pytest.mark.parametrize(
    "separator, ticked",
    [(",", False), (".", False), ("|", False), ("\\", False), ("'", False), (" ", False), ("\t", False),
     ("\\d", True), ("a|b", True), ("a|b", False)],
)
def test_split_separators_match_plain_pandas(sync_mode, split_frame, separator, ticked):
    step = tco.SplitString(df=split_frame)
    step.test_set_split_string_input("t", separator, ticked)
    pieces = split_frame["t"].str.split(separator, expand=True, regex=ticked)
    pieces.columns = [f"t_{i}" for i in range(pieces.shape[1])]
    assert_frame_equal(run_in_pandas(step.get_code(), split_frame), pd.concat([split_frame, pieces], axis=1))
    assert step.get_description().endswith(f"perform a split on '{separator}'")  # as typed


@pytest.mark.parametrize(
    "limit, piece",
    [("2", ", n=2"), ("", ""), ("0", ""), ("-1", ""), ("x", ""), (" 1 ", ", n=1")],
)
def test_split_limit(sync_mode, limit, piece):
    frame = pd.DataFrame({"t": ["a,b,c,d", "e"]})
    step = tco.SplitString(df=frame)
    step.test_set_split_string_input("t", ",", max_number_of_splits=limit)
    assert step.get_code().splitlines()[0] == f"split_df = {D}['t'].str.split(','{piece}, expand=True)"
    result = run_in_pandas(step.get_code(), frame)
    n = int(piece[4:]) if piece else -1
    assert result.shape[1] == 1 + len(frame["t"].str.split(",", n=n, expand=True).columns)


def test_split_escape_table():
    step = tco.SplitString.__new__(tco.SplitString)
    specials = "()[]{}?*+-|^$\\.&~# \t\n\r\x0b\x0c"
    assert len(specials) == 24
    assert step._escape(specials + "a,'é") == "".join("\\" + c for c in specials) + "a,'é"
    assert step._escape(".") == "\\." and step._escape("\t") == "\\\t"
    with pytest.raises(TypeError):
        step._escape(1)


def test_split_defaults_and_presets(sync_mode, df):
    step = tco.SplitString(df=df)
    assert step.column_input.value is None and step.pattern_input.value == ""
    assert step.max_number_of_splits.value == "" and step.use_regular_expression.value is False
    assert "morvantis-checkbox" in step.use_regular_expression._dom_classes
    step.test_set_split_string_input("name", ";")
    assert step.use_regular_expression.value is False and step.max_number_of_splits.value == "0"

    options = {"selected_column_name": "city", "selected_pattern": "|", "focus_column_input_after_init": False,
               "other": 1}
    preset = tco.SplitString(df=df, default_manipulation_options=options)
    assert (preset.column_input.value, preset.pattern_input.value, preset.focus_after_init) == ("city", "|", False)
    assert options == {"selected_column_name": "city", "selected_pattern": "|",
                       "focus_column_input_after_init": False, "other": 1}
    assert "other" not in preset.kwargs


def test_split_description_escapes_the_separator(sync_mode, df):
    step = tco.SplitString(df=df)
    step.test_set_split_string_input("name", "<br>")
    assert step.get_description() == "<b>Manipulate strings</b> of 'name' and perform a split on '&lt;br&gt;'"


# --- Find and replace ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "find, replace, ticked",
    [
        ("'", '"', False),
        ("\\", "/", False),
        ("\\t", "<tab>", False),  # two characters, not a tab
        ("(o)(x)", "\\2\\1", True),
        ("\\d+", "#", True),
        ("x", "end\\", False),
    ],
)
def test_find_and_replace_matches_plain_pandas_on_the_typed_text(sync_mode, find, replace, ticked):
    frame = pd.DataFrame({"t": ["it's", "a\\b", "c\\td\te", "ox12", None]})
    step = tco.FindAndReplaceText(df=frame)
    step.test_set_find_replace_input("t", find, replace, ticked)
    expected = frame.assign(t=frame["t"].str.replace(find, replace, regex=ticked))
    assert_frame_equal(run_in_pandas(step.get_code(), frame), expected)


def test_find_and_replace_code_uses_literals_for_names_and_texts(sync_mode, df):
    step = tco.FindAndReplaceText(df=df)
    step.test_set_find_replace_input("name", "a", "b", False)
    assert step.get_code() == f"{D}['name'] = {D}['name'].str.replace('a', 'b', regex=False)"
    step.use_regular_expression.value = True
    assert step.get_code().endswith("regex=True)")
    step.test_set_find_replace_input("c\\d", "x'", "<y>", False)
    step.new_column_name_input.value = 'new "one"'
    assert step.get_code() == (
        f"{D}['new \"one\"'] = {D}['c\\\\d'].str.replace(\"x'\", '<y>', regex=False)"
    )
    assert step.get_description() == (
        "<b>Manipulate strings</b> of 'c\\d' via Find 'x'' and Replace with '&lt;y&gt;'"
    )


def test_find_and_replace_follows_the_column_choice(sync_mode, df):
    step = tco.FindAndReplaceText(df=df)
    assert step.column_input.value is None and step.new_column_name_input.value == "" and step.column == ""
    step.column_input.value = "name"
    step.new_column_name_input.value = "name_clean"
    step.column_input.value = "city"  # a new choice replaces the typed name
    assert step.new_column_name_input.value == "city" and step.column == "city"

    preset = tco.FindAndReplaceText(df=df, default_manipulation_options={"selected_column_name": "name", "find": "a"})
    assert (preset.column_input.value, preset.find_input.value, preset.replace_input.value) == ("name", "a", "")
    assert preset.new_column_name_input.value == "name"
    assert "morvantis-checkbox" in preset.use_regular_expression._dom_classes


# --- Extract --------------------------------------------------------------------------------------


@pytest.mark.parametrize(
    "start, stop, code_positions, described, reference",
    [
        ("1", "", "start=1, stop=None", "'1' until the position 'end'", lambda s: s.str.slice(1)),
        (" -2 ", "", "start=-2, stop=None", "'-2' until the position 'end'", lambda s: s.str.slice(-2)),
        ("0", "3", "start=0, stop=3", "'0' until the position '3'", lambda s: s.str.slice(0, 3)),
        ("", "", "start=None, stop=None", "'beginning' until the position 'end'", lambda s: s),
    ],
)
def test_extract_positions(sync_mode, df, start, stop, code_positions, described, reference):
    step = tco.ExtractText(df=df)
    step.column_input.value = "name"
    step.start_position.value = start
    step.stop_position.value = stop
    assert step.new_column_name_input.value == "name"
    assert step.get_code() == f"{D}['name'] = {D}['name'].str.slice({code_positions})"
    assert step.get_description() == "<b>Extract text</b> from 'name' from the position " + described
    assert_frame_equal(run_in_pandas(step.get_code(), df), df.assign(name=reference(df["name"])))


def test_extract_without_column_constructs_and_refuses(keeper, df):
    step = tco.ExtractText(frame_keeper=keeper)
    assert step.column_input.value is None
    assert step.new_column_name_input.value == "" and step.column == ""
    with pytest.raises(MorvantisError) as error:
        step.execute()
    assert str(error.value) == NO_COLUMN_MESSAGE
    assert keeper.transformations == [] and step.result is None


# --- Refusals and errors leave everything as it was ---------------------------------------------------


def test_refusal_without_column_is_the_exact_text(keeper):
    step = tco.FindAndReplaceText(frame_keeper=keeper)
    step.find_input.value = "x"
    with pytest.raises(MorvantisError) as error:
        step.execute()
    assert str(error.value) == NO_COLUMN_MESSAGE and len(NO_COLUMN_MESSAGE) == 137
    assert keeper.transformations == [] and step.result is None
    assert step.find_input.value == "x"


@pytest.mark.parametrize("cls", [tco.FindAndReplaceText, tco.ExtractText])
def test_empty_new_column_name_is_refused(keeper, df, cls):
    step = cls(frame_keeper=keeper)
    step.column_input.value = "name"
    step.new_column_name_input.value = ""
    with pytest.raises(MorvantisError) as error:
        step.execute()
    assert str(error.value) == EMPTY_NAME_MESSAGE
    assert keeper.transformations == [] and step.result is None
    assert step.column_input.value == "name"
    assert_frame_equal(keeper.get_current_df(), df)
    step.new_column_name_input.value = " "  # blanks are a name
    step.execute()
    assert keeper.get_current_df().columns[-1] == " "


@pytest.mark.parametrize("position", ["1.5", "x", " "])
def test_extract_position_that_is_no_whole_number_records_nothing(keeper, df, position):
    step = tco.ExtractText(frame_keeper=keeper)
    step.column_input.value = "name"
    step.start_position.value = position
    with pytest.raises(ValueError, match="invalid literal for int"):
        step.execute()
    with pytest.raises(ValueError):
        step.get_description()
    assert keeper.transformations == [] and step.result is None
    assert_frame_equal(keeper.get_current_df(), df)
    assert step.start_position.value == position


def _execute_in_background(step):
    before = list(threading.enumerate())
    step.execute()
    for thread in threading.enumerate():
        if thread not in before:
            thread.join(timeout=10)


@pytest.mark.parametrize(
    "cls, setup, shown",
    [
        (tco.ExtractText, lambda s: (s.column_input.test_pick("name"), s.start_position.test_type("1.5")),
         "invalid literal for int() with base 10: &#x27;1.5&#x27;"),
        (tco.FindAndReplaceText, lambda s: s.find_input.test_type("a"), "You haven't specified the column"),
        (tco.SplitString, lambda s: s.pattern_input.test_type(","), "None"),  # no column: pandas' KeyError
    ],
)
def test_errors_show_in_the_window_and_leave_the_form(monkeypatch, df, cls, setup, shown):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    step = cls(frame_keeper=keeper)
    window, _ = rendered(step)
    setup(step)
    typed = [(name, w.value) for name, w in vars(step).items() if name.endswith(("_input", "_position"))]
    _execute_in_background(step)
    assert shown in window.error_outlet.children[0].value
    assert keeper.transformations == [] and step.result is None
    assert_frame_equal(keeper.get_current_df(), df)
    assert [(name, w.value) for name, w in vars(step).items() if name.endswith(("_input", "_position"))] == typed
