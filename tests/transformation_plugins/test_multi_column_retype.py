"""The bulk datatype change: its table, handlers, selector and the plug-in that
writes one loop over the chosen columns."""

import subprocess
import sys
import textwrap
import threading
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis import _environment
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.error import MorvantisError
from morvantis.helper.utils import DF_OLD, string_to_code
from morvantis.plugins import get_transformation_plugins
from morvantis.transformation_plugins import multi_column_retype as mcr
from morvantis.transformations.columns_selector import ColumnsSelector
from tests.support import assert_export_matches, rendered

D = DF_OLD


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "i": [1, 2, 3, 4],
            "i2": [5, 6, 7, 8],
            "f": [1.5, 2.0, 3.25, 4.0],
            "f_na": [1.0, None, 3.0, 4.0],
            "s_num": ["1", "2", "3", "4"],
            "s_date": ["01.02.2020", "03.04.2021", "05.06.2022", "07.08.2023"],
            "s_iso": ["2020-01-02", "2021-03-04", "2022-05-06", "2023-07-08"],
            "s_iso2": ["2020-01-02 10:00", "2021-03-04 11:00", "2022-05-06 12:00", "2023-07-08 13:00"],
            "t": pd.to_datetime(["2020-01-02", "2021-03-04", "2022-05-06", "2023-07-08"]),
            "t2": pd.to_datetime(["2019-01-02", "2018-03-04", "2017-05-06", "2016-07-08"]),
            "td_text": ["1 days", "2 days", "3 hours", "4 minutes"],
            "flag": [True, False, True, False],
            "it's a <b>col</b>": [9, 8, 7, 6],
        }
    )


def make_plugin(df, columns=None, target=None, string_format=None, suffix=None):
    plugin = mcr.MultiColumnRetype(df=df)
    if columns is not None:
        plugin.test_set_column_names(columns)
    if target is not None:
        plugin.test_set_target_dtype(target)
    if string_format is not None:
        plugin.test_set_string_format(string_format)
    if suffix is not None:
        plugin.new_column_name_suffix_input.value = suffix
    return plugin


def expected_loop(columns, expression, suffix=""):
    target = "column_name" if suffix == "" else "column_name + " + string_to_code(suffix)
    return f"for column_name in {string_to_code(columns)}:\n    {D}[{target}] = {expression.format(D=D)}"


def run_in_pandas(code, df):
    """Run generated code as plain pandas on a copy of ``df`` named df."""
    namespace = {"pd": pd, "np": np, "df": df.copy()}
    exec(code.replace(D, "df"), namespace)
    return namespace["df"]


# --- The module's datatype table ------------------------------------------------------


def test_choices_follow_the_table_in_order():
    assert len(mcr.DTYPE_CHOICES) == 18
    assert mcr.DTYPE_CHOICES[0] == ("String/Text", "string")
    assert mcr.DTYPE_CHOICES[7] == ("---- advanced options ----", "advanced section separator")
    assert mcr.DTYPE_CHOICES[14] == ("Unsigned integer (64-bit)", "uint64")
    assert mcr.DTYPE_CHOICES[-1] == ("Unsigned integer (8-bit)", "uint8")
    assert mcr.DTYPE_CHOICES == [(entry["name"], key) for key, entry in mcr.DTYPE_TRANSFORMATION.items()]
    assert all(set(entry) == {"name", "handler"} for entry in mcr.DTYPE_TRANSFORMATION.values())
    assert mcr.ADVANCED_SECTION_SEPARATOR == "advanced section separator"
    assert mcr.DTYPE_TRANSFORMATION[mcr.ADVANCED_SECTION_SEPARATOR]["handler"] is mcr.AdvancedSection
    assert mcr.COLUMN_NAME_PLACEHOLDER == "column_name"


def test_own_classes_differ_from_the_single_column_module():
    from morvantis.transformations import column_type_changer as ctc

    assert mcr.DATETIME_FORMAT_HELP_TEXT is ctc.DATETIME_FORMAT_HELP_TEXT
    assert mcr.DTYPE_CHOICES == ctc.DTYPE_CHOICES
    for key, entry in mcr.DTYPE_TRANSFORMATION.items():
        handler = entry["handler"]
        assert handler.__module__ == mcr.__name__
        assert handler is not ctc.DTYPE_TRANSFORMATION[key]["handler"]
        assert handler.__name__ == ctc.DTYPE_TRANSFORMATION[key]["handler"].__name__
    assert mcr.DtypeSelector is not ctc.DtypeSelector
    assert issubclass(mcr.ToInt64, mcr.ToNullableInt) and mcr.ToInt64.bit_size == 64


SHARED_CLASS_NAMES = [
    "NoOptionsEmbeddable", "HTMLEmbeddable", "DatetimeOptionsEmbeddable", "DatetimeToStringOptionsEmbeddable",
    "DefaultHandler", "ToString", "ToNullableInt", "ToInt64", "ToInt32", "ToInt16", "ToInt8", "ToUnsignedInt64",
    "ToUnsignedInt32", "ToUnsignedInt16", "ToUnsignedInt8", "ToFloat64", "ToFloat32", "ToFloat16", "ToBool",
    "ToCategory", "ToObject", "ToDatetime", "ToTimedelta", "AdvancedSection", "DtypeSelector",
]


def test_both_modules_own_every_class_and_method_they_share_by_name(df):
    from morvantis._types import CyFunctionType
    from morvantis.transformations import column_type_changer as ctc

    for name in SHARED_CLASS_NAMES:
        assert getattr(ctc, name) is not getattr(mcr, name)
        for module in (ctc, mcr):
            cls = getattr(module, name)
            assert (cls.__module__, cls.__qualname__) == (module.__name__, name)
            methods = {key: value for key, value in vars(cls).items() if type(value) is CyFunctionType}
            for key, method in methods.items():
                assert (method.__module__, method.__qualname__) == (module.__name__, f"{name}.{key}")
    # Walking every target, each module's selector builds its own handlers and panels only.
    selectors = [(ctc, ctc.DtypeSelector(None, df, "t", None)), (mcr, mcr.DtypeSelector(None, df, ["t"]))]
    for module, selector in selectors:
        for key in module.DTYPE_TRANSFORMATION:
            selector.dropdown.value = key
            selector._update_options_section()
            for built in (selector.dtype_change_handler, selector.option_section):
                assert type(built) is getattr(module, type(built).__name__)


# --- Handlers and panels ----------------------------------------------------------------


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({}, ""),
        ({"infer_datetime_format": True}, "infer_datetime_format=True"),
        ({"format": "%Y-%m-%d", "n": 3, "flag": False}, "format='%Y-%m-%d', flag=False"),
        # typed text reaches the code only as a literal
        ({"format": "%d'%m\\"}, "format=" + string_to_code("%d'%m\\")),
    ],
)
def test_kwargs_to_string(kwargs, expected):
    assert mcr.DefaultHandler(["a"], np.dtype("int64"), False).kwargs_to_string(kwargs) == expected


def test_panels_report_their_options():
    assert mcr.NoOptionsEmbeddable(transformation=None, focus_after_init=True).get_kwargs() == {}
    assert mcr.HTMLEmbeddable().get_kwargs() == {"html": ""}
    datetime_panel = mcr.DatetimeOptionsEmbeddable(transformation=None, focus_after_init=None)
    to_string_panel = mcr.DatetimeToStringOptionsEmbeddable()
    assert datetime_panel.get_kwargs() == {"infer_datetime_format": True}
    assert to_string_panel.get_kwargs() == {}
    for panel, key in ((datetime_panel, "format"), (to_string_panel, "date_format")):
        panel.string_format_text.value = " "
        assert panel.get_kwargs() == {key: " "}
        assert panel.string_format_text.placeholder == "Format string (optional)"
        assert panel.children[1].value is mcr.DATETIME_FORMAT_HELP_TEXT


def test_placeholder_handlers_write_no_code():
    separator = mcr.AdvancedSection(["a"], "string", False)
    assert separator.embeddable_kwargs == {"html": "<b>This is a separator. Please select another data type</b>"}
    assert separator.get_options_embeddable() is mcr.HTMLEmbeddable
    with pytest.raises(TypeError):
        separator.get_code(mcr.NoOptionsEmbeddable())
    # every handler gets its own options dictionary
    first, second = mcr.ToBool(["a"], "string", False), mcr.ToBool(["a"], "string", False)
    assert first.embeddable_kwargs == {} and first.embeddable_kwargs is not second.embeddable_kwargs


def test_has_na_covers_every_column():
    assert not mcr.has_na(pd.DataFrame({"a": [1, 2], "b": ["x", "y"]}))
    assert mcr.has_na(pd.DataFrame({"a": [1, 2], "b": ["x", None]}))
    assert mcr.has_na(pd.DataFrame({"t": pd.to_datetime(["2020", None])}))
    assert not mcr.has_na(pd.DataFrame({"a": []}))


# --- The generated loop ---------------------------------------------------------------------

LOOP_CASES = [
    # columns, target, typed format, suffix, expression of line 2, resulting dtype
    (["i", "i2"], "int64", None, "", "{D}[column_name].astype('int')", "int64"),
    (["i", "f_na"], "int64", None, "", "{D}[column_name].astype('Int64')", "Int64"),
    (["i", "f_na"], "int16", None, "_new", "{D}[column_name].astype('Int16')", "Int16"),
    (["i2"], "int8", None, "", "{D}[column_name].astype('int8')", "int8"),
    (["i", "i2"], "int32", None, "", "{D}[column_name].astype('int32')", "int32"),
    (["i", "f"], "float64", None, "", "{D}[column_name].astype('float64')", "float64"),
    (["f"], "float32", None, " ", "{D}[column_name].astype('float32')", "float32"),
    (["f", "i"], "float16", None, "", "{D}[column_name].astype('float16')", "float16"),
    (["i", "s_num"], "string", None, "", "{D}[column_name].astype('string')", "string"),
    (["t", "t2"], "string", None, "_txt", "{D}[column_name].astype('string')", "string"),
    (["t", "t2"], "string", "%Y", "", "{D}[column_name].dt.strftime('%Y').astype('string')", "string"),
    (["s_date"], "datetime64[ns]", "%d.%m.%Y", "", "pd.to_datetime({D}[column_name], format='%d.%m.%Y')",
     "datetime64[ns]"),
    (["s_iso", "s_iso2"], "datetime64[ns]", None, "_dt",
     "pd.to_datetime({D}[column_name], infer_datetime_format=True)", "datetime64[ns]"),
    (["td_text", "i"], "timedelta64[ns]", None, "", "pd.to_timedelta({D}[column_name])", "timedelta64[ns]"),
    (["i", "flag"], "bool", None, "", "{D}[column_name].astype(bool)", "bool"),
    (["s_num", "flag"], "category", None, "", "{D}[column_name].astype('category')", "category"),
    (["i"], "object", None, "", "{D}[column_name].astype('object')", "object"),
    (["i", "i2"], "uint64", None, "", "{D}[column_name].astype('uint64')", "uint64"),
    (["i", "i2"], "uint32", None, "", "{D}[column_name].astype('uint32')", "uint32"),
    (["i", "i2"], "uint16", None, "", "{D}[column_name].astype('uint16')", "uint16"),
    (["i", "i2", "it's a <b>col</b>"], "uint8", None, "_u8", "{D}[column_name].astype('uint8')", "uint8"),
]


@pytest.mark.parametrize("columns, target, string_format, suffix, expression, dtype", LOOP_CASES)
def test_loop_code_and_its_result_in_plain_pandas(df, columns, target, string_format, suffix, expression, dtype):
    plugin = make_plugin(df, columns, target, string_format, suffix)
    code = plugin.get_code()
    assert code == expected_loop(columns, expression, suffix)

    result = run_in_pandas(code, df)
    for column in columns:
        converted = result[column + suffix]
        assert str(converted.dtype) == dtype, column
        if suffix:  # the chosen column itself stays as it was
            pd.testing.assert_series_equal(result[column], df[column])
    untouched = [c for c in df.columns if c not in columns]
    pd.testing.assert_frame_equal(result[untouched], df[untouched])
    assert list(result.columns) == list(df.columns) + ([c + suffix for c in columns] if suffix else [])


def test_loop_values_are_converted(df):
    result = run_in_pandas(make_plugin(df, ["s_date"], "datetime64[ns]", "%d.%m.%Y").get_code(), df)
    assert list(result["s_date"]) == list(pd.to_datetime(df["s_date"], format="%d.%m.%Y"))
    result = run_in_pandas(make_plugin(df, ["t"], "string", "%Y|%m", "_y").get_code(), df)
    assert list(result["t_y"]) == ["2020|01", "2021|03", "2022|05", "2023|07"]


def test_loop_is_the_dedented_stripped_raw_text(df):
    plugin = make_plugin(df, ["i"], "float64")
    raw = (
        "\n            for column_name in ['i']:\n                "
        + D + "[column_name] = " + D + "[column_name].astype('float64')\n        "
    )
    assert plugin.get_code() == textwrap.dedent(raw).strip()
    assert not plugin.get_code().endswith("\n")


def test_labels_reach_the_code_only_through_the_list_literal(df):
    label = "it's a <b>col</b>"
    code = make_plugin(df, [label, "f"], "float64", suffix="'_x\"").get_code()
    first, second = code.split("\n")
    assert first == f"for column_name in {string_to_code([label, 'f'])}:"
    assert label not in second and "column_name + " + string_to_code("'_x\"") in second
    result = run_in_pandas(code, df)
    assert str(result[label + "'_x\""].dtype) == "float64"


def test_typed_formats_are_code_literals(df):
    """A quote or backslash typed as a format cannot break out of the literal."""
    quoted = df.assign(s_q=["01'02\\2020", "03'04\\2021", "05'06\\2022", "07'08\\2023"])
    code = make_plugin(quoted, ["s_q"], "datetime64[ns]", "%d'%m\\%Y").get_code()
    assert "format=" + string_to_code("%d'%m\\%Y") + ")" in code
    result = run_in_pandas(code, quoted)
    assert list(result["s_q"].dt.year) == [2020, 2021, 2022, 2023]
    injected = make_plugin(df, ["t"], "string", "x').astype('int").get_code()
    assert list(run_in_pandas(injected, df)["t"]) == ["x').astype('int"] * 4


# --- The selector ---------------------------------------------------------------------


@pytest.mark.parametrize(
    "columns, source, has_na",
    [
        (["i", "i2"], np.dtype("int64"), False),
        (["i", "f_na"], "string", True),
        (["t", "t2"], np.dtype("datetime64[ns]"), False),
        ([], np.dtype("int64"), False),  # no choice: the first column stands in
    ],
)
def test_selector_source_dtype_and_na(df, columns, source, has_na, usage_log):
    selector = mcr.DtypeSelector(transformation=None, df=df, columns=columns)
    assert selector.old_column_dtype == source
    assert selector.has_na is has_na
    assert selector.columns == (columns or ["i"])
    assert [e for e in usage_log if e.category == "missing feature"] == []


def test_selector_reports_an_unknown_source_dtype_once(df, usage_log):
    tz = df.assign(tz=df["t"].dt.tz_localize("UTC"))
    selector = mcr.DtypeSelector(transformation=None, df=tz, columns=["tz"])
    selector.dropdown.value = "string"
    selector.dropdown.value = "int8"
    events = [e for e in usage_log if e.category == "missing feature"]
    assert [(e.kind, e.action, e.source) for e in events] == [
        ("error", "unavailable column dtype: datetime64[ns, UTC]", selector)
    ]
    # a naive and an aware datetime column are two datatypes: mixed, no event
    mixed = mcr.DtypeSelector(transformation=None, df=tz, columns=["t", "tz"])
    assert mixed.old_column_dtype == "string"
    mixed.dropdown.value = "string"
    assert isinstance(mixed.option_section, mcr.NoOptionsEmbeddable)
    assert len([e for e in usage_log if e.category == "missing feature"]) == 1


def test_selector_panels_and_focus(df):
    selector = mcr.DtypeSelector(transformation=None, df=df, columns=["t"])
    assert list(selector.children) == [selector.dropdown, selector.option_section]
    assert selector.option_section.__class__ in (mcr.NoOptionsEmbeddable, mcr.DatetimeToStringOptionsEmbeddable)
    selector.dropdown.test_pick("datetime64[ns]")
    panel = selector.option_section
    assert isinstance(panel, mcr.DatetimeOptionsEmbeddable) and panel.string_format_text.focus_after_init
    assert list(selector.children) == [selector.dropdown, panel]
    selector.dropdown.test_pick("string")
    assert isinstance(selector.option_section, mcr.DatetimeToStringOptionsEmbeddable)
    selector.dropdown.test_pick(mcr.ADVANCED_SECTION_SEPARATOR)
    assert selector.option_section.children[0].value == "<b>This is a separator. Please select another data type</b>"


def test_selector_description_and_metainfos(df):
    selector = mcr.DtypeSelector(transformation=None, df=df, columns=["i", "f"])
    selector.dropdown.value = "float64"
    assert selector.get_description() == "<b>Change data type</b> of ['i', 'f'] to Float"
    assert selector.get_metainfos() == {
        "dtype_change_from_string": True,
        "dtype_change_to_float64": True,
        "dtype_change_pair": "string to float64",
    }
    numbered = mcr.DtypeSelector(transformation=None, df=pd.DataFrame({0: [1.0], 1: [2.0]}), columns=[0, 1])
    numbered.dropdown.value = "int8"
    assert numbered.get_description() == "<b>Change data type</b> of [0, 1] to Integer (8-bit)"
    assert numbered.get_metainfos()["dtype_change_pair"] == "float64 to int8"


def test_description_escapes_column_labels(df):
    selector = mcr.DtypeSelector(transformation=None, df=df, columns=["it's a <b>col</b>", "i"])
    selector.dropdown.value = "int8"
    assert selector.get_description() == (
        "<b>Change data type</b> of [\"it's a &lt;b&gt;col&lt;/b&gt;\", 'i'] to Integer (8-bit)"
    )


# --- The plug-in's form ----------------------------------------------------------------------


def test_plugin_form(df):
    plugin = mcr.MultiColumnRetype(df=df)
    assert mcr.MultiColumnRetype.__doc__ == "The plugin for changing data types in bulk."
    assert plugin.columns_input.value == []
    assert isinstance(plugin.columns_input, ColumnsSelector)
    header = plugin.column_header.children
    assert [header[0].value, header[2].value] == ["Change data type of column(s)", "to"]
    assert header[1] is plugin.columns_input
    assert list(plugin.dtype_selector_wrapper.children) == [plugin.dtype_selector]
    suffix = plugin.new_column_name_suffix_input
    assert (suffix.description, suffix.value, suffix.placeholder) == (
        "Suffix of new column name - empty for overwriting column(s)",
        "",
        "Suffix of new column name(s)",
    )


def test_changing_the_columns_builds_a_new_selector_that_keeps_target_and_options(df):
    plugin = make_plugin(df, ["i"], "datetime64[ns]", "%Y", suffix="_x")
    old = plugin.dtype_selector
    plugin.columns_input.test_pick("f")
    assert plugin.dtype_selector is not old
    assert plugin.dtype_selector.columns == ["i", "f"]
    assert plugin.dtype_selector.dropdown.value == "datetime64[ns]"
    assert plugin.dtype_selector.option_section.string_format_text.value == "%Y"
    assert list(plugin.dtype_selector_wrapper.children) == [plugin.dtype_selector]
    assert plugin.new_column_name_suffix_input.value == "_x"
    plugin.columns_input.test_remove("i")
    assert plugin.dtype_selector.columns == ["f"]
    assert plugin.dtype_selector.dropdown.value == "datetime64[ns]"
    assert plugin.dtype_selector.get_code() == "pd.to_datetime(" + D + "[column_name], format='%Y')"


@pytest.mark.parametrize("target", ["category", "bool", "uint8", mcr.ADVANCED_SECTION_SEPARATOR])
def test_chosen_target_survives_adding_and_removing_columns(df, target):
    plugin = make_plugin(df, target=target)
    for change in (lambda: plugin.columns_input.test_pick("s_num"), lambda: plugin.columns_input.test_pick("i"),
                   lambda: plugin.columns_input.test_remove("s_num")):
        change()
        assert plugin.dtype_selector.dropdown.value == target
    if target == "category":  # the code follows the kept target
        assert plugin.get_code() == expected_loop(["i"], "{D}[column_name].astype('category')")


def test_options_of_another_kind_of_panel_are_not_carried_over(df):
    # Text from datetimes takes a format; text from numbers takes none.
    plugin = make_plugin(df, ["t"], "string", "%Y")
    assert plugin.dtype_selector.get_code().find("%Y") > 0
    plugin.columns_input.test_pick("i")
    assert plugin.dtype_selector.dropdown.value == "string"
    assert not hasattr(plugin.dtype_selector.option_section, "string_format_text")
    plugin.columns_input.test_remove("i")
    assert plugin.dtype_selector.option_section.string_format_text.value == ""


def test_validity(df):
    plugin = make_plugin(df, ["i"], "float64")
    assert plugin.is_valid_transformation() is True
    plugin.test_set_target_dtype(mcr.ADVANCED_SECTION_SEPARATOR)
    assert plugin.is_valid_transformation() is False
    plugin.test_set_target_dtype("int8")
    plugin.test_set_column_names([])
    with pytest.raises(MorvantisError, match="No column chosen"):
        plugin.is_valid_transformation()


def test_string_format_hook_needs_a_datetime_panel(df):
    plugin = make_plugin(df, ["i"], "float64")
    with pytest.raises(AttributeError):
        plugin.test_set_string_format("%Y")


# --- The column chooser ---------------------------------------------------------------------


class _Owner:
    def __init__(self, df):
        self.df = df

    def get_df(self):
        return self.df


def test_columns_selector(df):
    calls = []
    chooser = ColumnsSelector(
        transformation=_Owner(df), focus_after_init=True, set_all_columns_as_default=False, on_change=calls.append
    )
    assert chooser.value == [] and calls == []
    assert chooser.get_columns_code() == "[]"
    chooser.value = ["f", "i"]
    assert chooser.value == ["f", "i"] and calls == [chooser]
    assert chooser.get_columns_code() == "['f', 'i']"
    with pytest.raises(ValueError):
        chooser.value = ["missing"]
    everything = ColumnsSelector(transformation=_Owner(df), set_all_columns_as_default=True, on_change=calls.append)
    assert everything.value == list(df.columns) and len(calls) == 1
    numbers = ColumnsSelector(transformation=_Owner(pd.DataFrame({0: [1], "0": [2]})))
    numbers.value = [0, "0"]
    assert numbers.get_columns_code() == "[0, '0']"


# --- The plug-in registry --------------------------------------------------------------------


def test_registry_lists_the_plugin_by_name():
    plugins = {cls.name: cls for cls in get_transformation_plugins()}
    assert plugins["Bulk change data types"] is mcr.MultiColumnRetype
    assert mcr.MultiColumnRetype.description == (
        "Change data types of multiple columns e.g. to boolean, to integer, to float, to string, "
        "to category, to datetime, to timedelta"
    )


def test_registry_finds_the_plugin_without_an_import_by_path():
    code = (
        "import sys\n"
        "from morvantis.plugins import get_transformation_plugins\n"
        "names = [cls.name for cls in get_transformation_plugins()]\n"
        "assert 'Bulk change data types' in names, names\n"
        "assert 'morvantis.transformations.column_type_changer' in sys.modules\n"
    )
    root = Path(__file__).resolve().parents[2]
    done = subprocess.run([sys.executable, "-c", code], cwd=root, capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr


# --- Through the view framework ------------------------------------------------------------------


@pytest.fixture
def keeper(sync_mode, df):
    return FrameKeeper(df, {"df": df}, df_name="df")


def test_render_shows_header_selector_and_suffix(keeper):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    window, content = rendered(step)
    assert window.title_outlet.value == "<h3>Bulk change data types</h3>"
    assert content == [step.column_header, step.dtype_selector_wrapper, step.new_column_name_suffix_input,
                       step.spacer, step.execute_button]
    step.test_set_column_names(["i"])
    _, again = rendered(step)
    assert again == content and again[1].children == (step.dtype_selector,)


def test_steps_undo_redo_and_the_exported_code_round_trip(keeper, df, usage_log):
    original = df.copy()

    first = mcr.MultiColumnRetype(frame_keeper=keeper)
    first.test_set_column_names(["i", "f_na"])
    first.test_set_target_dtype("int16")
    first.execute()
    current = keeper.get_current_df()
    assert [str(current[c].dtype) for c in ("i", "f_na")] == ["Int16", "Int16"]
    assert current["f_na"].isna().tolist() == [False, True, False, False]
    assert first.result["code"] == expected_loop(["i", "f_na"], "{D}[column_name].astype('Int16')")
    assert first.result["description"] == "<b>Change data type</b> of ['i', 'f_na'] to Integer (16-bit)"
    (event,) = [e for e in usage_log if e.category == "transformation"]
    assert (event.location, event.action, event.details) == (
        "MultiColumnRetype",
        "execute first time",
        {"dtype_change_from_string": True, "dtype_change_to_int16": True,
         "dtype_change_pair": "string to int16", "renamed_df": False},
    )
    assert_export_matches(keeper, original)

    # new columns by suffix, under a new DataFrame name
    second = mcr.MultiColumnRetype(frame_keeper=keeper)
    second.test_set_column_names(["s_date", "s_iso"])
    second.test_set_target_dtype("datetime64[ns]")
    second.new_column_name_suffix_input.value = " parsed"
    second.new_df_name_input.value = "df_dates"
    second.execute()
    current = keeper.get_current_df()
    assert keeper.get_current_df_name() == "df_dates"
    assert str(current["s_date parsed"].dtype) == str(current["s_iso parsed"].dtype) == "datetime64[ns]"
    assert current["s_date"].tolist() == df["s_date"].tolist()
    namespace = assert_export_matches(keeper, original)
    assert "s_date parsed" not in namespace["df"].columns  # the renamed step left its input alone
    assert_frame_equal(df, original)

    keeper.undo()
    assert keeper.get_current_df_name() == "df" and "s_date parsed" not in keeper.get_current_df().columns
    assert_export_matches(keeper, original)
    keeper.redo()
    assert "s_iso parsed" in keeper.get_current_df().columns
    assert_export_matches(keeper, original)

    # editing the last step: it runs again on its own input and keeps its place
    second.test_set_column_names(["s_date"])
    second.test_set_target_dtype("datetime64[ns]")
    second.test_set_string_format("%d.%m.%Y")
    second.new_column_name_suffix_input.value = ""
    second.execute()
    assert keeper.transformations == [first, second]
    current = keeper.get_current_df()
    assert str(current["s_date"].dtype) == "datetime64[ns]" and "s_date parsed" not in current.columns
    assert current["s_date"].dt.month.tolist() == [2, 4, 6, 8]
    assert_export_matches(keeper, original)


def test_no_column_chosen_is_refused_and_records_nothing(keeper, usage_log):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_target_dtype("float64")
    with pytest.raises(MorvantisError, match="No column chosen"):
        step.execute()
    assert step.result is None and keeper.transformations == []
    assert not [e for e in usage_log if e.category == "transformation"]


def test_no_column_chosen_shows_the_message_in_the_window(monkeypatch, df):
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    window, _ = rendered(step)
    before = list(threading.enumerate())
    step.execute()
    for thread in threading.enumerate():
        if thread not in before:
            thread.join(timeout=10)
    assert "No column chosen" in window.error_outlet.children[0].value
    assert keeper.transformations == []


def test_text_left_in_the_column_chooser_is_reported_not_dropped(keeper, usage_log):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_column_names(["i"])
    step.test_set_target_dtype("float64")
    step.columns_input.test_type("nope")
    with pytest.raises(MorvantisError, match="No column matches 'nope'"):
        step.execute()
    assert step.result is None and keeper.transformations == []
    assert not [e for e in usage_log if e.category == "transformation"]
    # Enter turns a half-typed name into the column, and the step converts both.
    step.columns_input.test_type("I2")
    step.columns_input.test_enter()
    step.execute()
    assert keeper.transformations == [step]
    assert [str(keeper.get_current_df()[c].dtype) for c in ("i", "i2")] == ["float64", "float64"]


def test_separator_or_failing_conversion_adds_no_step(keeper, usage_log):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_column_names(["i"])
    step.test_set_target_dtype(mcr.ADVANCED_SECTION_SEPARATOR)
    step.execute()
    assert step.result is None and keeper.transformations == []
    step.test_set_column_names(["f", "s_date"])
    step.test_set_target_dtype("float64")
    with pytest.raises(ValueError):
        step.execute()
    assert step.result is None and keeper.transformations == []
    assert not [e for e in usage_log if e.category == "transformation"]


def test_enter_in_the_suffix_or_format_input_executes(keeper):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_column_names(["i"])
    step.test_set_target_dtype("float32")
    step.new_column_name_suffix_input.test_submit()
    assert keeper.transformations == [step]
    assert str(keeper.get_current_df()["i"].dtype) == "float32"
    step.test_set_column_names(["s_iso"])
    step.test_set_target_dtype("datetime64[ns]")
    step.dtype_selector.option_section.string_format_text.test_submit()
    assert keeper.transformations == [step]
    assert str(keeper.get_current_df()["s_iso"].dtype) == "datetime64[ns]"
    assert str(keeper.get_current_df()["i"].dtype) == "int64"  # the edit replaced the step


def test_selector_after_execution_reads_the_step_input(keeper):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_column_names(["i", "i2"])
    step.test_set_target_dtype("string")
    step.execute()
    step.test_set_column_names(["i"])
    assert step.dtype_selector.df is keeper.get_penultimate_df()
    assert step.dtype_selector.old_column_dtype == np.dtype("int64")


def test_frame_without_columns_opens_and_refuses_to_run(sync_mode):
    step = mcr.MultiColumnRetype(df=pd.DataFrame(index=[0, 1]))
    assert step.dtype_selector.columns == [] and step.dtype_selector.old_column_dtype == "string"
    with pytest.raises(MorvantisError, match="No column chosen"):
        step.execute()
    assert step.result is None
