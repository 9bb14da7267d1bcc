"""Which run of which statement made a plug-in class.

A notebook cell run again runs code compiled anew, another code object; a
loop runs one code object several times. The plug-in bases call ``mark``
for each subclass as it is made (their ``__init_subclass__``): the class is
marked with the module-level code that runs then (by a token that stands for
that code object while it lives) and the instruction that code is at. The
classes that one run of one statement makes (one class statement in a
loop, say) share their mark; a class made by a cell run again has another.

This module imports nothing of the package: the compiled bases load it.
"""

import sys
import threading
import weakref

_run_tokens = {}  # id(code) -> (weak reference to the code, its token)
_marks = {}  # id(class) -> (weak reference to the class, its mark)
_tokens_lock = threading.Lock()


def mark(cls):
    """Mark ``cls``, which is being made, with the run of the statement that
    makes it (read from the frames of its caller)."""
    frame = sys._getframe(1)
    while frame is not None and frame.f_code.co_name != "<module>":
        frame = frame.f_back
    if frame is None:
        return  # made outside any module-level code (by a thread's function): unmarked
    code = frame.f_code
    with _tokens_lock:
        token = _value_for(_run_tokens, code)
        if token is None:
            token = object()
            _kept_while_alive(_run_tokens, code, token)
    _kept_while_alive(_marks, cls, (token, frame.f_lasti))


def run_of(cls):
    """The mark of ``cls`` (two classes made by one run of one statement have
    equal marks), or None for a class made unmarked."""
    return _value_for(_marks, cls)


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
