"""Which run of which statement made a plug-in class.

A notebook cell run again runs code compiled anew, another code object; a
loop runs one code object several times. The plug-in bases call ``mark``
for each subclass as it is made (their ``__init_subclass__``): the class is
marked with the module-level code that runs then (by a token that stands for
that code object while it lives) and the place in that code of the statement
that runs (its line and columns, which stay the same however the interpreter
specialises the instructions as a loop runs on). The classes that one run of
one statement makes (one class statement in a loop, say) share their run; a
class made by a cell run again has another. The mark also tells the order of
the classes a run made (the first, the second...), the order in which all
marked classes were made, and whether the statement ran in the namespace of
the class's own module (a notebook cell or a module's code, not code run
into a namespace of its own).

This module imports nothing of the package: the compiled bases load it.
"""

import collections
import itertools
import sys
import threading
import weakref

# run: (token, place) or None for a class made by no module-level code (a
# thread's function); index: its place among the classes its run made;
# order: the order in which marked classes were made; at_home: whether the
# statement ran in the namespace of the class's module.
Mark = collections.namedtuple("Mark", "run index order at_home")

_runs_of_code = {}  # id(code) -> (weak reference to the code, _CodeRuns)
_marks = {}  # id(class) -> (weak reference to the class, its Mark)
_lock = threading.Lock()
_order = itertools.count()


class _CodeRuns:
    """The token of one code object, the places of its instructions and how
    many classes each of its places made."""

    __slots__ = ("token", "places", "made")

    def __init__(self, code):
        self.token = object()
        self.places = list(code.co_positions())  # one for each two bytes of the code
        self.made = {}


def mark(cls):
    """Mark ``cls``, which is being made, with the run of the statement that
    makes it (read from the frames of its caller)."""
    order = next(_order)
    frame = sys._getframe(1)
    while frame is not None and frame.f_code.co_name != "<module>":
        frame = frame.f_back
    if frame is None:  # made outside any module-level code (by a thread's function)
        _kept_while_alive(_marks, cls, Mark(None, None, order, False))
        return
    code, at = frame.f_code, frame.f_lasti
    with _lock:
        runs = _value_for(_runs_of_code, code)
        if runs is None:
            runs = _CodeRuns(code)
            _kept_while_alive(_runs_of_code, code, runs)
        place = runs.places[at // 2] if 0 <= at // 2 < len(runs.places) else frame.f_lineno
        index = runs.made.get(place, 0)
        runs.made[place] = index + 1
    module = sys.modules.get(cls.__module__)
    at_home = getattr(module, "__dict__", None) is frame.f_globals
    _kept_while_alive(_marks, cls, Mark((runs.token, place), index, order, at_home))


def mark_of(cls):
    """The ``Mark`` of ``cls``, or None for a class made unmarked (by
    compiled code)."""
    return _value_for(_marks, cls)


def run_of(cls):
    """The run of ``cls`` (two classes made by one run of one statement have
    equal runs), or None."""
    found = _value_for(_marks, cls)
    return found.run if found is not None else None


def _kept_while_alive(table, obj, value):
    """Keep ``value`` in ``table`` under ``id(obj)`` while ``obj`` lives."""
    key = id(obj)

    def forget(reference):
        # Runs as ``obj`` goes, before another object can take its address.
        if table.get(key, (None,))[0] is reference:
            del table[key]

    table[key] = (weakref.ref(obj, forget), value)


def _value_for(table, obj):
    entry = table.get(id(obj))
    return entry[1] if entry is not None and entry[0]() is obj else None
