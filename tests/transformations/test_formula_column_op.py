"""The formula step: the rewrite of bare column names into column accesses,
and FormulaColumnOp executed through the view framework on a real FrameKeeper,
with its code run again in plain pandas."""

import numpy as np
import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper.error import MorvantisError
from morvantis.helper.utils import DF_OLD
from morvantis.transformations import formula_column_op as fco
from morvantis.widgets import MvxAutocompleteTextV1, Text
from tests.support import assert_export_matches, rendered


def A(name):
    """The access to a column, as the rewrite writes it."""
    return f"{DF_OLD}[{name!r}]"


# --- the rewrite of column names ----------------------------------------------------------

REWRITES = [
    # formula, columns (DataFrame order), rewritten formula
    ("price * amount", ["price", "amount"], f"{A('price')} * {A('amount')}"),
    ("price_total - price", ["price", "price_total"], f"{A('price_total')} - {A('price')}"),
    ("Price (USD) * 2", ["Price (USD)"], f"{A('Price (USD)')} * 2"),
    ("unit price * 2", ["unit price"], f"{A('unit price')} * 2"),
    ("'price' + price", ["price"], f"'price' + {A('price')}"),
    ("axb + a.b", ["a.b"], f"axb + {A('a.b')}"),
    ("rate+1 - x* + x", ["rate+1", "x*"], f"{A('rate+1')} - {A('x*')} + x"),
    ("2 * 3", ["a", "b"], "2 * 3"),
    ("", ["a"], ""),
    # Whole names only: not inside words, not after a dot, never in quoted text.
    ("b.mean()", ["a", "b"], f"{A('b')}.mean()"),
    ("'unit price'", ["price"], "'unit price'"),
    ("aa", ["a"], "aa"),
    ("np.log(price)", ["log", "price"], f"np.log({A('price')})"),
    ('"price"', ["price"], '"price"'),
    ('"""a "price" b""" + price', ["price"], f'"""a "price" b""" + {A("price")}'),
    (r"'it\'s price' + price", ["price"], rf"'it\'s price' + {A('price')}"),
    ("f'{price}' + r'price' + price", ["price", "r", "f"], f"f'{{price}}' + r'price' + {A('price')}"),
    ("price  # price in euros", ["price"], f"{A('price')}  # price in euros"),
    ("'unterminated price", ["price"], "'unterminated price"),
    ("héllo + price", ["llo", "price"], f"héllo + {A('price')}"),
    # Names that are parts of the placeholder texts break nothing.
    ("A + E + _ + 0 + HOLDER", ["A", "E", "_", "0", "HOLDER"],
     f"{A('A')} + {A('E')} + {A('_')} + {A('0')} + {A('HOLDER')}"),
    ("MVX_PLACEHOLDER_0_ + x", ["MVX_PLACEHOLDER_0_", "x"], f"{A('MVX_PLACEHOLDER_0_')} + {A('x')}"),
    ("MVX_PLACEHOLDER_0_ + x", ["x"], f"MVX_PLACEHOLDER_0_ + {A('x')}"),
    # A literal holding a backslash keeps it.
    ("back\\slash + 1", ["back\\slash"], f"{A(chr(92).join(['back', 'slash']))} + 1"),
    ("", [""], ""),
    ("x + 1", ["", "x"], f"{A('x')} + 1"),
]


@pytest.mark.parametrize("formula, columns, expected", REWRITES)
def test_replace_column_names(formula, columns, expected):
    assert fco._replace_column_names(formula, list(columns)) == expected


@pytest.mark.parametrize(
    "formula, columns",
    [("price * amount", ["price", "amount"]), ("price_total - price", ["price", "price_total"]),
     ("b.mean()", ["a", "b"]), ("np.log(price)", ["log", "price"]), ("aa + a", ["a", "aa"]),
     ("Price (USD) * 2", ["Price (USD)"])],
)
def test_the_rewritten_formula_runs_in_plain_pandas(formula, columns):
    df = pd.DataFrame({name: [1.0, 2.0, 4.0] for name in columns})
    code = fco._replace_column_names(formula, list(columns)).replace(DF_OLD, "df")
    value = eval(code, {"df": df, "np": np})
    plain = {"price * amount": lambda: df["price"] * df["amount"],
             "price_total - price": lambda: df["price_total"] - df["price"],
             "b.mean()": lambda: df["b"].mean(),
             "np.log(price)": lambda: np.log(df["price"]),
             "aa + a": lambda: df["aa"] + df["a"],
             "Price (USD) * 2": lambda: df["Price (USD)"] * 2}[formula]
    if isinstance(value, pd.Series):
        pd.testing.assert_series_equal(value, plain())
    else:
        assert value == plain()


@pytest.mark.parametrize(
    "columns, sorted_columns",
    [(["a", "bbb", "cc"], ["bbb", "cc", "a"]), (["b", "a"], ["b", "a"]), (["x", "yy", "z", "ww"], ["yy", "ww", "x", "z"])],
)
def test_the_callers_list_is_sorted_in_place_longest_first_stably(columns, sorted_columns):
    given = list(columns)
    fco._replace_column_names("a + b", given)
    assert given == sorted_columns


def test_first_step_numbers_the_names_found_in_list_order():
    formula, table = fco._first_replacement_step("a + b", ["b", "a"])
    assert formula == "MVX_PLACEHOLDER_1_ + MVX_PLACEHOLDER_0_"
    assert list(table.items()) == [("MVX_PLACEHOLDER_0_", A("b")), ("MVX_PLACEHOLDER_1_", A("a"))]
    assert fco._second_replacement_step(formula, table) == f"{A('a')} + {A('b')}"


@pytest.mark.parametrize(
    "formula, columns, placeholder_formula, numbered",
    [
        ("nothing here", ["a", "b"], "nothing here", []),
        # A name found only in quoted text or inside other words gets no number.
        ("'a' + ab + b", ["a", "b"], "'a' + ab + MVX_PLACEHOLDER_0_", ["b"]),
        # A placeholder text the user typed is skipped, never taken for one written here.
        ("MVX_PLACEHOLDER_0_ + x", ["x"], "MVX_PLACEHOLDER_0_ + MVX_PLACEHOLDER_1_", ["x"]),
    ],
)
def test_first_step_table(formula, columns, placeholder_formula, numbered):
    result, table = fco._first_replacement_step(formula, columns)
    assert result == placeholder_formula
    assert list(table.values()) == [A(name) for name in numbered]


@pytest.mark.parametrize(
    "string, token, replacement, expected",
    [
        ("price + 'price' + xprice + price", "price", "P", "P + 'price' + xprice + P"),
        ("a.b + b.a", "a", r"\1\g<0>", r"\1\g<0>.b + b.a"),  # the replacement is taken literally
        ("x+y", "+", "plus", "x+y"),  # a token right after a word does not start a name
        ("", "", "z", ""),
    ],
)
def test_replace_token_outside_quoted_text(string, token, replacement, expected):
    assert fco._replace_token_that_is_not_prefixed_with_quotation(string, token, replacement) == expected


# --- FormulaColumnOp ----------------------------------------------------------------------

HELP_TEXT = (
    "\n"
    "    <p>Write any valid python code (including lambdas). You can call columns directly by their name.</p><br>\n"
    "    <p><b>Example</b></p>\n"
    "    <ul>\n"
    "        <li><code>(num_col_1 + num_col_2) / (num_col_3 ** 2)</code></li>\n"
    "        <li><code>bool_col_1 & ~bool_col_2 | bool_col_3</code></li>\n"
    "        <li><code>str_col.apply(lambda x: x[:2])</code></li>\n"
    '        <li><code>str_col_1 + "_" + str_col_2</code></li>\n'
    "    </ul>\n"
)
NAME_MESSAGE = "The name for the new column is empty.<br>Please enter a 'New column name'"
FORMULA_MESSAGE = "The formula is empty.<br>Please enter a 'Column formula'"


@pytest.fixture
def df():
    return pd.DataFrame({"price": [1.5, 2.0, 4.0], "amount": [2, 3, 5], "unit price": [1, 1, 2]})


@pytest.fixture
def keeper(sync_mode, df):
    return FrameKeeper(df, {"df": df}, df_name="df")


def test_form_and_help_text(keeper):
    step = fco.FormulaColumnOp(frame_keeper=keeper)
    assert len(HELP_TEXT) == 415
    assert isinstance(step.new_column_input, Text) and isinstance(step.formula_input, MvxAutocompleteTextV1)
    assert "morvantis-new-column-name" in step.new_column_input._dom_classes
    assert step.new_column_input.description == "New column name" and step.parsed_formula == ""
    assert step.column_names == ["price", "amount", "unit price"]
    assert step.formula_input.column_names == ["price", "amount", "unit price"]
    window, widgets = rendered(step)
    assert window.title_outlet.value == "<h3>Create new column from formula</h3>"
    assert widgets[0] is step.new_column_input and widgets[3] is step.formula_input
    assert widgets[2].value == "Column formula" and widgets[5].value == HELP_TEXT
    assert widgets[-1] is step.execute_button


@pytest.mark.parametrize(
    "name, formula, message",
    [("", "", NAME_MESSAGE), ("", "price", NAME_MESSAGE), ("total", "", FORMULA_MESSAGE)],
)
def test_empty_name_or_formula_is_refused(keeper, name, formula, message):
    step = fco.FormulaColumnOp(frame_keeper=keeper)
    step.new_column_input.value, step.formula_input.value = name, formula
    with pytest.raises(MorvantisError) as raised:
        step.execute()
    assert str(raised.value) == message
    assert keeper.transformations == [] and step.result is None


def _submit_name(step):
    step.new_column_input.test_submit()


def _submit_formula(step):
    step.formula_input.test_submit()


def _press_execute(step):
    step.execute_button.test_click()


@pytest.mark.parametrize("submit", [_submit_name, _submit_formula, _press_execute])
def test_every_way_to_run_parses_the_current_formula_first(keeper, df, submit):
    step = fco.FormulaColumnOp(frame_keeper=keeper)
    step.new_column_input.value = "total"
    step.formula_input.test_type("price * amount")
    submit(step)
    assert step.parsed_formula == f"{A('price')} * {A('amount')}"
    assert step.result["code"] == f"{DF_OLD}['total'] = {A('price')} * {A('amount')}"
    assert list(keeper.get_current_df()["total"]) == [3.0, 6.0, 20.0]
    assert list(df.columns) == ["price", "amount", "unit price"]  # the input is untouched
    # The input keeps its own order; the step's list was sorted by the parse.
    assert step.column_names == ["unit price", "amount", "price"]
    assert step.formula_input.column_names == ["price", "amount", "unit price"]


@pytest.mark.parametrize(
    "name, formula, expected",
    [
        ('say "hi" \\ there', "unit price * 2", [2, 2, 4]),
        ("   ", "amount + 1", [3, 4, 6]),
        ("price", "price * 10", [15.0, 20.0, 40.0]),  # an existing column is replaced
        ("constant", "2 * 3", [6, 6, 6]),
        ("<b>x</b>", "amount.apply(lambda v: v % 2)", [0, 1, 1]),
    ],
)
def test_code_runs_and_reproduces_the_frame_in_plain_pandas(keeper, df, name, formula, expected):
    step = fco.FormulaColumnOp(frame_keeper=keeper)
    step.new_column_input.value, step.formula_input.value = name, formula
    step.execute()
    result = keeper.get_current_df()
    assert list(result[name]) == expected
    assert step.get_code() == f"{DF_OLD}[{name!r}] = {fco._replace_column_names(formula, list(df.columns))}"
    assert_export_matches(keeper, df)
    keeper.undo()
    assert_export_matches(keeper, df)
    keeper.redo()
    assert_export_matches(keeper, df)


def test_description_escapes_the_typed_texts(keeper):
    step = fco.FormulaColumnOp(frame_keeper=keeper)
    step.new_column_input.value, step.formula_input.value = "a<b", "price < 2 & amount > 1"
    assert step.get_description() == (
        "<b>Create new column</b> a&lt;b from formula 'price &lt; 2 &amp; amount &gt; 1'"
    )


def test_blank_formula_passes_the_check_and_the_run_reports_the_error(keeper):
    step = fco.FormulaColumnOp(frame_keeper=keeper)
    step.new_column_input.value, step.formula_input.value = "total", "   "
    assert step.execute_button is not None
    with pytest.raises(SyntaxError):
        step.execute()
    assert keeper.transformations == []


def test_code_preview_holds_the_latest_parse(keeper):
    step = fco.FormulaColumnOp(frame_keeper=keeper)
    step.new_column_input.value, step.formula_input.value = "total", "price"
    assert step.get_code() == f"{DF_OLD}['total'] = "  # before the first run
    step.execute()
    step.formula_input.value = "amount"
    assert step.get_code() == f"{DF_OLD}['total'] = {A('price')}"
