"""The pivot table view: the fragments of its property rows, the assembly of
the pivot code, the background evaluation with its request numbers, the
error guidance, the code panel, the form's rows and the escaping of data."""

import html
import re
import types
import warnings

import numpy as np
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.panel_kinds import TabSection
from morvantis.helper.utils import string_to_code
from morvantis.views import crosstab_panel as cp
from morvantis.wrangler import Wrangler

AGGREGATIONS = [
    ("Count (size)", "size"), ("Count (excl. missings)", "count"), ("Sum", "sum"), ("Mean/Average", "mean"),
    ("Median", "median"), ("Min", "min"), ("Max", "max"), ("First value", "first"), ("Last value", "last"),
    ("Number of unique values", "nunique"), ("Standard deviation - std", "std"), ("Variance", "var"),
    ("Standard error of the mean - sem", "sem"), ("Mean absolute deviation - mad", "mad"), ("Skew", "skew"),
    ("All (boolean operator)", "all"), ("Any (boolean operator)", "any"), ("Index of max value", "idxmax"),
    ("Index of min value", "idxmin"), ("Product of all values", "prod"),
]
LABELS = [
    "Columns", "Rows", "Values", "Aggregation function", "Margins", "Margins - column/row name",
    "Replace missing values", "Keep columns with missing values only", "Set precision",
]
NONNUMERIC = (
    "You have selected a non-numeric column for the 'Values' property.<br>\n<br>\nPlease add the property "
    "'Aggregation Function' to the UI and specify an aggregation function that can be applied to non-numeric "
    "columns, e.g. 'Count/Size', 'First Value', or 'Last Value'."
)
VANISHED = (
    "One of the columns that you use does not exist in the dataframe any more.<br>\nThis usually happens when you "
    "changed the dataframe and then switched back to the Pivot Table view.<br>\n<br>\nNow, you have 2 options:<br>\n"
    "1) Undo your dataframe changes<br>\n2) Reset the Pivot Table UI with the button below:"
)
MULTIPLE = (
    "You have selected a column for multiple dimensions e.g. for 'Columns', 'Rows' or 'Values'.<br>\nThis is "
    "(usually) not allowed because columns should only be used in 1 dimension.<br>\n<br>\nPlease remove the column "
    "that is used in multiple dimensions from at least 1 dimension."
)
NOTICE = "Please add the property 'Columns' or 'Rows'"


@pytest.fixture
def df():
    return pd.DataFrame(
        {
            "city": ["Rome", "Oslo", "Rome", "Oslo", "Rome"],
            "kind": ["a", "b", "b", "a", "a"],
            "price": [1.0, 2.5, 3.0, 4.25, 5.5],
        }
    )


@pytest.fixture
def keeper(sync_mode, df):
    return FrameKeeper(df, {"df": df}, df_name="df")


@pytest.fixture
def view(keeper):
    return cp.CrosstabPanel(frame_keeper=keeper)


@pytest.fixture(autouse=True)
def _code_shown():
    cp.SHOW_CODE = True
    yield
    cp.SHOW_CODE = True


def parent_of(columns):
    """A stand-in view for rows: its DataFrame's columns and the two callbacks."""
    parent = types.SimpleNamespace(df=pd.DataFrame(columns=columns), updates=[], removed=[])
    parent.update_output = lambda *args, **kwargs: parent.updates.append(args)
    parent.remove_config = parent.removed.append
    return parent


def add(view, config_class):
    view.config_search.value = config_class
    return view.config_items[-1]


def choose(view, config_class, value):
    row = add(view, config_class)
    if hasattr(row, "columns_list"):
        row.columns_list.value = value
    elif hasattr(row, "dropdown"):
        row.dropdown.value = value
    else:
        row.textfield.value = value
        row.textfield.test_submit()
    return row


def shown(view):
    (widget,) = view.pivot_outlet.children
    return widget


# --- rows ----------------------------------------------------------------------------


def set_input(row, value):
    for name in ("columns_list", "dropdown", "textfield"):
        if hasattr(row, name):
            getattr(row, name).value = value
            return


@pytest.mark.parametrize(
    "config_class, value, fragment",
    [
        (cp.FillValue, "0", ", fill_value=0"),
        (cp.FillValue, "", ""),
        (cp.FillValue, " ", ", fill_value= "),
        (cp.MarginsName, "All", ", margins_name='All'"),
        (cp.MarginsName, "it's", ", margins_name=" + string_to_code("it's")),
        (cp.SetPrecision, "2", ".set_precision(2)"),
        (cp.SetPrecision, "", ""),
        (cp.Rows, ["region", "year"], ", index=['region', 'year']"),
        (cp.Rows, [2020], ", index=[2020]"),
        (cp.Rows, [], ""),
        (cp.Columns, ["it's"], ", columns=[" + string_to_code("it's") + "]"),
        (cp.Margins, True, ", margins=True"),
        (cp.Margins, False, ", margins=False"),
        (cp.Margins, None, ""),
        (cp.Observed, True, ", observed=True"),
        (cp.Values, "price", ", values='price'"),
        (cp.Values, 2020, ", values=2020"),
        (cp.Values, "it's", ", values=" + string_to_code("it's")),
        (cp.Values, "x', aggfunc=print, y='", ", values=" + string_to_code("x', aggfunc=print, y='")),
        (cp.Values, None, ""),
    ]
    + [(cp.AggFunc_AggregationFunction, value, f", aggfunc='{value}'") for _, value in AGGREGATIONS],
)
def test_each_row_writes_its_fragment(config_class, value, fragment):
    row = config_class(parent_of(["region", "year", 2020, "price", "it's", "x', aggfunc=print, y='"]))
    set_input(row, value)
    assert row.get_code() == fragment
    assert row.is_valid() is (fragment != "")
    method = config_class is cp.SetPrecision
    assert row.get_type() == ("code" if method else "kwargs")
    assert (row.is_method(), row.is_kwarg()) == (method, not method)


@pytest.mark.parametrize("label, fragment", [("True", ", dropna=False"), ("False", ", dropna=True")])
def test_dropna_writes_the_negation_of_its_label(label, fragment):
    row = cp.Dropna(parent_of(["a"]))
    row.dropdown.label = label
    assert row.get_code() == fragment


def test_the_aggregation_offers_twenty_functions_in_order():
    row = cp.AggFunc_AggregationFunction(parent_of(["a"]))
    assert list(row.dropdown.options) == AGGREGATIONS
    assert row.dropdown.value is None and row.dropdown.placeholder == "Choose function"


def test_the_base_and_the_single_choice_kind_leave_their_operations_to_subclasses():
    item = cp.ConfigItem(parent_of(["a"]))
    for operation in ("get_code", "get_type", "is_valid", "is_kwarg", "is_method"):
        with pytest.raises(NotImplementedError):
            getattr(item, operation)()
    with pytest.raises(NotImplementedError):
        cp.SingleChoiceKwargsItem(parent_of(["a"]))


def test_a_row_reads_its_settings_from_the_class_and_shows_its_label():
    parent = parent_of(["a"])
    row = cp.Values(parent)
    assert cp.Values.name == "Values" and row.name.value == "Values:"
    assert row.name.layout.width == "180px"
    assert list(row.hbox.children) == [row.name, row.dropdown, row.delete_button]
    row.render()
    row.render()
    assert list(row.children) == [row.hbox]
    assert "morvantis-overflow-visible" in row._dom_classes
    row.delete_button.test_click()
    assert parent.removed == [row]
    assert parent.updates == []  # made without a soft value: no update on creation


@pytest.mark.parametrize("automatically, focus", [(False, True), (True, False)])
def test_single_choice_rows_take_the_focus_unless_added_automatically(automatically, focus):
    row = cp.Margins(parent_of(["a"]), was_added_automatically=automatically)
    assert row.was_added_automatically is automatically and row.dropdown.focus_after_init is focus
    assert cp.Rows(parent_of(["a"]), was_added_automatically=True).columns_list.focus_after_init is True


def test_a_soft_value_row_updates_its_view_once_on_creation():
    class SoftMargins(cp.Margins):
        set_soft_value = True

    parent = parent_of(["a"])
    row = SoftMargins(parent)
    assert row.dropdown.value is True and parent.updates == [()]
    assert row.get_code() == ", margins=True"


# --- the form ---------------------------------------------------------------------------


def test_a_new_view_offers_the_nine_properties_and_asks_for_columns_or_rows(view):
    assert [label for label, _ in view.config_search.options] == LABELS
    assert [config_class for _, config_class in view.config_search.options] == cp.PIVOT_CONFIGS
    assert view.config_items == [] and view.top_notification_outlet.children == ()
    assert shown_notice(view) == NOTICE
    assert view.code_outlet.children == ()


def shown_notice(view):
    notice, spacer = view.pivot_outlet.children
    assert spacer is view.big_spacer and len(spacer.children) == 15
    return notice.value


def labels(view):
    return [label for label, _ in view.config_search.options]


def test_adding_and_removing_rows_keeps_the_catalogue_order(view):
    rows = add(view, cp.Rows)
    assert labels(view) == [label for label in LABELS if label != "Rows"]
    assert shown_notice(view) == NOTICE  # nothing chosen yet: the area is unchanged
    for config_class in cp.PIVOT_CONFIGS:
        if config_class is not cp.Rows:
            add(view, config_class)
    assert view.config_outlet_for_search.children == ()
    assert list(view.config_outlet_for_items.children) == view.config_items
    values = view.config_items[2]
    values.delete_button.test_click()
    assert labels(view) == ["Values"]
    assert values not in view.config_items and len(view.config_items) == 8
    view.remove_config(values)  # a second close does nothing
    assert len(view.config_items) == 8
    assert set(view.get_metainfos()) == {f"crosstab_panel_config_{c.__name__}" for c in cp.PIVOT_CONFIGS} - {
        "crosstab_panel_config_Values"}
    rows.delete_button.test_click()
    assert labels(view) == ["Rows", "Values"]


def test_metainfos_name_the_added_row_classes(view):
    assert view.get_metainfos() == {}
    add(view, cp.Columns)
    add(view, cp.Values)
    assert view.get_metainfos() == {"crosstab_panel_config_Columns": True, "crosstab_panel_config_Values": True}


def test_the_view_refuses_positional_arguments(df):
    with pytest.raises(TypeError):
        cp.CrosstabPanel(df)


# --- code and evaluation ----------------------------------------------------------------


def test_keyword_fragments_go_inside_the_call_and_methods_after_the_styler(view):
    choose(view, cp.SetPrecision, "2")
    add(view, cp.FillValue)  # empty: left out
    view.test_set_rows(["city"])
    choose(view, cp.Values, "price")
    assert view.get_code() == "pd.pivot_table(df, index=['city'], values='price').style.set_precision(2)"


def test_a_series_trial_gives_the_one_column_form(view, monkeypatch):
    view.test_set_rows(["city"])
    view._crosstab_panel_returns_a_series = lambda df_name, kwargs_code: True
    assert view.get_code() == "pd.pivot_table(df, index=['city']).to_frame(name='value').style"
    del view._crosstab_panel_returns_a_series
    assert view._crosstab_panel_returns_a_series("df", ", index=['nope']") is False


def test_the_table_shown_is_the_one_the_copied_code_gives(view, df):
    view.test_set_rows(["city"])
    view.test_set_columns(["kind"])
    choose(view, cp.Values, "price")
    choose(view, cp.AggFunc_AggregationFunction, "mean")
    choose(view, cp.SetPrecision, "2")
    copy_button = view.code_outlet.children[0].children[0]
    code = copy_button.copy_string
    assert code == (
        "pd.pivot_table(df, index=['city'], columns=['kind'], values='price', aggfunc='mean').style.set_precision(2)"
    )
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)
        styler = eval(code, {"pd": pd, "df": df.copy()})
    expected = pd.pivot_table(df, index=["city"], columns=["kind"], values="price", aggfunc="mean")
    assert_frame_equal(styler.data, expected)
    html = shown(view).value
    for number in expected.to_numpy().ravel():
        assert f">{number:.2f}<" in html


def test_the_namespace_is_never_written_and_a_user_pd_changes_nothing(sync_mode, df):
    symbols = {"df": df, "pd": "not pandas", "other": 1}
    before = dict(symbols)
    view = cp.CrosstabPanel(frame_keeper=FrameKeeper(df, symbols, df_name="df"))
    view.test_set_rows(["city"])
    assert "table" in shown(view).value
    assert symbols == before and symbols["pd"] == "not pandas"


def test_the_views_own_evaluation_prints_no_deprecation_notice(view):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        view.test_set_rows(["city"])
        choose(view, cp.Values, "price")
        choose(view, cp.AggFunc_AggregationFunction, "mad")
        choose(view, cp.SetPrecision, "2")
    assert "table" in shown(view).value
    notices = [str(w.message) for w in caught]
    assert not [text for text in notices if "'mad'" in text or "Styler.format" in text]


# --- request numbers ----------------------------------------------------------------------


@pytest.fixture
def scheduled(monkeypatch):
    """Tasks handed to execute_asynchronously, kept to be run by the test."""
    tasks = []
    monkeypatch.setattr(cp, "execute_asynchronously", lambda function, render_id: tasks.append((function, render_id)))
    return tasks


def loading(view):
    text, spacer = view.pivot_outlet.children
    return text.value == "Loading ..." and spacer is view.big_spacer


def run(task):
    function, render_id = task
    function(render_id)


def test_only_the_latest_request_shows_its_table(view, scheduled):
    view.test_set_rows(["city"])
    view.test_set_columns(["kind"])
    first, second = scheduled[-2:]
    run(first)
    assert loading(view)  # stale: did nothing
    run(second)
    assert "<table" in shown(view).value


def test_a_task_overtaken_during_its_evaluation_drops_its_widget(view, scheduled):
    view.test_set_rows(["city"])
    real_get_code = type(view).get_code

    def get_code_then_new_request():
        code = real_get_code(view)
        view.__dict__.pop("get_code")
        view.update_output()
        return code

    view.get_code = get_code_then_new_request
    run(scheduled[-1])
    assert loading(view) and view.code_outlet.children == ()


def test_a_task_from_before_a_reset_shows_nothing(view, scheduled):
    view.test_set_rows(["city"])
    old = scheduled[-1]
    counter = view._current_render_id
    view.reset_view()
    assert view._current_render_id > counter and view.config_items == []
    run(old)
    assert shown_notice(view) == NOTICE


def test_a_refused_update_retires_earlier_tasks(view, scheduled):
    rows = view.config_items  # noqa: F841 - the list is rebuilt by nothing here
    view.test_set_rows(["city"])
    old = scheduled[-1]
    view.config_items[0].delete_button.test_click()
    run(old)
    assert shown_notice(view) == NOTICE and view.code_outlet.children == ()


# --- errors ---------------------------------------------------------------------------------


def made(exception_type, text):
    try:
        raise exception_type(text)
    except exception_type as exception:
        return exception


@pytest.mark.parametrize(
    "exception, columns_changed, expected",
    [
        (made(RuntimeError, "x No numeric types to aggregate y"), False, ("error", NONNUMERIC)),
        (made(KeyError, "No numeric types to aggregate"), True, ("error", NONNUMERIC)),
        (made(KeyError, "city"), False, "stacktrace"),
        (made(KeyError, "city"), True, ("info", VANISHED)),
        (made(ValueError, "Grouper for 'city' not 1-dimensional"), False, ("error", MULTIPLE)),
        (made(ValueError, "Grouper for 'city'"), False, "stacktrace"),
        (made(ValueError, "not 1-dimensional"), False, "stacktrace"),
        (made(TypeError, "Grouper for not 1-dimensional"), False, "stacktrace"),
    ],
)
def test_failures_get_guidance_or_the_stack_trace(view, monkeypatch, exception, columns_changed, expected):
    monkeypatch.setattr(view, "_df_columns_did_change", lambda: columns_changed)
    widget = view._get_error_output(exception)
    if expected == "stacktrace":
        assert "morvantis-output-wrap-text" in widget._dom_classes
        assert widget.outputs[2]["text"] == f"{type(exception).__name__}: {exception}"
        return
    kind, text = expected
    if kind == "info":
        message, button = widget.children
        assert button.description == "Reset UI"
    else:
        message = widget
    assert message.value == text and f"morvantis-notification-{kind}" in message._dom_classes


def panel_texts(panel):
    return [item["text"] for item in panel.outputs]


def test_the_stack_trace_panel_shows_class_message_code_and_traceback(view):
    view.test_set_rows(["city"])
    texts = panel_texts(view._get_stacktrace(made(ValueError, "x")))
    assert texts[0].startswith("There was an error.\n\nIn case you cannot achieve")
    assert texts[1:10] == [
        "\n\n\n\n", "ValueError: x", "\n\n\n\n", "Code that produced the error:\n", "-" * 29 + "\n",
        "pd.pivot_table(df, index=['city']).style", "\n\n\n\n", "Full stack trace:\n", "-" * 29 + "\n",
    ]
    assert texts[10].startswith("Traceback (most recent call last):") and texts[10].endswith("ValueError: x\n")


def test_without_code_the_panel_goes_straight_to_the_traceback(view, monkeypatch):
    monkeypatch.setattr(view, "get_code", lambda: 1 / 0)
    texts = panel_texts(view._get_stacktrace(made(ValueError, "x")))
    assert texts[3:6] == ["\n\n\n\n", "Full stack trace:\n", "-" * 29 + "\n"]


@pytest.mark.parametrize(
    "config_class, text, code",
    [
        (cp.FillValue, "0 0", "pd.pivot_table(df, index=['city'], fill_value=0 0).style"),
        (cp.SetPrecision, "2)", "pd.pivot_table(df, index=['city']).style.set_precision(2))"),
    ],
)
def test_code_that_does_not_compile_shows_the_stack_trace_panel(view, usage_log, config_class, text, code):
    # a compile error has no traceback: the panel comes all the same, never "Loading ..." for good
    view.test_set_rows(["city"])
    choose(view, config_class, text)
    texts = panel_texts(shown(view))
    assert texts[2].startswith("SyntaxError: ")
    assert texts[4:6] == ["Code that produced the error:\n", "-" * 29 + "\n"] and texts[6] == code
    assert texts[-1].startswith("  File") and "SyntaxError" in texts[-1]
    assert [(e.category, e.action) for e in usage_log if e.kind == "error"] == [("catched error", "show error output")]


@pytest.mark.parametrize(
    "config_class, text, marked",
    [
        (cp.FillValue, "1)", ").style"),
        (cp.FillValue, "0 0", "0 0).style"),
        (cp.FillValue, "(", "(df, index=['city'], fill_value=().style"),  # the call's parenthesis is left open
        (cp.SetPrecision, "2)", ")"),
        (cp.SetPrecision, "2 +", ")"),
    ],
)
def test_a_syntax_error_names_the_line_and_column_of_the_code_shown(view, config_class, text, marked):
    # the code is one line: the error names line 1 and marks where the code goes wrong
    view.test_set_rows(["city"])
    choose(view, config_class, text)
    texts = panel_texts(shown(view))
    code = texts[6]
    assert "\n" not in code and texts[2].endswith("(<string>, line 1)")
    place, source, caret = texts[-1].splitlines()[:3]
    assert place == '  File "<string>", line 1' and source == "    " + code
    column = caret.index("^") - 4
    assert code[column:] == marked


def test_a_column_in_rows_and_values_gets_the_multiple_dimension_message(view, usage_log):
    view.test_set_rows(["city"])
    choose(view, cp.Values, "city")
    assert shown(view).value == MULTIPLE
    assert [(e.category, e.action) for e in usage_log if e.kind == "error"] == [("catched error", "show error output")]
    assert view.code_outlet.children  # the code panel is rebuilt beside the message


def test_a_vanished_column_offers_a_reset_that_rebuilds_the_view(view, keeper, df, monkeypatch):
    view.test_set_rows(["kind"])
    monkeypatch.setattr(keeper, "get_current_df", lambda: df.drop(columns="kind"))
    view.render_in(__import__("morvantis.helper.gui_outlets", fromlist=["Window"]).Window())
    message, button = shown(view).children
    assert message.value == VANISHED
    notice, reset, _ = view.top_notification_outlet.children
    assert reset.description == "Reset UI"
    counter = view._current_render_id
    button.test_click()
    assert view.config_items == [] and view.top_notification_outlet.children == ()
    assert view.old_df_columns == ["city", "price"] and view._current_render_id > counter


def test_a_text_column_under_mean_pandas_gives_an_empty_table(view):
    view.test_set_rows(["city"])
    choose(view, cp.Values, "kind")
    choose(view, cp.AggFunc_AggregationFunction, "mean")
    assert "<table" in shown(view).value  # pandas 1.5 drops the column instead of failing


# --- code panel -------------------------------------------------------------------------------


def test_the_code_panel_shows_hides_and_copies(sync_mode, keeper, usage_log):
    first = cp.CrosstabPanel(frame_keeper=keeper)
    second = cp.CrosstabPanel(frame_keeper=keeper)
    first.test_set_rows(["city"])
    buttons, code = first.code_outlet.children
    copy_button, toggle = buttons.children
    assert toggle.description == "Hide code"
    assert code.outputs[0]["data"]["text/markdown"] == "\n```python\npd.pivot_table(df, index=['city']).style\n```\n"
    assert "morvantis-output-wrap-text" in code._dom_classes
    copy_button.test_click()
    assert [(e.category, e.action, e.source) for e in usage_log if e.kind == "action"] == [
        ("export", "click copy code", first)]
    toggle.test_click()
    assert cp.SHOW_CODE is False
    (buttons,) = first.code_outlet.children
    assert buttons.children[1].description == "Show code"
    assert buttons.children[0].copy_string == "pd.pivot_table(df, index=['city']).style"
    second.test_set_rows(["kind"])
    (buttons,) = second.code_outlet.children
    assert buttons.children[1].description == "Show code"


# --- escaping and size --------------------------------------------------------------------------


def test_labels_and_cells_from_data_are_escaped(sync_mode):
    df = pd.DataFrame({"<i>x</i>": ["<b>v</b>", "w"], "n": [1, 2]})
    view = cp.CrosstabPanel(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    view.test_set_rows(["<i>x</i>"])
    html = shown(view).value
    assert "<i>" not in html and "<b>" not in html
    assert "&lt;i&gt;x&lt;/i&gt;" in html and "&lt;b&gt;v&lt;/b&gt;" in html


def cell_texts(html_text):
    """The content of each data cell of a table's HTML, row by row, as written."""
    return re.findall(r"<td [^>]*>(.*?)</td>", html_text, flags=re.S)


@pytest.mark.parametrize(
    "values, aggregation, precision, texts",
    [
        (pd.array([1, 2, 3], dtype="Int64"), None, None, ["1.000000", "2.000000", "3.000000", "<NA>"]),
        (pd.array([1, 2, 3], dtype="Int64"), None, "2", ["1.00", "2.00", "3.00", "<NA>"]),
        (pd.array([True, False, True], dtype="boolean"), "first", None, ["True", "False", "True", "<NA>"]),
        (pd.array(["<b>r</b>", "o", "<i>x</i>"], dtype="string"), "last", None, ["<b>r</b>", "o", "<i>x</i>", "<NA>"]),
        # a value that is no text shows as its text, markup in it included
        ([("<b>t</b>",), 2, 3], "first", None, ["('<b>t</b>',)", "2", "3", "nan"]),
    ],
)
def test_missing_values_and_values_that_are_no_text_show_as_escaped_text(sync_mode, values, aggregation, precision,
                                                                         texts):
    # Rome and b meet in no row: the pivot has a missing value there.
    df = pd.DataFrame({"city": ["Oslo", "Oslo", "Rome"], "kind": ["a", "b", "a"], "v": values})
    view = cp.CrosstabPanel(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    view.test_set_rows(["city"])
    view.test_set_columns(["kind"])
    choose(view, cp.Values, "v")
    if aggregation:
        choose(view, cp.AggFunc_AggregationFunction, aggregation)
    if precision:
        choose(view, cp.SetPrecision, precision)
    cells = cell_texts(shown(view).value)
    assert not [cell for cell in cells if "<" in cell or ">" in cell]
    assert [html.unescape(cell) for cell in cells] == texts


def test_a_large_pivot_is_cut_for_the_screen(sync_mode):
    rows = 200_000
    df = pd.DataFrame({"id": np.arange(rows), "group": np.arange(rows) % 3, "n": np.ones(rows)})
    view = cp.CrosstabPanel(frame_keeper=FrameKeeper(df, {"df": df}, df_name="df"))
    view.test_set_rows(["id"])
    view.test_set_columns(["group"])
    assert len(shown(view).value) < 1_000_000
    assert view.code_outlet.children[0].children[0].copy_string == (
        "pd.pivot_table(df, index=['id'], columns=['group']).style")


# --- the main tab's button ------------------------------------------------------------------------


def test_the_pivot_table_button_opens_the_view_in_a_new_selected_tab(sync_mode, fake_frontend, df):
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    section = TabSection(keeper)
    wrangler = Wrangler(frame_keeper=keeper, parent_tabs=section)
    section.add_tab(wrangler, closable=False)
    (button,) = [b for b in wrangler.tab_view_buttons if b.description == "Pivot table"]
    button.test_click()
    window = section.tab_windows[-1]
    assert isinstance(window.view, cp.CrosstabPanel) and section.active_window is window
    assert window.view.frame_keeper is keeper and window.view.parent_tabs is section


# --- widgets over time ----------------------------------------------------------------------------


def open_widgets():
    import ipywidgets

    return len(ipywidgets.widgets.widget._instances)


@pytest.mark.parametrize("show_code", [True, False])
def test_evaluating_again_keeps_a_bounded_set_of_widgets_and_closes_what_it_replaced(view, show_code):
    cp.SHOW_CODE = show_code
    view.test_set_rows(["city"])
    rows = view.config_items[0]
    # A table, an error panel, a table again, the same table evaluated again.
    updates = [
        lambda: setattr(rows.columns_list, "value", ["kind"]),
        lambda: setattr(rows.columns_list, "value", []),
        lambda: setattr(rows.columns_list, "value", ["city"]),
        view.update_output,
    ]
    counts, replaced, results = [], [], set()
    for number in range(32):
        shown_before = view.pivot_outlet.children
        updates[number % len(updates)]()
        replaced += [widget for widget in shown_before if widget not in view.pivot_outlet.children]
        results.add(type(shown(view)).__name__)
        counts.append(open_widgets())
    assert counts[-1] == counts[len(updates) - 1]  # the same after 4 evaluations as after 32
    assert results == {"HTML", "Output"} and "<table" in shown(view).value
    lasting = (view.loading_note, view.no_grouper_note, view.big_spacer)
    assert replaced and all(widget.comm is None for widget in replaced if widget not in lasting)
    assert all(widget.comm is not None for widget in lasting)
    assert view.code_outlet.children[0] is view.code_buttons and view.copy_button.copy_string == view.get_code()


def test_adding_and_removing_rows_keeps_a_bounded_set_of_widgets(view):
    view.test_set_rows(["city"])
    counts, removed, dropdowns = [], [], []
    for _ in range(10):
        dropdowns.append(view.config_search)
        row = add(view, cp.Columns)
        row.columns_list.value = ["kind"]
        row.delete_button.test_click()
        removed.append(row)
        counts.append(open_widgets())
    assert counts[-1] == counts[1]
    assert all(row.comm is None and row.delete_button.comm is None for row in removed)
    # Every dropdown replaced after a pick is closed; the one shown stays open.
    assert all(dropdown.comm is None for dropdown in dropdowns) and view.config_search.comm is not None
    assert view.config_outlet_for_search.children == (view.label, view.config_search)
    assert "<table" in shown(view).value
