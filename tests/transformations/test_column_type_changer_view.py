"""The column datatype change as the user meets it: the datatype selector, the
form of ColumnTypeChanger with its two header forms, the preset
transformations, and steps executed through the view framework on a real
FrameKeeper, undone, redone and exported."""

import html

import numpy as np
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.error import MorvantisError
from morvantis.helper.utils import DF_OLD, string_to_code
from morvantis.transformations import column_type_changer as ctc
from tests.support import assert_export_matches, rendered, run_exported_code

D = DF_OLD
SEPARATOR_MESSAGE = "<b>This is a separator. Please select another data type</b>"
BULK_HINT = (
    "Want to change data types of multiple columns at once? Please use the <b>Bulk change data types</b> "
    "transformation."
)

PRESETS = [
    # class name, target key, window title, bold target line
    ("ToIntegerTransformer", "int64", "To Integer", "Integer"),
    ("ToInteger32Transformer", "int32", "To Integer (32-bit)", "Integer (32-bit)"),
    ("ToInteger16Transformer", "int16", "To Integer (16-bit)", "Integer (16-bit)"),
    ("ToInteger8Transformer", "int8", "To Integer (8-bit)", "Integer (8-bit)"),
    ("ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer", "Unsigned integer (64-bit)"),
    ("ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)", "Unsigned integer (32-bit)"),
    ("ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)", "Unsigned integer (16-bit)"),
    ("ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)", "Unsigned integer (8-bit)"),
    ("ToFloatTransformer", "float64", "To Float", "Float"),
    ("ToFloat32Transformer", "float32", "To Float (32-bit)", "Float (32-bit)"),
    ("ToFloat16Transformer", "float16", "To Float (16-bit)", "Float (16-bit)"),
    ("ToBoolTransformer", "bool", "To Boolean", "Boolean"),
    ("ToCategoryTransformer", "category", "To Category", "Categorical/Factor"),
    ("ToStringTransformer", "string", "To Text/String", "String/Text"),
    ("ToObjectTransformer", "object", "To Object", "Object"),
    ("ToDatetimeTransformer", "datetime64[ns]", "To Datetime", "Datetime"),
    ("ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta", "Timedelta"),
]


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "age": [31, 42, 57],
            "score": [1.5, None, 3.0],
            "when": pd.to_datetime(["2020-01-02", "2021-03-04", None]),
            "day": ["02'01'2020", "03'04'2021", "05'06'2022"],
            "count": pd.array([1, None, 3], dtype="Int64"),
        }
    )


@pytest.fixture
def symbols(df):
    return {"df": df}


@pytest.fixture
def keeper(sync_mode, df, symbols):
    return FrameKeeper(df, symbols, df_name="df")


# --- DtypeSelector ---------------------------------------------------------------------------


def test_selector_without_preset_shows_the_dropdown_and_an_unfocused_panel(df):
    owner = object()
    selector = ctc.DtypeSelector(owner, df, "age", None)
    assert selector.transformation is owner and selector.df is df
    assert (selector.column, selector.target_dtype) == ("age", None)
    assert bool(selector.has_na) is False and selector.old_column_dtype == np.dtype("int64")
    dropdown = selector.dropdown
    assert [tuple(option) for option in dropdown.options] == ctc.DTYPE_CHOICES
    assert dropdown.value in ctc.DTYPE_TRANSFORMATION and dropdown.layout.width == "200px"
    assert dropdown.focus_after_init is True  # the constructor's default
    assert selector.children == (dropdown, selector.option_section)
    assert type(selector.dtype_change_handler) is ctc.DTYPE_TRANSFORMATION[dropdown.value]["handler"]
    assert ctc.DtypeSelector(owner, df, "age", None, focus_after_init=False).dropdown.focus_after_init is False


def test_selector_preset_datetime_shows_bold_label_and_unfocused_format_input(df):
    selector = ctc.DtypeSelector(None, df, "day", target_dtype="datetime64[ns]", focus_after_init=True)
    label, panel = selector.children
    assert label.value == "<b>Datetime</b>" and panel is selector.option_section
    assert selector.dropdown.value == "datetime64[ns]" and selector.dropdown not in selector.children
    assert isinstance(panel, ctc.DatetimeOptionsEmbeddable)
    assert panel.string_format_text.value == "" and panel.string_format_text.focus_after_init is False
    assert panel.children[1].value == ctc.DATETIME_FORMAT_HELP_TEXT


def test_selector_preset_string_on_a_datetime_column_offers_a_text_format(df):
    selector = ctc.DtypeSelector(None, df, "when", "string")
    assert [selector.children[0].value, type(selector.option_section)] == [
        "<b>String/Text</b>", ctc.DatetimeToStringOptionsEmbeddable]
    assert bool(selector.has_na) is True


def test_user_choices_rebuild_handler_and_focused_panel(df):
    selector = ctc.DtypeSelector(None, df, "day", None, focus_after_init=False)
    first_panel = selector.option_section
    selector.dropdown.test_pick("datetime64[ns]")
    panel = selector.option_section
    assert panel is not first_panel and isinstance(selector.dtype_change_handler, ctc.ToDatetime)
    assert panel.string_format_text.focus_after_init is True
    assert selector.children == (selector.dropdown, panel)
    panel.string_format_text.value = "%d'%m'%Y"
    selector.dropdown.test_pick("int8")
    selector.dropdown.test_pick("datetime64[ns]")
    assert selector.option_section.string_format_text.value == ""  # typed format is gone

    selector.dropdown.test_pick(ctc.ADVANCED_SECTION_SEPARATOR)
    assert isinstance(selector.option_section, ctc.HTMLEmbeddable)
    assert selector.option_section.children[0].value == SEPARATOR_MESSAGE


def test_unknown_source_dtype_is_reported_once(df, usage_log):
    selector = ctc.DtypeSelector(None, df, "count", None)
    selector.dropdown.test_pick("float32")
    selector.dropdown.test_pick("int8")
    events = [(e.kind, e.category, e.location, e.action) for e in usage_log]
    assert events == [("error", "missing feature", "DtypeSelector", "unavailable column dtype: Int64")]
    assert usage_log[0].source is selector
    # every target is still offered and written
    assert selector.get_code() == f"{D}['count'].astype('Int8')"
    usage_log.clear()
    ctc.DtypeSelector(None, df, "age", None)
    assert list(usage_log) == []


@pytest.mark.parametrize(
    "column, target, description",
    [
        ("age", "float64", "<b>Change data type</b> of age to Float"),
        (0, "int8", "<b>Change data type</b> of 0 to Integer (8-bit)"),
        ("<i>x</i> & y", "category", "<b>Change data type</b> of &lt;i&gt;x&lt;/i&gt; &amp; y to Categorical/Factor"),
    ],
)
def test_description_names_the_escaped_column_and_the_label(column, target, description):
    frame = pd.DataFrame({column: [1, 2]})
    selector = ctc.DtypeSelector(None, frame, column, None)
    selector.dropdown.value = target
    assert selector.get_description() == description


def test_metainfos(df):
    selector = ctc.DtypeSelector(None, df, "when", None)
    selector.dropdown.value = "string"
    infos = selector.get_metainfos()
    assert list(infos.items()) == [
        ("dtype_change_from_datetime64[ns]", True),
        ("dtype_change_to_string", True),
        ("dtype_change_pair", "datetime64[ns] to string"),
    ]
    infos.clear()
    assert len(selector.get_metainfos()) == 3


# --- ColumnTypeChanger: given column --------------------------------------------------------


def test_given_column_header_and_code(keeper):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column="age")
    old_dtype, change = step.column_header.children
    assert old_dtype is step.old_dtype_output and old_dtype.value == "Old data type: <b>int64</b>"
    assert change.value == "Change 'age' to"
    assert step.column == "age" and step.new_column_name_input.value == "age"
    assert step.focus_dtype_after_init is True and step.dtype_selector.dropdown.focus_after_init is True
    assert not hasattr(step, "column_selector")
    assert step.dtype_selector_wrapper.children == (step.dtype_selector,)

    step.test_set_target_dtype("float32")
    assert step.get_code() == f"{D}['age'] = {D}['age'].astype('float32')"
    step.new_column_name_input.value = "age 32"
    assert step.get_code() == f"{D}['age 32'] = {D}['age'].astype('float32')"
    assert step.get_description() == "<b>Change data type</b> of age to Float (32-bit)"
    assert step.get_metainfos() == {
        "dtype_change_from_int64": True, "dtype_change_to_float32": True, "dtype_change_pair": "int64 to float32"}


def test_header_escapes_the_column_label(sync_mode):
    frame = pd.DataFrame({"<b>it's</b>": [1, 2]})
    step = ctc.ColumnTypeChanger(df=frame, column="<b>it's</b>")
    assert step.column_header.children[1].value == "Change '&lt;b&gt;it's&lt;/b&gt;' to"
    step.test_set_target_dtype("string")
    assert step.get_description() == "<b>Change data type</b> of &lt;b&gt;it's&lt;/b&gt; to String/Text"
    assert step.get_code() == f"{D}[\"<b>it's</b>\"] = {D}[\"<b>it's</b>\"].astype('string')"


def test_render_shows_hint_header_selector_and_rename_group_each_time(keeper):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column="age")
    window, content = rendered(step)
    assert window.title_outlet.value == "<h3>Change data type</h3>"
    hint, space = content[:2]
    assert hint.value == BULK_HINT and "morvantis-notification-info" in hint._dom_classes
    assert "morvantis-vspace-md" in space._dom_classes
    assert content[2:] == [step.column_header, step.dtype_selector_wrapper, step.rename_column_group,
                           step.spacer, step.execute_button]

    step.test_set_target_dtype("bool")
    _, again = rendered(step)
    assert again[0] is not hint and again[1] is not space
    assert again[2:] == content[2:] and step.dtype_selector.dropdown.value == "bool"


def test_positional_arguments_are_refused(df):
    with pytest.raises(ValueError, match=r"^ColumnTypeChanger only accepts keyword arguments, e\.g\. "
                                         r"ColumnTypeChanger\(df=df\)$"):
        ctc.ColumnTypeChanger(df)


def test_class_documentation():
    assert ctc.ColumnTypeChanger.__doc__.startswith("Change the data type of a single column.")
    assert "target_dtype: Allows presetting the data type to cast the column to." in ctc.ColumnTypeChanger.__doc__
    assert ctc.ColumnTypeChanger.target_dtype is None and ctc.ColumnTypeChanger.modal_title == "Change data type"


# --- ColumnTypeChanger: column chooser --------------------------------------------------------


def test_chooser_form(keeper, df):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper)
    assert step.column == "age" and step.new_column_name_input.value == "age"
    first, chooser, last = step.column_header.children
    assert (first.value, last.value) == ("Change data type of column", "to")
    assert chooser is step.column_selector and list(chooser.options) == list(df.columns)
    assert chooser.placeholder == "Choose column" and chooser.layout.width == "300px"
    assert chooser.focus_after_init is True and chooser.value == "age"
    assert step.focus_dtype_after_init is False and step.dtype_selector.dropdown.focus_after_init is False
    assert step.old_dtype_output.value == "Old data type: <b>int64</b>"  # kept up to date, not shown


def test_choosing_a_column_rebuilds_the_selector(keeper):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper)
    step.test_set_target_dtype("float16")
    step.new_column_name_input.value = "typed name"
    old_selector = step.dtype_selector

    step.column_selector.test_pick("when")  # as the user does
    assert step.column == "when" and step.new_column_name_input.value == "when"
    assert step.old_dtype_output.value == "Old data type: <b>datetime64[ns]</b>"
    new_selector = step.dtype_selector
    assert new_selector is not old_selector and step.dtype_selector_wrapper.children == (new_selector,)
    assert new_selector.column == "when" and bool(new_selector.has_na) is True
    assert new_selector.dropdown.focus_after_init is True
    assert new_selector.dropdown.value != "float16"  # the earlier choice is gone
    assert step.get_code() == f"{D}['when'] = {D}['when'].astype('string')"

    step.test_set_column_name("score")  # the hook goes through the same callback
    assert step.column == "score" and step.dtype_selector.column == "score"
    assert step.old_dtype_output.value == "Old data type: <b>float64</b>"


def test_frame_without_columns_is_refused_clearly(sync_mode):
    with pytest.raises(ValueError, match="no columns"):
        ctc.ColumnTypeChanger(df=pd.DataFrame(index=[0, 1]))


# --- Separator -------------------------------------------------------------------------------


def test_separator_is_not_a_valid_step(keeper, usage_log):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column="age")
    assert step.is_valid_transformation() is True
    step.test_set_target_dtype(ctc.ADVANCED_SECTION_SEPARATOR)
    assert step.is_valid_transformation() is False
    assert step.dtype_selector.option_section.get_kwargs() == {"html": SEPARATOR_MESSAGE}
    step.execute()
    assert step.result is None and keeper.transformations == []
    assert not [e for e in usage_log if e.category == "transformation"]


@pytest.mark.parametrize("column", ["age", None])  # a given column, or the chooser
def test_empty_new_column_name_is_refused_and_records_nothing(keeper, df, usage_log, column):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column=column)
    step.test_set_target_dtype("float64")
    step.new_column_name_input.value = ""
    with pytest.raises(MorvantisError) as info:
        step.execute()
    assert str(info.value) == "The name for the new column is empty.<br>Please enter a 'New column name'"
    assert step.result is None and keeper.transformations == []
    assert "" not in keeper.get_current_df().columns
    assert not [e for e in usage_log if e.category == "transformation"]
    # A name typed afterwards makes the same form work.
    step.new_column_name_input.value = "age_f"
    step.execute()
    assert list(keeper.get_current_df().columns) == [*df.columns, "age_f"]


# --- Presets ---------------------------------------------------------------------------------


@pytest.mark.parametrize("name, target, title, label", PRESETS)
def test_presets(keeper, name, target, title, label):
    cls = getattr(ctc, name)
    assert cls.__bases__ == (ctc.ColumnTypeChanger,) and cls.__doc__ is None
    assert {k for k in vars(cls) if not k.startswith("__")} == {"target_dtype", "modal_title"}
    assert (cls.target_dtype, cls.modal_title) == (target, title)
    assert ctc.DTYPE_TRANSFORMATION[target]["name"] == label

    step = cls(frame_keeper=keeper, column="age")
    bold, panel = step.dtype_selector.children
    assert bold.value == f"<b>{label}</b>" and panel is step.dtype_selector.option_section
    assert step.dtype_selector.dropdown.value == target and step.is_valid_transformation()
    assert step.get_description() == f"<b>Change data type</b> of age to {label}"
    plain = ctc.ColumnTypeChanger(frame_keeper=keeper, column="age")
    plain.test_set_target_dtype(target)
    assert step.get_code() == plain.get_code()
    window, _ = rendered(step)
    assert window.title_outlet.value == f"<h3>{title}</h3>"


def test_preset_panels(keeper):
    assert isinstance(ctc.ToDatetimeTransformer(frame_keeper=keeper, column="age").dtype_selector.option_section,
                      ctc.DatetimeOptionsEmbeddable)
    assert isinstance(ctc.ToStringTransformer(frame_keeper=keeper, column="when").dtype_selector.option_section,
                      ctc.DatetimeToStringOptionsEmbeddable)
    assert ctc.ToIntegerTransformer(frame_keeper=keeper, column="age").dtype_selector.option_section.children == ()


def test_preset_target_survives_column_changes_and_instance_attributes(keeper):
    step = ctc.ToFloat16Transformer(frame_keeper=keeper)
    step.target_dtype = "int8"  # only the class counts
    step.modal_title = "ignored"
    step.column_selector.test_pick("score")
    assert step.dtype_selector.target_dtype == "float16" and step.dtype_selector.dropdown.value == "float16"
    assert step.dtype_selector.children[0].value == "<b>Float (16-bit)</b>"
    assert step.get_code() == f"{D}['score'] = {D}['score'].astype('float16')"
    window, _ = rendered(step)
    assert window.title_outlet.value == "<h3>To Float (16-bit)</h3>"


def test_preset_on_a_column_of_its_own_type_still_writes_the_statement(keeper):
    step = ctc.ToIntegerTransformer(frame_keeper=keeper, column="age")
    assert step.get_code() == f"{D}['age'] = pd.to_numeric({D}['age'], downcast='integer', errors='coerce')"


# --- Through the view framework -----------------------------------------------------------------


def test_steps_undo_redo_and_the_exported_code_round_trip(keeper, df, usage_log):
    original = df.copy()

    first = ctc.ColumnTypeChanger(frame_keeper=keeper, column="score")
    first.test_set_target_dtype("int16")  # fractional: reported, no step
    with pytest.raises(TypeError):
        first.execute()
    assert keeper.transformations == [] and first.result is None
    first.test_set_target_dtype("float32")
    first.execute()
    assert str(keeper.get_current_df()["score"].dtype) == "float32"
    assert first.result["code"] == f"{D}['score'] = {D}['score'].astype('float32')"
    assert first.result["description"] == "<b>Change data type</b> of score to Float (32-bit)"
    assert_export_matches(keeper, original)

    # a typed format with quotes, into a new column and under a new DataFrame name
    second = ctc.ToDatetimeTransformer(frame_keeper=keeper, column="day")
    second.test_set_string_format("%d'%m'%Y")
    second.new_column_name_input.value = "day parsed"
    second.new_df_name_input.value = "df_dates"
    second.execute()
    current = keeper.get_current_df()
    assert keeper.get_current_df_name() == "df_dates"
    assert list(current["day parsed"]) == list(pd.to_datetime(["2020-01-02", "2021-04-03", "2022-06-05"]))
    assert current["day"].tolist() == df["day"].tolist()  # the source column stays
    assert_export_matches(keeper, original)
    namespace = run_exported_code(keeper, original)
    assert "day parsed" not in namespace["df"].columns  # the renamed step left its input alone
    assert_frame_equal(df, original)  # the user's object never changes

    (event,) = [e for e in usage_log if e.category == "transformation" and e.location == "ToDatetimeTransformer"]
    assert event.details == {"dtype_change_from_object": True, "dtype_change_to_datetime64[ns]": True,
                             "dtype_change_pair": "object to datetime64[ns]", "renamed_df": True}

    keeper.undo()
    assert keeper.get_current_df_name() == "df" and "day parsed" not in keeper.get_current_df().columns
    assert_export_matches(keeper, original)
    keeper.redo()
    assert keeper.get_current_df_name() == "df_dates" and "day parsed" in keeper.get_current_df().columns
    assert_export_matches(keeper, original)

    # editing the last step: it runs again on its own input and keeps its place
    second.test_set_string_format("%d'%m'%Y")
    second.new_column_name_input.value = "day"
    second.execute()
    assert len(keeper.transformations) == 2
    assert str(keeper.get_current_df()["day"].dtype) == "datetime64[ns]"
    assert "day parsed" not in keeper.get_current_df().columns
    assert_export_matches(keeper, original)


def test_chooser_step_after_execution_works_on_the_step_input(keeper):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper)
    step.test_set_column_name("age")
    step.test_set_target_dtype("string")
    step.execute()
    assert str(keeper.get_current_df()["age"].dtype) == "string"
    step.test_set_column_name("score")
    step.test_set_column_name("age")  # the old datatype is read from the step's own input
    assert step.old_dtype_output.value == "Old data type: <b>int64</b>"


def test_invalid_new_dataframe_name_is_refused_before_validity(keeper):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column="age")
    step.test_set_target_dtype(ctc.ADVANCED_SECTION_SEPARATOR)
    step.new_df_name_input.value = "not a name"
    with pytest.raises(MorvantisError):
        step.execute()
    assert keeper.transformations == []


def test_code_preview_follows_the_new_column_name(keeper):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column="age")
    rendered(step)
    step.test_set_target_dtype("uint8")
    step.new_column_name_input.value = "age_u8"
    expected = f"df[{string_to_code('age_u8')}] = df['age'].astype('uint8')"
    assert step.code_preview_outlet.value == "<code>" + html.escape(expected) + "</code>"
