"""Custom code and a column formula in a real JupyterLab: statements submitted
with Ctrl+Enter change the grid and the cell (and do not run the cell), a value
that is no DataFrame opens over the interface, a formula adds a column, and
undo takes it back."""

import re

import pytest
from playwright.sync_api import expect

SETUP = """\
import numpy as np
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({
    "city": ["Lisbon", "Porto", "Faro", "Braga", None],
    "visitors": ["1200", "830", "410", "560", "95"],
    "rating": [4.5, 4.1, np.nan, 3.9, 4.8],
    "opened": ["2020-01-05", "2019-06-30", "2021-03-14", "2018-11-02", "2022-07-19"],
})"""
DISPLAY = "df"

FILTER = 'df = df[df["rating"] > 4]'
FORMULA_LINE = "df['double'] = df['rating'] * 2"


def _wait_for(lab, condition, timeout=15_000):
    deadline = lab.page.evaluate("Date.now()") + timeout
    while not condition():
        assert lab.page.evaluate("Date.now()") < deadline, "condition never held"
        lab.page.wait_for_timeout(100)


def _code_lines(lab, index):
    """The cell's lines without the step comments and blank lines."""
    return [line for line in lab.source(index).split("\n") if line.strip() and not line.startswith("#")]


def _pick(lab, output, search, label):
    picker = output.locator(".morvantis-transformation-picker")
    picker.locator("input").fill(search)
    options = picker.locator(".morvantis-transformation-entry-label")
    _wait_for(lab, lambda: [text.strip() for text in options.all_inner_texts()] == [label])
    picker.get_by_role("button", name=label, exact=True).click()


def _open_formula_column_op(lab, output, new_column):
    """Open "Formula column op" in the interface shown in ``output``, name
    its new column; its side window and formula input."""
    _pick(lab, output, "column op", "Formula column op")
    side = output.locator(".morvantis-side-window")
    expect(side.locator(".morvantis-window-title")).to_have_text("Create new column from formula", timeout=15_000)
    side.locator(".morvantis-new-column-name input").fill(new_column)
    return side, side.locator("input.morvantis-autocomplete-input")


def _add_formula_column(lab, output, name, formula):
    """Pick "Formula column op", type the new column's name and the formula,
    and submit it with Enter."""
    _side, entry = _open_formula_column_op(lab, output, name)
    entry.fill(formula)
    entry.press("Enter")


def _open_interface(lab_notebook, setup, shape, display=DISPLAY):
    """Run ``setup`` and display ``display`` (``df``), open its interface and
    wait until the grid shows ``shape``; the lab, the output and the grid."""
    lab = lab_notebook([setup, display])
    lab.run(0)
    lab.run(1)
    output = lab.output(1)
    output.locator(".morvantis-show-ui-button").click()
    grid = output.locator(".morvantis-data-grid")
    expect(grid.locator(".morvantis-data-grid-shape")).to_have_text(shape, timeout=30_000)
    return lab, output, grid


def _headers(grid):
    return [text.split("\n")[0] for text in grid.locator("thead th").all_inner_texts()]


def test_custom_code_and_a_formula_in_the_interface(lab_notebook, console_errors):
    lab, output, grid = _open_interface(lab_notebook, SETUP, "5 rows × 4 columns")
    shape = grid.locator(".morvantis-data-grid-shape")
    prompt_before = lab.prompt(1)

    # Statements, submitted with Ctrl+Enter.
    _pick(lab, output, "snippet", "User snippet")
    side = output.locator(".morvantis-side-window")
    expect(side.locator(".morvantis-window-title")).to_have_text("Custom Python Code", timeout=15_000)
    code = side.locator("textarea.morvantis-autocomplete-input")
    expect(code).to_have_value("df")
    code.fill(FILTER)
    code.press("Control+Enter")
    expect(shape).to_have_text("3 rows × 4 columns", timeout=15_000)
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", FILTER, "df"])
    assert lab.prompt(1) == prompt_before  # Ctrl+Enter did not run the notebook cell
    lab.screenshot("custom_code_1_filtered")

    # An expression whose value is no DataFrame opens over the interface.
    _pick(lab, output, "snippet", "User snippet")
    code = side.locator("textarea.morvantis-autocomplete-input")
    expect(code).to_have_value("df")
    code.fill('df["rating"].mean()')
    code.press("Control+Enter")
    modal = output.locator(".morvantis-full-parent-modal")
    expect(modal).to_be_visible(timeout=15_000)
    expect(modal).to_contain_text(
        "Your Python code did not return a pd.DataFrame or a pd.Series. Your code returned:"
    )
    expect(modal.locator(".morvantis-display-output")).to_contain_text("4.466666")
    lab.screenshot("custom_code_2_value_over_the_interface")
    modal.locator(".morvantis-display-output-close").click()
    expect(modal).to_be_hidden(timeout=15_000)
    expect(shape).to_have_text("3 rows × 4 columns")
    assert _code_lines(lab, 1) == ["df", FILTER, "df"]

    # A formula over bare column names, submitted with Enter.
    side.locator(".morvantis-close-button").first.click()
    _add_formula_column(lab, output, "double", "rating * 2")
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", FILTER, FORMULA_LINE, "df"])
    _wait_for(lab, lambda: "double" in _headers(grid))
    expect(shape).to_have_text("3 rows × 5 columns")
    lab.screenshot("custom_code_3_formula")

    # Undo takes the column back; the cell follows.
    output.locator(".morvantis-wrangler-toolbar button", has_text="Undo").click()
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", FILTER, "df"])
    _wait_for(lab, lambda: "double" not in _headers(grid))
    expect(shape).to_have_text("3 rows × 4 columns")

    text = lab.page.locator(".jp-NotebookPanel:not(.lm-mod-hidden)").inner_text()
    assert "Error displaying widget" not in text
    assert not re.search(r"\[\*\]", lab.prompt(1))
    assert console_errors == []


TWO_IDS = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({"ID": [10, 20], "id": [1, 2]})"""


def _open_two_ids(lab_notebook):
    """A frame with two columns that differ only in case, its interface open."""
    return _open_interface(lab_notebook, TWO_IDS, "2 rows × 2 columns")


def test_code_completes_a_column_typed_case_and_all_as_itself(lab_notebook, console_errors):
    lab, output, grid = _open_two_ids(lab_notebook)
    _pick(lab, output, "snippet", "User snippet")
    side = output.locator(".morvantis-side-window")
    code = side.locator("textarea.morvantis-autocomplete-input")
    expect(code).to_have_value("df")
    listing = side.locator(".morvantis-autocomplete-list")
    for typed, offered, key in [
        ("id", ["id", "ID"], "Enter"),
        ("id", ["id", "ID"], "Tab"),
        ("ID", ["ID", "id"], "Enter"),
    ]:
        code.fill("")
        code.press_sequentially(f"df['{typed}", delay=20)
        # The name that is the typed text itself comes first and is the one taken.
        expect(listing.locator("li")).to_have_text(offered)
        expect(listing.locator("li.morvantis-autocomplete-selected")).to_have_text(typed)
        code.press(key)
        expect(code).to_have_value(f"df['{typed}']")
        expect(listing).to_be_hidden()

    # The completed access is what the kernel runs.
    code.fill("")
    code.press_sequentially("df = df[['id", delay=20)
    code.press("Enter")
    code.press_sequentially("]", delay=20)
    expect(code).to_have_value("df = df[['id']]")
    code.press("Control+Enter")
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", "df = df[['id']]", "df"])
    _wait_for(lab, lambda: _headers(grid)[1:] == ["id"])
    assert console_errors == []


@pytest.mark.parametrize("typed", ["id", "ID"])
def test_formula_submits_a_column_typed_case_and_all(lab_notebook, console_errors, typed):
    # A name typed out in full is complete: Enter submits it as typed instead
    # of taking a name that differs from it only in case.
    lab, output, grid = _open_two_ids(lab_notebook)
    _side, entry = _open_formula_column_op(lab, output, "copy")
    entry.press_sequentially(typed, delay=20)
    entry.press("Enter")
    # Submitted as typed (the form closes once the step ran, so the cell and
    # the grid tell, not the input).
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", f"df['copy'] = df['{typed}']", "df"])
    _wait_for(lab, lambda: _headers(grid)[1:] == ["ID", "id", "copy"])
    assert console_errors == []


# Each short name comes after a longer one that begins with it, so the order
# of the columns alone does not put the name typed out in full first.
NAMES_AND_LONGER = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({"ID_upper": [10, 20], "id": [1, 2], "tax_rate": [0.1, 0.2], "tax": [5, 7]})"""


@pytest.mark.parametrize(
    ("typed", "offered"),
    [("id", ["id", "ID_upper"]), ("tax", ["tax", "tax_rate"])],
)
def test_formula_keeps_a_column_typed_in_full(lab_notebook, console_errors, typed, offered):
    # A longer name that begins with the typed one is offered after it; Enter
    # submits the formula over the column typed.
    lab, output, grid = _open_interface(lab_notebook, NAMES_AND_LONGER, "2 rows × 4 columns")
    side, entry = _open_formula_column_op(lab, output, "copy")
    listing = side.locator(".morvantis-autocomplete-list")
    entry.press_sequentially(typed, delay=20)
    expect(listing.locator("li")).to_have_text(offered)
    expect(listing.locator("li.morvantis-autocomplete-selected")).to_have_text(typed)
    entry.press("Enter")
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", f"df['copy'] = df['{typed}']", "df"])
    _wait_for(lab, lambda: _headers(grid)[1:] == ["ID_upper", "id", "tax_rate", "tax", "copy"])
    assert console_errors == []


def test_formula_takes_a_column_that_begins_with_the_text_as_typed(lab_notebook, console_errors):
    # "ID" is the beginning of "ID_upper" and "i" of "id": each is taken
    # before the column that matches the text only with case folded, whatever
    # the order of the columns.
    lab, output, grid = _open_interface(lab_notebook, NAMES_AND_LONGER, "2 rows × 4 columns")
    side, entry = _open_formula_column_op(lab, output, "copy")
    listing = side.locator(".morvantis-autocomplete-list")
    for typed, offered, key in [("ID", ["ID_upper", "id"], "Tab"), (" + i", ["id", "ID_upper"], "Enter")]:
        entry.press_sequentially(typed, delay=20)
        expect(listing.locator("li")).to_have_text(offered)
        expect(listing.locator("li.morvantis-autocomplete-selected")).to_have_text(offered[0])
        entry.press(key)
        expect(listing).to_be_hidden()
    expect(entry).to_have_value("ID_upper + id")
    entry.press("Enter")
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", "df['copy'] = df['ID_upper'] + df['id']", "df"])
    _wait_for(lab, lambda: _headers(grid)[1:] == ["ID_upper", "id", "tax_rate", "tax", "copy"])
    assert [row.locator("td").last.inner_text() for row in grid.locator("tbody tr").all()] == ["11", "22"]
    assert console_errors == []


def test_code_keeps_a_name_typed_in_full(lab_notebook, console_errors):
    lab, output, grid = _open_interface(lab_notebook, NAMES_AND_LONGER, "2 rows × 4 columns")
    _pick(lab, output, "snippet", "User snippet")
    side = output.locator(".morvantis-side-window")
    code = side.locator("textarea.morvantis-autocomplete-input")
    expect(code).to_have_value("df")
    listing = side.locator(".morvantis-autocomplete-list")
    selected = listing.locator("li.morvantis-autocomplete-selected")
    # (typed, offered, the text after Enter): Enter leaves a name typed out in
    # full as it is and starts a new line; inside quotes it closes the access;
    # otherwise it takes the chosen name: one that begins with the text as
    # typed, case and all, is the one being typed; of the names that match it
    # only with case folded, one equal to it comes before longer ones.
    for typed, offered, entered in [
        ("df.id", ["id", "ID_upper"], "df.id\n"),
        ("df.tax", ["tax", "tax_rate"], "df.tax\n"),
        ("df['tax", ["tax", "tax_rate"], "df['tax']"),
        ("df.Id", ["id", "ID_upper"], "df.id"),
        ("df.ta", ["tax_rate", "tax"], "df.tax_rate"),
        ("df.ID", ["ID_upper", "id"], "df.ID_upper"),
        ('df["ID', ["ID_upper", "id"], 'df["ID_upper"]'),
        ("df['i", ["id", "ID_upper"], "df['id']"),
    ]:
        code.fill("")
        code.press_sequentially(typed, delay=20)
        expect(listing.locator("li")).to_have_text(offered)
        expect(selected).to_have_text(offered[0])
        code.press("Enter")
        expect(code).to_have_value(entered)
        expect(listing).to_be_hidden()

    # A longer name is still taken when chosen.
    code.fill("")
    code.press_sequentially("df['copy'] = df.tax", delay=20)
    code.press("ArrowDown")
    expect(selected).to_have_text("tax_rate")
    code.press("Tab")
    expect(code).to_have_value("df['copy'] = df.tax_rate")

    # What Enter left is what the kernel runs.
    code.fill("")
    code.press_sequentially("df['copy'] = df.tax", delay=20)
    expect(selected).to_have_text("tax")
    code.press("Enter")
    expect(code).to_have_value("df['copy'] = df.tax\n")
    code.press("Control+Enter")
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", "df['copy'] = df.tax", "df"])
    _wait_for(lab, lambda: _headers(grid)[1:] == ["ID_upper", "id", "tax_rate", "tax", "copy"])
    assert console_errors == []


# Names in other scripts, and quoted names that hold the other quote or "]".
NAMES_AS_PYTHON_READS_THEM = """\
import pandas as pd
import morvantis as mvx
df = pd.DataFrame({"einkommen": [3, 4], "e_rate": [0.1, 0.2], "sales": [5, 6], "b_col": [7, 8],
                   "straße": ["a", "b"], 'say "hi"': [9, 10]})"""


def test_code_reads_names_as_python_does(lab_notebook, console_errors):
    lab, output, grid = _open_interface(lab_notebook, NAMES_AS_PYTHON_READS_THEM, "2 rows × 6 columns")
    _pick(lab, output, "snippet", "User snippet")
    side = output.locator(".morvantis-side-window")
    code = side.locator("textarea.morvantis-autocomplete-input")
    expect(code).to_have_value("df")
    listing = side.locator(".morvantis-autocomplete-list")
    # (typed, offered, the text after Enter): a name in full, in any script,
    # is the name typed, not the end of it; inside quotes the name runs to
    # the closing quote of its own kind, and an escaped quote closes nothing.
    cases = [
        ("größe", [], "größe\n"),
        ("Größe", [], "Größe\n"),
        ('df["it\'s', [], 'df["it\'s\n'),
        ("df['a]b", [], "df['a]b\n"),
        ("df['it\\'s", [], "df['it\\'s\n"),
        # A quote within a word, in a list of names or any string: the rest
        # of the word is no name of its own.
        ('df[["b_col", "it\'s', [], 'df[["b_col", "it\'s\n'),
        ("df[['b_col', 'it\\'s", [], "df[['b_col', 'it\\'s\n"),
        ("x = \"it's", [], "x = \"it's\n"),
        ("df[['b_col', 'sa", ["sales", 'say "hi"'], "df[['b_col', 'sales"),
        ("f'sa", ["sales", 'say "hi"'], "f'sales"),
        ("df.stra", ["straße"], "df.straße"),
        ("df['say \"h", ['say "hi"'], "df['say \"hi\"']"),
    ]
    found = []
    for typed, _offered, _entered in cases:
        code.fill("")
        code.press_sequentially(typed, delay=20)
        offered = listing.locator("li").all_inner_texts() if listing.is_visible() else []
        code.press("Enter")
        found.append((typed, offered, code.input_value()))
    assert found == cases
    assert console_errors == []


def test_formula_submits_a_name_of_another_script_as_typed(lab_notebook, console_errors):
    # "größe" ends in "e": the columns that begin with "e" are no end of it.
    setup = NAMES_AS_PYTHON_READS_THEM + '\ndf["größe"] = [1, 2]'
    lab, output, grid = _open_interface(lab_notebook, setup, "2 rows × 7 columns")
    _side, entry = _open_formula_column_op(lab, output, "copy")
    entry.press_sequentially("größe", delay=20)
    entry.press("Enter")
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["df", "df['copy'] = df['größe']", "df"])
    _wait_for(lab, lambda: _headers(grid)[-1] == "copy")
    assert console_errors == []


# Names that a quoted access writes with escapes: a quote of either kind, a
# backslash, a line break and another control character.
ESCAPED_NAMES = r"""import pandas as pd
import morvantis as mvx
aw = pd.DataFrame({"it's \"q\"": [1, 2], "a\\b": [10, 20], "new\nline\x01": [100, 200]})"""
ESCAPED_NAMES_CASES = [
    # (typed, offered, key, the text after the key)
    ("""aw["it's""", ['it\'s "q"'], "Enter", r"""aw["it's \"q\""]"""),
    ("""aw["it's""", ['it\'s "q"'], "Tab", r"""aw["it's \"q\""]"""),
    ("aw['it", ['it\'s "q"'], "Enter", r"""aw['it\'s "q"']"""),
    ("aw['a", ["a\\b"], "Enter", r"aw['a\\b']"),
    (r"aw['a\\", ["a\\b"], "Tab", r"aw['a\\b']"),
    ('aw["new', ["new\nline\x01"], "Enter", r'aw["new\nline\x01"]'),
    # An escape not finished yet names nothing.
    ("aw['a\\", [], "Enter", "aw['a\\\n"),
    # A name typed out in full keeps its escapes as typed: Enter closes the
    # access, or starts a new line after it.
    (r'''aw['it\'s "q"''', ['it\'s "q"'], "Enter", r"""aw['it\'s "q"']"""),
    (r"aw['a\x5cb", ["a\\b"], "Enter", r"aw['a\x5cb']"),
    (r"""aw["it's \"q\""]""", [], "Enter", r"""aw["it's \"q\""]""" + "\n"),
]
ESCAPED_NAMES_RUN = (
    [("""aw["sum"] = aw["it's""", "Enter"), (" + aw['a", "Tab"), (' + aw["new', "Enter")],
    r"""aw["sum"] = aw["it's \"q\""] + aw['a\\b'] + aw["new\nline\x01"]""",
    ["111", "222"],
)
QUOTE_IN_A_NAME = """\
import pandas as pd
import morvantis as mvx
aw = pd.DataFrame({"it's": [3, 4]})"""
QUOTE_IN_A_NAME_CASES = [
    ("aw['it", ["it's"], "Enter", r"aw['it\'s']"),
    ("aw['it", ["it's"], "Tab", r"aw['it\'s']"),
    ('aw["it', ["it's"], "Enter", 'aw["it\'s"]'),
    (r"aw['it\'s", ["it's"], "Enter", r"aw['it\'s']"),
    (r"aw['it\'s']", [], "Enter", r"aw['it\'s']" + "\n"),
]
QUOTE_IN_A_NAME_RUN = ([("""aw["sum"] = aw['it""", "Enter")], r"""aw["sum"] = aw['it\'s']""", ["3", "4"])
# Names taken in any string, not only right after "[": in a list of names, as
# an argument, in a raw string, an f-string (and its fields) or triple quotes.
STRINGS_ANYWHERE = r"""import pandas as pd
import morvantis as mvx
aw = pd.DataFrame({"it's": [1, 2], 'say "hi"': [10, 20], "end\\": [100, 200], "item": [1000, 2000], "a{b}": [5, 6]})"""
STRINGS_ANYWHERE_CASES = [
    # (typed, offered, key, the text after the key[, the rest of the line,
    # the new column once it ran]); "‸" marks the caret within a text filled
    # in whole, before its last letter is typed.
    ("""aw["c1"] = aw[["it's", "sa""", ['say "hi"'], "Tab", r"""aw["c1"] = aw[["it's", "say \"hi\"""", '"]].sum(axis=1)', ["11", "22"]),
    ("""aw["c2"] = aw[["item", 'it""", ["it's", "item"], "Tab", r"""aw["c2"] = aw[["item", 'it\'s""", "']].sum(axis=1)", ["1001", "2002"]),
    ("""aw["c3"] = aw.loc[:, 'it""", ["it's", "item"], "Tab", r"""aw["c3"] = aw.loc[:, 'it\'s""", "']", ["1", "2"]),
    ("""aw["c4"] = aw[ 'it""", ["it's", "item"], "Tab", r"""aw["c4"] = aw[ 'it\'s""", "']", ["1", "2"]),
    ("""aw["c5"] = aw.get('it""", ["it's", "item"], "Tab", r"""aw["c5"] = aw.get('it\'s""", "')", ["1", "2"]),
    (
        """aw["c6"] = aw.rename(columns={'it""",
        ["it's", "item"],
        "Tab",
        r"""aw["c6"] = aw.rename(columns={'it\'s""",
        "': 'x'})['x']",
        ["1", "2"],
    ),
    ("""aw["c7"] = aw[u'it""", ["it's", "item"], "Tab", r"""aw["c7"] = aw[u'it\'s']""", "", ["1", "2"]),
    ("""aw["c8"] = aw[f'it""", ["it's", "item"], "Tab", r"""aw["c8"] = aw[f'it\'s']""", "", ["1", "2"]),
    ("""aw["c9"] = aw[f'a""", ["a{b}"], "Tab", """aw["c9"] = aw[f'a{{b}}']""", "", ["5", "6"]),
    # A raw string holds a name as it is: none with its quote or a backslash
    # at its end.
    ("""aw["c10"] = aw[r'sa""", ['say "hi"'], "Tab", """aw["c10"] = aw[r'say "hi"']""", "", ["10", "20"]),
    ("aw[r'it", ["item"], "Enter", "aw[r'item']"),
    ('aw[r"sa', [], "Enter", 'aw[r"sa\n'),
    ("aw[r'en", [], "Enter", "aw[r'en\n"),
    # Triple quotes: a backslash escaped, a quote escaped where it would run
    # into the closing quotes.
    ("""aw["c11"] = aw['''en""", ["end\\"], "Tab", r"""aw["c11"] = aw['''end\\''']""", "", ["100", "200"]),
    ('''aw["c12"] = aw["""sa''', ['say "hi"'], "Tab", r'''aw["c12"] = aw["""say "hi\""""]''', "", ["10", "20"]),
    # Within an f-string's field Python takes no backslash, nor the
    # f-string's own quote.
    ("""aw["c13"] = aw[f"{'it""", ["item"], "Tab", """aw["c13"] = aw[f"{'item""", """'}"]""", ["1000", "2000"]),
    ("""aw[f"{'sa""", [], "Enter", """aw[f"{'sa\n"""),
    ("""aw["c14"] = aw[f'''{"it""", ["it's", "item"], "Tab", """aw["c14"] = aw[f'''{"it's""", """"}''']""", ["1", "2"]),
    # A name typed out in full with its escapes stays as typed.
    ("aw[f'a{{b}}", ["a{b}"], "Enter", "aw[f'a{{b}}']"),
    (r"aw['''end\\", ["end\\"], "Enter", r"aw['''end\\''']"),
    (r"aw.get('it\'s", [], "Enter", "aw.get('it\\'s\n"),
    # A name retyped within a finished access: what of the closing follows
    # the caret is not written again, and the caret goes past it.
    ("""aw["c15"] = aw['it‸']""", ["it's", "item"], "Tab", r"""aw["c15"] = aw['it\'s']""", " + 1", ["2", "3"]),
    ("""aw["c16"] = aw['item‸']""", ["item"], "Enter", """aw["c16"] = aw['item']""", " * 2", ["2000", "4000"]),
    # In a string that holds an expression, the last word is a bare name.
    ('aw["c17"] = aw.eval("item + ite', ["item"], "Tab", 'aw["c17"] = aw.eval("item + item', '")', ["2000", "4000"]),
]

# Names that Python does not read as themselves written bare: with a quote, a
# backslash, a bracket, a line break, and a keyword. Bare, in code or in a
# string that holds an expression, only a name Python reads as itself is
# offered; inside quotes all of them still are.
BARE_NAMES = r"""import pandas as pd
import morvantis as mvx
aw = pd.DataFrame({"it's \"q\"": [1, 2], "item": [10, 20], "back\\slash": [100, 200], "x]y": [1000, 2000],
                   "new\nline": [5, 6], "class": [7, 8]})"""
BARE_NAMES_CASES = [
    ('aw["c0"] = it', ["item"], "Tab", 'aw["c0"] = item'),
    ('aw["c0"] = ba', [], "Enter", 'aw["c0"] = ba\n'),
    ('aw["c0"] = x', [], "Enter", 'aw["c0"] = x\n'),
    ('aw["c0"] = ne', [], "Enter", 'aw["c0"] = ne\n'),
    ('aw["c0"] = cl', [], "Enter", 'aw["c0"] = cl\n'),
    ('aw["c0"] = aw.eval("item + x', [], "Enter", 'aw["c0"] = aw.eval("item + x\n'),
    ('aw["c1"] = aw.it', ["item"], "Tab", 'aw["c1"] = aw.item', " * 2", ["20", "40"]),
    ("aw['ba", ["back\\slash"], "Tab", r"aw['back\\slash']"),
    ("aw['x", ["x]y"], "Enter", "aw['x]y']"),
    ('aw["c2"] = aw["cl', ["class"], "Tab", 'aw["c2"] = aw["class"]', " * 2", ["14", "16"]),
]


def _open_column_formula(output):
    """Pick "Column formula"; its code input and its list of names."""
    picker = output.locator(".morvantis-transformation-picker")
    picker.locator("input").fill("column formula")
    picker.get_by_role("button", name="Column formula", exact=True).click()
    side = output.locator(".morvantis-side-window")
    code = side.locator("textarea.morvantis-autocomplete-input")
    expect(code).to_have_value('aw["new_column"] = ')
    return code, side.locator(".morvantis-autocomplete-list")


@pytest.mark.parametrize(
    ("setup", "shape", "cases", "run"),
    [
        (ESCAPED_NAMES, "2 rows × 3 columns", ESCAPED_NAMES_CASES, ESCAPED_NAMES_RUN),
        (QUOTE_IN_A_NAME, "2 rows × 1 column", QUOTE_IN_A_NAME_CASES, QUOTE_IN_A_NAME_RUN),
        (STRINGS_ANYWHERE, "2 rows × 5 columns", STRINGS_ANYWHERE_CASES, None),
        (BARE_NAMES, "2 rows × 6 columns", BARE_NAMES_CASES, None),
    ],
    ids=["quotes-backslash-control", "quote", "any-string", "bare"],
)
def test_column_formula_writes_a_quoted_name_as_python_reads_it(lab_notebook, console_errors, setup, shape, cases, run):
    # A name taken inside quotes is a literal of the quote typed that Python
    # reads back as the column's name.
    lab, output, grid = _open_interface(lab_notebook, setup, shape, display="aw")
    code, listing = _open_column_formula(output)
    found = []
    lines = []
    columns = len(_headers(grid))
    for typed, _offered, key, entered, *ran in cases:
        head, caret, tail = typed.partition("‸")
        code.fill("")
        if caret:
            code.fill(head[:-1] + tail)
            code.evaluate("(input, at) => input.setSelectionRange(at, at)", len(head) - 1)
            code.press_sequentially(head[-1], delay=20)
        else:
            code.press_sequentially(typed, delay=20)
        # The names themselves, line breaks and all.
        names = listing.locator("li").evaluate_all("items => items.map(item => item.textContent)")
        offered = names if listing.is_visible() else []
        code.press(key)
        result = (typed, offered, key, code.input_value())
        if ran and result[3] == entered:
            # The rest typed where the caret is, and the line run.
            rest, _values = ran
            code.press_sequentially(rest, delay=20)
            lines.append(entered + rest)
            expect(code).to_have_value(lines[-1])
            code.press("Control+Enter")
            _wait_for(lab, lambda: _code_lines(lab, 1) == ["aw", *lines, "aw"])
            _wait_for(lab, lambda: len(_headers(grid)) == columns + len(lines))
            result += (rest, [row.locator("td").last.inner_text() for row in grid.locator("tbody tr").all()])
            code, listing = _open_column_formula(output)
        elif ran:
            result += (ran[0], None)
        found.append(result)
    assert found == cases
    if run is None:
        assert console_errors == []
        return

    # The completed accesses are what the kernel runs.
    pieces, line, values = run
    code.fill("")
    for typed, key in pieces:
        code.press_sequentially(typed, delay=20)
        code.press(key)
    expect(code).to_have_value(line)
    code.press("Control+Enter")
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["aw", line, "aw"])
    _wait_for(lab, lambda: _headers(grid)[-1] == "sum")
    assert [row.locator("td").last.inner_text() for row in grid.locator("tbody tr").all()] == values
    assert console_errors == []


def test_formula_offers_columns_bare_whatever_they_hold(lab_notebook, console_errors):
    # The formula's step reads its columns bare as they are, Python names or
    # not: its input offers them all bare.
    lab, output, grid = _open_interface(lab_notebook, BARE_NAMES, "2 rows × 6 columns", display="aw")
    side, entry = _open_formula_column_op(lab, output, "copy")
    listing = side.locator(".morvantis-autocomplete-list")
    for typed, offered, key in [
        ("x", ["x]y"], "Tab"),
        (" + ba", ["back\\slash"], "Enter"),
        (" + it", ["it's \"q\"", "item"], "Tab"),
    ]:
        entry.press_sequentially(typed, delay=20)
        expect(listing.locator("li")).to_have_text(offered)
        entry.press(key)
        expect(listing).to_be_hidden()
    expect(entry).to_have_value("x]y + back\\slash + it's \"q\"")
    entry.press("Enter")
    step = r"""aw['copy'] = aw['x]y'] + aw['back\\slash'] + aw['it\'s "q"']"""
    _wait_for(lab, lambda: _code_lines(lab, 1) == ["aw", step, "aw"])
    _wait_for(lab, lambda: _headers(grid)[-1] == "copy")
    assert [row.locator("td").last.inner_text() for row in grid.locator("tbody tr").all()] == ["1101", "2202"]
    assert console_errors == []
