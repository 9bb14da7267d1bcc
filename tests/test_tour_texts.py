"""The names the tour notebook asks the user to click, choose or fill in are
the labels the interface shows."""

import json
import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[1]
TOUR = ROOT / "examples" / "tour.ipynb"

# Emphasised words of the tour that are not the package's labels: keys, the
# notebook's own menus, and what the user types into a search.
NOT_OURS = {
    "Shift+Enter",
    "Ctrl+Enter",
    "Enter",
    "Kernel > Restart Kernel and Run All Cells",
    "data type",  # typed into the transformation search
}


def _emphasised_names():
    """Every **bold** and *italic* text of the tour's markdown cells, in order."""
    names = []
    for cell in json.loads(TOUR.read_text())["cells"]:
        if cell["cell_type"] != "markdown":
            continue
        text = "".join(cell["source"])
        text = re.sub(r"`[^`]*`", "", text)  # code spans are column names and calls
        for bold, italic in re.findall(r"\*\*([^*]+)\*\*|\*([^*]+)\*", text):
            name = bold or italic
            if name not in NOT_OURS and name not in names:
                names.append(name)
    return names


def _package_texts():
    texts = []
    for folder, suffixes in (("cpp", {".cpp", ".hpp"}), ("morvantis", {".py"})):
        texts += [path.read_text() for path in (ROOT / folder).rglob("*") if path.suffix in suffixes]
    return "\n".join(texts)


def _runtime_labels():
    """Labels that the package puts together when it runs: the plot creator's
    options (an axis name and what it sets), the transformation picker's
    entries."""
    from morvantis.plugins import get_main_tab_transformations
    from morvantis.views import chart_maker_settings

    labels = {label for label, _cls in get_main_tab_transformations()}
    for value in vars(chart_maker_settings).values():
        name = getattr(value, "name", None) if isinstance(value, type) else None
        if isinstance(name, str):
            labels.add(name)
    return labels


NAMES = _emphasised_names()


def test_the_tour_names_what_it_asks_for():
    # Guards the extraction below: an empty list would check nothing.
    assert {"Execute", "Bulk change data types", "Split text column", "Create plot"} <= set(NAMES)


@pytest.mark.parametrize("name", NAMES)
def test_each_name_the_tour_uses_is_a_label_of_the_interface(name):
    # A label in a string of the code, or the text of an HTML element.
    quoted = (f'"{name}"', f"'{name}'", f">{name}<")
    in_sources = any(text in _TEXTS for text in quoted)
    assert in_sources or name in _RUNTIME, f"the tour names {name!r}, which the interface does not show"


_TEXTS = _package_texts()
_RUNTIME = _runtime_labels()
