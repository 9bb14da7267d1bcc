"""The column datatype change, from its module top level down to the code it
writes: the datatype table, the option panels, the conversion handlers and the
generated expression of every table entry run in plain pandas."""

import ast

import ipywidgets as widgets
import numpy as np
import pandas as pd
import pytest

from morvantis.helper.utils import DF_OLD, string_to_code
from morvantis.transformations import column_type_changer as ctc

D = DF_OLD


def frame():
    """One column per source kind, each with a missing value of its kind, and
    two complete columns for the conversions that refuse missing values."""
    return pd.DataFrame(
        {
            "int_na": [1.0, None, 3.0, 4.0],  # integers with a gap are floats
            "float_na": [1.5, np.nan, 3.25, 4.0],
            "text_na": ["1", None, "3", "4"],
            "date_text_na": ["2020-01-02", None, "2021-03-04", "2022-05-06"],
            "td_text_na": ["1 days", None, "2 hours", "3 minutes"],
            "bool_na": pd.array([True, None, False, True], dtype="boolean"),
            "datetime_na": pd.to_datetime(["2020-01-02", None, "2021-03-04", "2022-05-06"]),
            "timedelta_na": pd.to_timedelta(["1 days", None, "2 hours", "3 minutes"]),
            "category_na": pd.Categorical(["a", None, "b", "a"]),
            "int": [1, 2, 300, 4],
            "bool": [True, False, True, False],
        }
    )


def selector_for(df, column, target):
    """The selector of a change of ``column`` to ``target``, as the user sets it."""
    selector = ctc.DtypeSelector(None, df, column, target_dtype=None, focus_after_init=False)
    selector.dropdown.test_pick(target)
    return selector


def run_expression(expression, df, column):
    """Run ``column = expression`` as plain pandas and return the new column."""
    namespace = {"pd": pd, D: df.copy()}
    exec(f"{D}[{string_to_code(column)}] = {expression}", namespace)
    return namespace[D][column]


# --- Module top level ------------------------------------------------------------------


def test_table_order_labels_and_choices():
    expected = [
        ("String/Text", "string", "ToString"),
        ("Integer", "int64", "ToInt64"),
        ("Float", "float64", "ToFloat64"),
        ("Boolean", "bool", "ToBool"),
        ("Categorical/Factor", "category", "ToCategory"),
        ("Datetime", "datetime64[ns]", "ToDatetime"),
        ("Timedelta", "timedelta64[ns]", "ToTimedelta"),
        ("---- advanced options ----", "advanced section separator", "AdvancedSection"),
        ("Object", "object", "ToObject"),
        ("Integer (32-bit)", "int32", "ToInt32"),
        ("Integer (16-bit)", "int16", "ToInt16"),
        ("Integer (8-bit)", "int8", "ToInt8"),
        ("Float (32-bit)", "float32", "ToFloat32"),
        ("Float (16-bit)", "float16", "ToFloat16"),
        ("Unsigned integer (64-bit)", "uint64", "ToUnsignedInt64"),
        ("Unsigned integer (32-bit)", "uint32", "ToUnsignedInt32"),
        ("Unsigned integer (16-bit)", "uint16", "ToUnsignedInt16"),
        ("Unsigned integer (8-bit)", "uint8", "ToUnsignedInt8"),
    ]
    table = ctc.DTYPE_TRANSFORMATION
    assert [(entry["name"], key, entry["handler"].__name__) for key, entry in table.items()] == expected
    assert all(list(entry) == ["name", "handler"] for entry in table.values())
    assert all(entry["handler"] is getattr(ctc, entry["handler"].__name__) for entry in table.values())
    assert ctc.DTYPE_CHOICES == [(label, key) for label, key, _ in expected]
    assert isinstance(ctc.DTYPE_CHOICES, list) and all(isinstance(c, tuple) for c in ctc.DTYPE_CHOICES)
    assert ctc.ADVANCED_SECTION_SEPARATOR == "advanced section separator"
    assert [key for key in table if key == ctc.ADVANCED_SECTION_SEPARATOR] == [ctc.ADVANCED_SECTION_SEPARATOR]
    # the nullable integer type and a time-zone-aware type are not keys
    assert "Int64" not in table and str(pd.DatetimeTZDtype(tz="UTC")) not in table


def test_module_binds_its_names_in_load_order():
    names = list(vars(ctc))
    imports = ["pd", "np", "widgets", "is_datetime64_any_dtype", "is_bool_dtype", "Transformation", "DF_OLD",
               "log_error", "notification", "VSpace", "string_to_code", "Singleselect", "Text"]
    classes = [
        "NoOptionsEmbeddable", "HTMLEmbeddable", "DatetimeOptionsEmbeddable", "DatetimeToStringOptionsEmbeddable",
        "ADVANCED_SECTION_SEPARATOR",
        "DefaultHandler", "ToString", "ToNullableInt", "ToInt64", "ToInt32", "ToInt16", "ToInt8",
        "ToUnsignedInt64", "ToUnsignedInt32", "ToUnsignedInt16", "ToUnsignedInt8", "ToFloat64", "ToFloat32",
        "ToFloat16", "ToBool", "ToCategory", "ToObject", "ToDatetime", "ToTimedelta", "AdvancedSection",
        "DTYPE_TRANSFORMATION", "DTYPE_CHOICES", "has_na", "DtypeSelector", "ColumnTypeChanger",
    ]
    order = imports + ["DATETIME_FORMAT_HELP_TEXT"] + classes
    assert [name for name in names if name in order] == order
    assert ctc.pd is pd and ctc.np is np and ctc.widgets is widgets
    from morvantis import helper, widgets as mvx_widgets

    assert ctc.Transformation is helper.Transformation and ctc.Singleselect is mvx_widgets.Singleselect
    assert issubclass(ctc.ToInt8, ctc.ToNullableInt) and not issubclass(ctc.ToInt64, ctc.ToNullableInt)
    assert not hasattr(ctc.ToInt64, "bit_size")
    assert issubclass(ctc.DatetimeToStringOptionsEmbeddable, ctc.DatetimeOptionsEmbeddable)


def test_datetime_format_help_text():
    lines = ctc.DATETIME_FORMAT_HELP_TEXT.split("\n")
    assert len(lines) == 8 and lines[0] == "" and lines[-1] == ""  # seven lines, each ending with a break
    assert lines[1].startswith("<u>Format string examples:</u> <a href='https://")
    assert lines[1].endswith("' target='_blank' class='morvantis-link'>(see full documentation)</a><br>")
    assert lines[2:] == [
        "<ul>",
        "    <li>2020-12-30 23:59:59 &minus; %Y-%m-%d %H:%M:%S</li>",
        "    <li>Sunday 27 December 2020, UTC &minus; %A %d %B %Y, %z</li>",
        "    <li>Sun 27 Dec 20, 11 AM, -0400 &minus; %a %d %b %y, %I %p, %z</li>",
        "</ul>",
        "",
    ]


# --- Option panels -------------------------------------------------------------------------


class Submitted:
    def __init__(self):
        self.calls = 0

    def execute(self):
        self.calls += 1


def test_panels_without_input():
    empty = ctc.NoOptionsEmbeddable(transformation=Submitted(), focus_after_init=True, other=1)
    assert isinstance(empty, widgets.VBox) and empty.children == () and empty.get_kwargs() == {}
    blank = ctc.HTMLEmbeddable(transformation=None, focus_after_init=False)
    assert blank.html == "" and [c.value for c in blank.children] == [""] and blank.get_kwargs() == {"html": ""}
    message = ctc.HTMLEmbeddable(html="<b>hi</b>")
    assert message.children[0].value == "<b>hi</b>" and message.get_kwargs() == {"html": "<b>hi</b>"}


@pytest.mark.parametrize(
    "panel_class, key, empty_result",
    [
        (ctc.DatetimeOptionsEmbeddable, "format", {"infer_datetime_format": True}),
        (ctc.DatetimeToStringOptionsEmbeddable, "date_format", {}),
    ],
)
def test_datetime_panels(panel_class, key, empty_result):
    owner = Submitted()
    panel = panel_class(transformation=owner, focus_after_init=True, unused="ignored")
    text_input, help_widget = panel.children
    assert text_input is panel.string_format_text
    assert text_input.value == "" and text_input.placeholder == "Format string (optional)"
    assert text_input.layout.width == "300px" and text_input.focus_after_init is True
    assert help_widget.value == ctc.DATETIME_FORMAT_HELP_TEXT
    assert panel.get_kwargs() == empty_result
    for typed in (" ", "%Y-%m-%d"):  # any non-empty text counts, unchanged
        text_input.value = typed
        assert panel.get_kwargs() == {key: typed}
    result = panel.get_kwargs()
    result[key] = "changed"
    assert panel.get_kwargs() == {key: "%Y-%m-%d"} and text_input.value == "%Y-%m-%d"
    text_input.test_submit()  # Enter runs the owning transformation
    assert owner.calls == 1
    assert panel_class().string_format_text.focus_after_init is False


# --- Conversion handlers ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({}, ""),
        ({"infer_datetime_format": True}, "infer_datetime_format=True"),
        ({"format": "%Y-%m-%d"}, "format='%Y-%m-%d'"),
        ({"format": "%d", "n": 3, "flag": False, "none": None}, "format='%d', flag=False"),
        # a typed text reaches the code only as a literal: no quote can end it
        ({"format": "%d'%m\\"}, "format=" + string_to_code("%d'%m\\")),
    ],
)
def test_kwargs_to_string(kwargs, expected):
    assert ctc.DefaultHandler("a", np.dtype("int64"), False).kwargs_to_string(kwargs) == expected


def test_handler_construction():
    handler = ctc.ToBool(column="a", source_dtype=np.dtype("int64"), has_na=False)
    other = ctc.ToBool("a", np.dtype("int64"), False)
    assert (handler.column, handler.source_dtype, handler.has_na) == ("a", np.dtype("int64"), False)
    assert handler.embeddable_kwargs == {} and handler.embeddable_kwargs is not other.embeddable_kwargs
    with pytest.raises(TypeError):
        ctc.ToBool("a", np.dtype("int64"))
    with pytest.raises(TypeError):
        ctc.ToBool("a", np.dtype("int64"), False, 1)
    separator = ctc.AdvancedSection("a", np.dtype("int64"), has_na=True)
    assert separator.has_na is True
    assert separator.embeddable_kwargs == {"html": "<b>This is a separator. Please select another data type</b>"}
    assert separator.get_options_embeddable() is ctc.HTMLEmbeddable
    with pytest.raises(TypeError):
        ctc.AdvancedSection("a", np.dtype("int64"))
    # the placeholder template has no slot: asking for code is a formatting error
    for placeholder in (separator, ctc.DefaultHandler("a", np.dtype("int64"), False)):
        with pytest.raises(TypeError):
            placeholder.get_code(ctc.NoOptionsEmbeddable())


def test_template_is_read_from_the_class_and_extra_arguments_are_ignored():
    handler = ctc.ToObject("a", np.dtype("int64"), False)
    handler.default_code_template = "ignored %s %s"
    assert handler.get_code(ctc.NoOptionsEmbeddable(), 1, 2, extra=3) == f"{D}['a'].astype('object')"

    class ToPeriod(ctc.DefaultHandler):
        default_code_template = "%s.to_period(%s)"

    assert ToPeriod("m", None, False).get_code(ctc.NoOptionsEmbeddable()) == "'m'.to_period()"


@pytest.mark.parametrize(
    "column, expected_literal",
    [("a", "'a'"), ("it's 100%", '"it\'s 100%"'), ("x%s", "'x%s'"), (0, "0"), ("a\nb", "'a\\nb'")],
)
def test_column_is_written_as_a_literal_unchanged(column, expected_literal):
    handler = ctc.ToCategory(column, np.dtype("int64"), False)
    assert handler.get_code(ctc.NoOptionsEmbeddable()) == f"{D}[{expected_literal}].astype('category')"
    assert ctc.ToInt8(column, np.dtype("float64"), True).get_code(ctc.NoOptionsEmbeddable()) == (
        f"{D}[{expected_literal}].astype('Int8')"
    )


INT64_CASES = [
    # source dtype, has_na, code
    (pd.BooleanDtype(), True, "{D}['c'].astype('Int64')"),  # the NA test comes first
    (np.dtype("float64"), True, "{D}['c'].astype('Int64')"),
    (np.dtype("bool"), False, "{D}['c'].astype(int)"),
    (pd.BooleanDtype(), False, "{D}['c'].astype(int)"),
    (np.dtype("float64"), False, "pd.to_numeric({D}['c'], downcast='integer', errors='coerce')"),
    (np.dtype("object"), False, "pd.to_numeric({D}['c'], downcast='integer', errors='coerce')"),
]


@pytest.mark.parametrize("source_dtype, has_na, code", INT64_CASES)
def test_to_int64_chooses_by_missing_values_then_boolean_source(source_dtype, has_na, code):
    handler = ctc.ToInt64("c", source_dtype, has_na)
    assert handler.get_options_embeddable() is ctc.NoOptionsEmbeddable
    assert handler.get_code(ctc.NoOptionsEmbeddable()) == code.format(D=D)


@pytest.mark.parametrize(
    "source_dtype",
    [np.dtype("datetime64[ns]"), pd.DatetimeTZDtype(tz="Europe/Berlin")],
)
def test_to_string_of_a_datetime_column(source_dtype):
    handler = ctc.ToString("t", source_dtype, False)
    assert handler.get_options_embeddable() is ctc.DatetimeToStringOptionsEmbeddable
    panel = ctc.DatetimeToStringOptionsEmbeddable()
    assert handler.get_code(panel) == f"{D}['t'].astype('string')"
    panel.string_format_text.value = "%Y"
    assert handler.get_code(panel) == f"{D}['t'].dt.strftime('%Y')"
    assert handler._get_datetime_code(date_format="%d'%m") == f"{D}['t'].dt.strftime(\"%d'%m\")"


def test_to_string_of_other_columns_ignores_any_format():
    handler = ctc.ToString("s", np.dtype("object"), True)
    assert handler.get_options_embeddable() is ctc.NoOptionsEmbeddable
    panel = ctc.DatetimeToStringOptionsEmbeddable()
    panel.string_format_text.value = "%Y"
    assert handler.get_code(panel) == f"{D}['s'].astype('string')"


@pytest.mark.parametrize(
    "series, expected",
    [
        (pd.Series([], dtype="float64"), False),
        (pd.Series([1.0, 2.0]), False),
        (pd.Series([1.0, np.nan]), True),
        (pd.Series(["a", None]), True),
        (pd.to_datetime(pd.Series(["2020-01-01", None])), True),
        (pd.DataFrame({"a": [1, 2], "b": ["x", "y"]}), False),
        (pd.DataFrame({"a": [1, 2], "b": ["x", None]}), True),
    ],
)
def test_has_na(series, expected):
    result = ctc.has_na(series)
    assert isinstance(result, np.bool_) and bool(result) is expected


# --- Every entry of the datatype table, run in plain pandas ------------------------------------

TABLE_CASES = [
    # target key, source column, code with {D} and {C}, dtype of the result
    *[("string", column, "{D}[{C}].astype('string')", "string")
      for column in ("int_na", "float_na", "text_na", "bool_na", "datetime_na", "timedelta_na", "category_na")],
    ("int64", "int_na", "{D}[{C}].astype('Int64')", "Int64"),
    ("int64", "text_na", "{D}[{C}].astype('Int64')", "Int64"),
    ("int64", "bool_na", "{D}[{C}].astype('Int64')", "Int64"),
    ("int64", "bool", "{D}[{C}].astype(int)", "int64"),
    # to_numeric picks the smallest integer type that holds the values
    ("int64", "int", "pd.to_numeric({D}[{C}], downcast='integer', errors='coerce')", "int16"),
    # ... and the smallest float type
    *[("float64", column, "pd.to_numeric({D}[{C}], downcast='float', errors='coerce')", "float32")
      for column in ("int_na", "float_na", "text_na")],
    ("bool", "text_na", "{D}[{C}].astype(bool)", "bool"),
    ("bool", "int", "{D}[{C}].astype(bool)", "bool"),
    *[("category", column, "{D}[{C}].astype('category')", "category")
      for column in ("int_na", "text_na", "bool_na", "datetime_na", "category_na")],
    *[("datetime64[ns]", column, "pd.to_datetime({D}[{C}], infer_datetime_format=True)", "datetime64[ns]")
      for column in ("date_text_na", "datetime_na")],
    *[("timedelta64[ns]", column, "pd.to_timedelta({D}[{C}])", "timedelta64[ns]")
      for column in ("td_text_na", "timedelta_na")],
    *[("object", column, "{D}[{C}].astype('object')", "object")
      for column in ("float_na", "bool_na", "datetime_na", "category_na")],
    *[(f"int{bits}", column, f"{{D}}[{{C}}].astype('Int{bits}')", f"Int{bits}")
      for bits in (32, 16, 8) for column in ("int_na", "text_na", "bool_na")],
    *[(f"int{bits}", column, f"{{D}}[{{C}}].astype('int{bits}')", f"int{bits}")
      for bits in (32, 16, 8) for column in ("int", "bool")],
    *[(f"float{bits}", column, f"{{D}}[{{C}}].astype('float{bits}')", f"float{bits}")
      for bits in (32, 16) for column in ("float_na", "text_na", "bool_na")],
    # unsigned types cannot hold a missing value: complete columns only
    *[(f"uint{bits}", column, f"{{D}}[{{C}}].astype('uint{bits}')", f"uint{bits}")
      for bits in (64, 32, 16, 8) for column in ("int", "bool")],
]


def test_table_cases_cover_every_entry_but_the_separator():
    covered = {target for target, *_ in TABLE_CASES}
    assert covered == set(ctc.DTYPE_TRANSFORMATION) - {ctc.ADVANCED_SECTION_SEPARATOR}


@pytest.mark.parametrize("target, column, code, dtype", TABLE_CASES, ids=lambda v: str(v)[:24])
def test_every_table_entry_writes_its_code_and_converts_in_plain_pandas(target, column, code, dtype):
    df = frame()
    selector = selector_for(df, column, target)
    handler_class = ctc.DTYPE_TRANSFORMATION[target]["handler"]
    assert type(selector.dtype_change_handler) is handler_class
    expression = selector.get_code()
    assert expression == code.format(D=D, C=string_to_code(column))

    converted = run_expression(expression, df, column)
    assert str(converted.dtype) == dtype
    if target != "bool":  # the one target type that cannot hold a missing value
        assert converted.isna().tolist() == df[column].isna().tolist()


@pytest.mark.parametrize(
    "column, target, typed, code, expected",
    [
        ("date_text_na", "datetime64[ns]", "%Y-%m-%d", "pd.to_datetime({D}[{C}], format='%Y-%m-%d')",
         pd.Series(pd.to_datetime(["2020-01-02", None, "2021-03-04", "2022-05-06"]))),
        # a quote in the format stays inside its literal
        ("quoted", "datetime64[ns]", "%d'%m'%Y", "pd.to_datetime({D}[{C}], format=\"%d'%m'%Y\")",
         pd.Series(pd.to_datetime(["2020-01-02", None]))),
        ("datetime_na", "string", "%Y", "{D}[{C}].dt.strftime('%Y')",
         pd.Series(["2020", np.nan, "2021", "2022"], dtype=object)),
        ("datetime_na", "string", "%Y'%m", "{D}[{C}].dt.strftime(\"%Y'%m\")",
         pd.Series(["2020'01", np.nan, "2021'03", "2022'05"], dtype=object)),
    ],
)
def test_typed_formats_reach_the_code_as_literals(column, target, typed, code, expected):
    df = frame() if column != "quoted" else pd.DataFrame({"quoted": ["02'01'2020", None]})
    selector = selector_for(df, column, target)
    selector.option_section.string_format_text.value = typed
    expression = selector.get_code()
    assert expression == code.format(D=D, C=string_to_code(column))
    converted = run_expression(expression, df, column)
    pd.testing.assert_series_equal(converted, expected, check_names=False)


@pytest.mark.parametrize("typed", ["') + str(__import__('os').getpid()) + ('", "\\'); x = 1 #", '"\n"'])
def test_typed_format_never_becomes_code(typed):
    for target, column in (("datetime64[ns]", "date_text_na"), ("string", "datetime_na")):
        selector = selector_for(frame(), column, target)
        selector.option_section.string_format_text.value = typed
        call = ast.parse(selector.get_code(), mode="eval").body
        format_arguments = [keyword.value for keyword in call.keywords] or call.args
        assert len(format_arguments) == 1
        assert isinstance(format_arguments[0], ast.Constant) and format_arguments[0].value == typed
