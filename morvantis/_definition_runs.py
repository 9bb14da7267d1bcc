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
marked classes were made, whether the statement ran in the namespace of
the class's own module (a notebook cell or a module's code, not code run
into a namespace of its own), and, where that statement is a ``class``
statement, the name it binds and whether the class came from its
decorators' calls (a statement of another kind: ``type(...)`` called
directly, in a comprehension or in a function that the statement calls).

This module imports nothing of the package but ``_after_fork`` (which
imports nothing): the compiled bases load it.
"""

import collections
import itertools
import opcode
import sys
import threading
import weakref

from morvantis._after_fork import renewed_in_a_child

# run: (token, place) or None for a class made by no module-level code (a
# thread's function); index: its place among the classes its run made;
# order: the order in which marked classes were made; at_home: whether the
# statement ran in the namespace of the class's module; class_statement:
# None, or a ClassStatement where that statement is a class statement.
Mark = collections.namedtuple("Mark", "run index order at_home class_statement")
# name: the module-level name the statement binds (None where it binds none);
# by_decorator: whether a decorator's call made the class, not the statement's
# own call that builds its class (whose class body runs then).
ClassStatement = collections.namedtuple("ClassStatement", "name by_decorator")

_runs_of_code = {}  # id(code) -> (weak reference to the code, _CodeRuns)
_marks = {}  # id(class) -> (weak reference to the class, its Mark)
_lock = renewed_in_a_child(threading.Lock())
_order = itertools.count()
_LOAD_BUILD_CLASS, _CALL, _PRECALL, _CACHE, _EXTENDED_ARG = (
    opcode.opmap[name] for name in ("LOAD_BUILD_CLASS", "CALL", "PRECALL", "CACHE", "EXTENDED_ARG"))
_STORES_OF_A_NAME = (opcode.opmap["STORE_NAME"], opcode.opmap["STORE_GLOBAL"])
# The calls that build a class statement's class: its bases listed, or unpacked (*bases).
_BUILDING_CALLS = (_CALL, opcode.opmap["CALL_FUNCTION_EX"])


class _CodeRuns:
    """The token of one code object, the places of its instructions, which
    of its two-byte units run class statements and how many classes each of
    its places made."""

    __slots__ = ("token", "places", "class_statements", "made")

    def __init__(self, code):
        self.token = object()
        self.places = list(code.co_positions())  # one for each two bytes of the code
        self.class_statements = _class_statements(code, self.places)
        self.made = {}


def _class_statements(code, places):
    """The two-byte units of ``code`` (instructions with their inline
    caches) that call what makes the class of a ``class`` statement (the
    call that builds it and the calls of its decorators), each with its
    ``ClassStatement`` (``places``: the place of each unit).

    A class statement compiles to LOAD_BUILD_CLASS, its bases, the call
    that builds the class (at the statement's place: no call among its
    bases spans the statement), a call with no argument for each decorator,
    then the store of its name. While a Python function that such a call
    runs makes a class, the frame stands at the call's last cache unit,
    hence whole units. Read from the code's bytes, which hold no
    specialised instruction."""
    raw = code.co_code
    ops, args = raw[0::2], raw[1::2]
    statements = {}
    statement = ops.find(_LOAD_BUILD_CLASS)
    while statement != -1:
        build = next((at for at in range(statement + 1, len(ops))
                      if ops[at] in _BUILDING_CALLS and places[at] == places[statement]), None)
        units, at = [], build
        while at is not None:
            end = at + 1
            while end < len(ops) and ops[end] == _CACHE:
                end += 1
            if ops[at] != _PRECALL:
                units.append(range(at, end))
            # Next: a decorator's call (its argument, the class, is on the stack).
            at = end if end < len(ops) and ops[end] in (_PRECALL, _CALL) and args[end] == 0 else None
        if units:
            name = _name_stored_at(code, ops, args, units[-1][-1] + 1)
            for number, calls in enumerate(units):
                statements.update(dict.fromkeys(calls, ClassStatement(name, number > 0)))
        statement = ops.find(_LOAD_BUILD_CLASS, statement + 1)
    return statements


def _name_stored_at(code, ops, args, at):
    """The name that the instruction at unit ``at`` of ``code`` stores to
    (a name of the module's), or None for an instruction of another kind."""
    argument = 0
    while at < len(ops) and ops[at] == _EXTENDED_ARG:
        argument = (argument | args[at]) << 8
        at += 1
    if at < len(ops) and ops[at] in _STORES_OF_A_NAME:
        return code.co_names[argument | args[at]]
    return None


def mark(cls):
    """Mark ``cls``, which is being made, with the run of the statement that
    makes it (read from the frames of its caller)."""
    order = next(_order)
    frame = sys._getframe(1)
    while frame is not None and frame.f_code.co_name != "<module>":
        frame = frame.f_back
    if frame is None:  # made outside any module-level code (by a thread's function)
        _kept_while_alive(_marks, cls, Mark(None, None, order, False, None))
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
        class_statement = runs.class_statements.get(at // 2)
    module = sys.modules.get(cls.__module__)
    at_home = getattr(module, "__dict__", None) is frame.f_globals
    _kept_while_alive(_marks, cls, Mark((runs.token, place), index, order, at_home, class_statement))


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
