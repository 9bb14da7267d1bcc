"""How typed text is compared with labels, ignoring case.

The browser half compares the same way (``foldCase`` and ``searchWords`` in
frontend/src/picker.ts): both sides must give the same result for every text,
so the rule uses only steps that Python and JavaScript implement alike.
"""

import re
import unicodedata

# The characters that separate the words of a search: Python's white space,
# written out so that the browser can split on exactly the same ones.
WHITESPACE = "\t\n\x0b\x0c\r\x1c\x1d\x1e\x1f \x85\xa0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000"
_WORD_SEPARATORS = re.compile(f"[{WHITESPACE}]+")
_OUTER_SPACE = re.compile(f"^[{WHITESPACE}]+|[{WHITESPACE}]+$")

# Full case folds that lower case alone does not make.
_FOLDS = {"ß": "ss", "ς": "σ"}


def fold_case(text):
    """``text`` in the form in which case does not count: compatibility
    characters replaced (NFKC: ligatures, full-width letters), lower case,
    "ß" written "ss" and the final sigma as any other sigma."""
    folded = unicodedata.normalize("NFKC", str(text)).lower()
    for letter, replacement in _FOLDS.items():
        folded = folded.replace(letter, replacement)
    return folded


def search_words(text):
    """The folded words of a search text, in order."""
    return [word for word in _WORD_SEPARATORS.split(fold_case(text)) if word]


def strip_space(text):
    """``text`` without the white space (as ``search_words`` knows it) at
    either end."""
    return _OUTER_SPACE.sub("", str(text))


def first_suggestion(labels, typed, names=None):
    """The first of ``labels`` that matches the typed text, None if none does:
    a label equal to it (case does not count) comes first, then the first one
    that begins with it, then the first one that holds it. ``names``, one per
    label, are shorter names of the labels (a label without its description):
    a label whose name equals the text counts as equal."""
    wanted = strip_space(fold_case(typed))
    if not wanted:
        return None
    labels = list(labels)
    names = labels if names is None else list(names)
    folded = [(label, fold_case(label), fold_case(name)) for label, name in zip(labels, names)]
    for label, text, name in folded:
        if wanted in (text, name):
            return label
    for test in (str.startswith, str.__contains__):
        for label, text, _name in folded:
            if test(text, wanted):
                return label
    return None
