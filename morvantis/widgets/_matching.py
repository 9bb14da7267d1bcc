"""How typed text is compared with labels, ignoring case.

The browser half compares the same way (``foldCase`` and ``searchWords`` in
frontend/src/picker.ts, ``firstSuggestion`` and ``typedChoice`` in
frontend/src/taginput.ts): both sides must give the same result for every
text, so the rule uses only steps that Python and JavaScript implement alike.
Folding is the fallback: a label that is the typed text itself, case and all,
always wins, so that of two labels that differ only in case ("ID", "id") each
can be chosen by its own text.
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


def _exact_label(labels, names, typed):
    """The first of ``labels`` that is the typed text itself, case and all,
    None when none is: the text as it stands first (a picked suggestion is a
    label, outer white space and all), then label and text without their
    outer white space; a label whose name is the text counts as well."""
    text = str(typed)
    for label in labels:
        if label == text:
            return label
    wanted = strip_space(text)
    if not wanted:
        return None
    for label, name in zip(labels, names):
        if wanted in (strip_space(label), strip_space(name)):
            return label
    return None


def _folded(labels, names):
    """(label, folded label, folded name) for each label, without outer white space."""
    return [(label, strip_space(fold_case(label)), strip_space(fold_case(name))) for label, name in zip(labels, names)]


def _folded_equal(folded, wanted):
    return next((label for label, text, name in folded if wanted in (text, name)), None)


def _folded_part(folded, wanted):
    for test in (str.startswith, str.__contains__):
        for label, text, _name in folded:
            if test(text, wanted):
                return label
    return None


def first_suggestion(labels, typed, names=None):
    """The first of ``labels`` that matches the typed text, None if none does:
    a label that is the text itself, case and all, comes first; only without
    one, a label equal to it with case folded; then the first one that begins
    with it, then the first one that holds it. So "id" finds "id" before "ID",
    and "ID" finds "ID". ``names``, one per label, are shorter names of the
    labels (a label without its description): a label whose name equals the
    text counts as equal."""
    labels = list(labels)
    names = labels if names is None else list(names)
    exact = _exact_label(labels, names, typed)
    if exact is not None:
        return exact
    wanted = strip_space(fold_case(typed))
    if not wanted:
        return None
    folded = _folded(labels, names)
    label = _folded_equal(folded, wanted)
    return _folded_part(folded, wanted) if label is None else label


def typed_choice(labels, typed, names=None, chosen=()):
    """What committing the typed text does in a chooser of ``labels`` whose
    labels ``chosen`` are taken: ``(label, True)`` when the text names a
    chosen label (nothing to add), ``(label, False)`` for the label to add,
    ``(None, False)`` when no label matches.

    A label that is the text itself, case and all, is the one the text names,
    chosen or not: with "ID" chosen, "id" adds "id". Without one, case is
    folded: the first free label equal to the text is added, else a chosen
    label equal to it is named (typing "sex" with "Sex" chosen adds nothing),
    else the first free label that begins with it or holds it is added.
    ``names`` as for ``first_suggestion``."""
    labels = list(labels)
    names = labels if names is None else list(names)
    chosen = set(chosen)
    exact = _exact_label(labels, names, typed)
    if exact is not None:
        return exact, exact in chosen
    free = [(label, name) for label, name in zip(labels, names) if label not in chosen]
    wanted = strip_space(fold_case(typed))
    folded = _folded(labels, names)
    if wanted and _folded_equal([entry for entry in folded if entry[0] not in chosen], wanted) is None:
        # No free label equal to the text: a chosen one that is is what it names.
        named = _folded_equal([entry for entry in folded if entry[0] in chosen], wanted)
        if named is not None:
            return named, True
    return first_suggestion([label for label, _ in free], typed, [name for _, name in free]), False
