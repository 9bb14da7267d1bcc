import pandas as pd
import pytest

from morvantis import config
from morvantis.helper import (
    VSpace,
    get_dataframe_variable_names,
    guess_dataframe_name,
    list_to_string,
    log_action,
    log_error,
    log_function,
    log_view,
    notification,
    return_styled_df_as_widget,
    safe_cast,
)
from morvantis.setup.user_symbols import FALLBACK_USER_SYMBOLS, get_user_symbols


def test_dataframe_names_are_found_by_identity_not_equality():
    df = pd.DataFrame({"a": [1, 2]})
    symbols = {
        "equal_copy": df.copy(),
        "df": df,
        "other": 3,
        "alias": df,
        "_": df,  # IPython's output cache
        "_12": df,
    }
    assert get_dataframe_variable_names(df, symbols) == ["df", "alias"]
    assert get_dataframe_variable_names(pd.DataFrame({"a": [1, 2]}), symbols) == []


def test_guess_dataframe_name_never_picks_a_name_bound_to_another_object():
    df = pd.DataFrame()
    assert guess_dataframe_name(df, {"sales": df}) == "sales"
    assert guess_dataframe_name(df, {}) == "df"
    taken = {"df": pd.DataFrame(), "df_1": 1}
    assert guess_dataframe_name(df, taken) == "df_2"


def test_user_symbols_outside_ipython_is_a_live_dictionary():
    assert get_user_symbols() is FALLBACK_USER_SYMBOLS


def test_options_defaults_and_changes():
    assert config.get_option("global.undo_levels") == 3
    assert config.get_option("global.show_live_code_export") is True
    config.set_option("global.undo_levels", 5)
    assert config.get_option("global.undo_levels") == 5
    with config.option_context("plotly.row_limit", 10):
        assert config.get_option("plotly.row_limit") == 10
    assert config.get_option("plotly.row_limit") == 15000
    config.reset_options()
    assert config.get_option("global.undo_levels") == 3


@pytest.mark.parametrize("call", [lambda: config.get_option("global.nope"), lambda: config.set_option("nope", 1)])
def test_unknown_option_raises_a_clear_key_error(call):
    with pytest.raises(KeyError, match="Unknown option") as info:
        call()
    assert "global.undo_levels" in str(info.value)  # lists the known keys


@pytest.mark.parametrize(
    "key, value",
    [("global.undo_levels", "3"), ("global.undo_levels", -1), ("global.undo_levels", True),
     ("global.show_live_code_export", 1), ("plotly.row_limit", 0)],
)
def test_invalid_option_values_are_refused(key, value):
    before = config.get_option(key)
    with pytest.raises(ValueError):
        config.set_option(key, value)
    assert config.get_option(key) is before


def test_switch_defaults():
    assert config.SHOW_MORVANTIS_UI is False
    assert config.SHOW_NEW_VERSION_NOTIFICATION is True


def test_usage_log_records_texts_and_views_weakly(usage_log):
    class View:
        pass

    view = View()
    log_action("general", "HistoryView", "click edit", renamed_df=True)
    log_view("views", view, "render view")
    log_error("missing feature", view, "unavailable column dtype: Int64")
    events = list(usage_log)
    assert [(e.kind, e.category, e.location, e.action) for e in events] == [
        ("action", "general", "HistoryView", "click edit"),
        ("view", "views", "View", "render view"),
        ("error", "missing feature", "View", "unavailable column dtype: Int64"),
    ]
    assert events[0].details == {"renamed_df": True}
    assert events[1].source is view
    del view
    assert events[1].source is None  # the log keeps no view alive


def test_usage_log_is_bounded(usage_log):
    for number in range(usage_log.maxlen + 10):
        log_action("general", "Test", str(number))
    assert len(usage_log) == usage_log.maxlen
    assert usage_log[-1].action == str(usage_log.maxlen + 9)


def test_log_function_records_and_keeps_the_function(usage_log):
    @log_function
    def compare(df, x, y=None):
        """Compare."""
        return (df, x, y)

    assert compare(1, 2, y=3) == (1, 2, 3)
    assert compare.__name__ == "compare" and compare.__doc__ == "Compare."
    assert usage_log[-1].location.endswith("compare")


@pytest.mark.parametrize(
    "value, to_type, default, expected",
    [("3", int, 0, 3), ("", int, 0, 0), ("3.5", int, 0, 0), ("3.5", float, None, 3.5), (None, int, -1, -1)],
)
def test_safe_cast(value, to_type, default, expected):
    assert safe_cast(value, to_type, default) == expected


def test_list_to_string_escapes_html_and_line_breaks():
    text = list_to_string(["a", "<script>x</script>", "two\nlines"])
    assert "<script>" not in text
    assert "&lt;script&gt;" in text
    assert "\n" not in text and "two\\nlines" in text
    assert text.startswith("<b>a</b>, ")


def test_notification_and_vspace():
    widget = notification("<b>Note</b>", type="warning")
    assert widget.value == "<b>Note</b>"
    assert {"morvantis-notification", "morvantis-notification-warning"} <= set(widget._dom_classes)
    assert VSpace("md").layout.height == "16px"
    with pytest.raises(ValueError):
        notification("x", type="bogus")
    with pytest.raises(ValueError):
        VSpace("huge")


def test_styled_df_widget_escapes_data_but_keeps_formatting():
    df = pd.DataFrame({"<i>col</i>": ["<img src=x onerror=alert(1)>", "ok"], "num": [1.23456, 2.0]},
                      index=["<b>row</b>", "r2"])
    styler = df.style.format(precision=2)
    widget = return_styled_df_as_widget(styler)
    assert "<img" not in widget.value and "&lt;img" in widget.value
    assert "<i>col</i>" not in widget.value and "<b>row</b>" not in widget.value
    assert "1.23" in widget.value and "1.23456" not in widget.value


def test_styled_df_widget_escapes_labels_and_cells_that_are_no_text():
    # A missing value reads "<NA>", a tuple shows the texts it holds: both are shown as text.
    df = pd.DataFrame({"n": pd.array([1, None], dtype="Int64")}, index=pd.Index(["r", pd.NA], dtype="string"))
    df.columns = pd.Index([("<i>c</i>", 1)], tupleize_cols=False)
    html_text = return_styled_df_as_widget(df.style).value
    assert "<NA>" not in html_text and "<i>" not in html_text
    assert html_text.count(">&lt;NA&gt;</t") == 2  # the label and the cell
    assert ">(&#x27;&lt;i&gt;c&lt;/i&gt;&#x27;, 1)</th>" in html_text
