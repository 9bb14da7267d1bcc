"""The transformation picker as the page draws it from the widget's state: the
search matches as the kernel's matching_labels does, labels and descriptions
show as text, Enter picks the first match and a click picks its entry."""

import json
from pathlib import Path

import pytest

expect = pytest.importorskip("playwright.sync_api").expect

SETUP = """\
import json
import pandas as pd
import morvantis as mvx
from morvantis import plugins

class Marked(plugins.TransformationPlugin):
    name = "A <i>marked</i> step"
    description = "Turns <b>x</b> & y <script>window.mvxInjected = 1</script>"

df = pd.DataFrame({"city": ["Lisbon", "Porto"], "visitors": ["1200", "830"]})"""

SEARCHES = ["", "DATA TYPE", "change data", "type bulk", "  integer   (8", "no such step", "<I>MARKED", "marked"]

KERNEL_MATCHES = f"""\
from morvantis.plugins import get_main_tab_transformations
from morvantis.wrangler import TransformationPicker
picker = TransformationPicker(get_main_tab_transformations(), on_pick=print)
matches = {{}}
for search in {SEARCHES!r}:
    picker.search = search
    matches[search] = picker.matching_labels()
picker.close()
print(json.dumps(matches))"""


def _interface(lab, index):
    output = lab.output(index)
    output.locator(".morvantis-show-ui-button").click()
    output.locator(".morvantis-data-grid").wait_for(timeout=30_000)
    return output


def _shown_labels(picker):
    return [text.strip() for text in picker.locator(".morvantis-transformation-entry-label").all_inner_texts()]


def test_the_page_searches_shows_text_and_picks_as_the_kernel_does(lab_notebook, console_errors):
    lab = lab_notebook([SETUP, "df", KERNEL_MATCHES])
    lab.run(0)
    lab.run(1)
    output = _interface(lab, 1)
    lab.run(2)
    matches = json.loads(lab.output(2).locator(".jp-OutputArea-output").inner_text())

    picker = output.locator(".morvantis-transformation-picker")
    expect(picker.locator(".morvantis-transformation-picker-heading")).to_have_text("Add a transformation")
    search = picker.locator(".morvantis-transformation-search input")
    no_match = picker.locator(".morvantis-transformation-no-match")
    for text, expected in matches.items():
        search.fill(text)
        lab.wait_until(lambda: _shown_labels(picker) == expected)
        if expected:
            expect(no_match).to_be_hidden()
        else:
            expect(no_match).to_have_text("No transformation matches your search.")
            expect(no_match).to_be_visible()

    # Text from a plug-in is shown as text, never as markup.
    entry = picker.locator(".morvantis-transformation-entry")
    expect(entry).to_have_count(1)
    label = entry.locator(".morvantis-transformation-entry-label")
    expect(label).to_have_text("A <i>marked</i> step")
    expect(entry.locator(".morvantis-transformation-entry-description")).to_have_text(
        "Turns <b>x</b> & y <script>window.mvxInjected = 1</script>")
    assert entry.locator("i, b, script").count() == 0
    assert lab.page.evaluate("window.mvxInjected === undefined")

    # Enter opens the first match and the list starts over.
    search.fill("bulk")
    search.press("Enter")
    side = output.locator(".morvantis-side-window")
    side.locator(".morvantis-window-title", has_text="Bulk change data types").wait_for(timeout=15_000)
    expect(picker).to_be_hidden()
    side.locator(".morvantis-close-button").first.click()
    expect(picker).to_be_visible(timeout=15_000)
    assert search.input_value() == ""
    assert _shown_labels(picker) == matches[""]

    # A click opens its entry; Enter without a match opens nothing.
    search.fill("no such step")
    search.press("Enter")
    lab.settle()
    expect(side).to_be_hidden()
    search.fill("data type")
    picker.get_by_role("button", name="Change data type", exact=True).click()
    side.locator(".morvantis-window-title", has_text="Change data type").wait_for(timeout=15_000)
    assert console_errors == []


CASES = json.loads((Path(__file__).parent.parent / "picker_matching_cases.json").read_text(encoding="utf-8"))

TABLE_PICKER = f"""\
import json
from morvantis.wrangler import TransformationPicker
cases = json.loads({json.dumps(CASES)!r})
picker = TransformationPicker({{label: object for label in cases["labels"]}}, on_pick=print)
kernel_matches = []
for case in cases["cases"]:
    picker.search = case["search"]
    kernel_matches.append(picker.matching_labels())
picker.search = ""
print(json.dumps(kernel_matches))"""


def test_the_page_folds_case_as_the_kernel_does(lab_notebook, console_errors):
    # One table for both sides (tests/test_wrangler.py reads it too).
    lab = lab_notebook([TABLE_PICKER, "picker"])
    lab.run(0)
    kernel_matches = json.loads(lab.output(0).locator(".jp-OutputArea-output").inner_text())
    assert kernel_matches == [case["expected"] for case in CASES["cases"]]
    lab.run(1)
    picker = lab.output(1).locator(".morvantis-transformation-picker")
    search = picker.locator(".morvantis-transformation-search input")
    labels = picker.locator(".morvantis-transformation-entry-label")

    def shown():
        return labels.evaluate_all("buttons => buttons.map(button => button.textContent)")

    for case, expected in zip(CASES["cases"], kernel_matches):
        search.fill(case["search"])
        try:
            lab.wait_until(lambda: shown() == expected)
        except AssertionError:
            raise AssertionError(f"search {case['search']!r}: page shows {shown()!r}, kernel {expected!r}") from None
    assert console_errors == []
