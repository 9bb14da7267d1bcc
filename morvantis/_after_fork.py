"""The package in a child process that a fork made.

A fork copies the whole process but only the thread that forks: a lock that
another thread held at that moment stays held in the child, and nothing
there can release it. The package's locks and conditions are therefore
renewed in the child (unlocked, with no waiter), except those that the
forking thread holds itself, which it goes on to release as usual; and its
modules forget there what belonged to the threads of the parent (see
``on_fork_in_child``).

This module imports nothing of the package: every module can use it.
"""

import _thread
import os
import sys
import weakref

_primitives = weakref.WeakSet()  # the locks and conditions renewed in a child
_held = set()  # ids of those the forking thread holds, while it forks
_resets = []  # what the modules do in a child
package_threads = set()  # idents of the package's own threads that run now


def renewed_in_a_child(primitive):
    """Register a ``threading`` lock, re-entrant lock or condition: in a
    child that a fork makes it is unlocked, with no waiter, unless the
    forking thread holds it. Returns ``primitive``."""
    _primitives.add(primitive)
    return primitive


def on_fork_in_child(function):
    """Call ``function()`` in every child that a fork makes, once the
    package's locks are renewed (in the order of registration). Returns
    ``function``, so that it can decorate."""
    _resets.append(function)
    return function


def _forget_unfinished_imports():
    """In a child: forget the imports that the parent's package threads had
    begun and not finished (a view's first build imports its libraries on a
    thread of the package). The imports of other threads (the user's) stay as
    Python leaves them.

    Those threads do not exist in the child, so the lock of each module they
    were importing stays held there for good, and an import of that module
    in the child would wait for it forever. The lock is dropped (a new one is
    made at the next import), and a module left half run is taken out of
    ``sys.modules`` with its submodules written in Python (which may hold on
    to the half-run package), so that the child's import runs them afresh.
    Compiled submodules stay: such a module cannot be loaded twice in one
    process."""
    try:
        from importlib import _bootstrap, machinery
        locks = _bootstrap._module_locks
    except (ImportError, AttributeError):
        return
    me = _thread.get_ident()
    half_run = []
    for name, reference in list(locks.items()):
        owner = getattr(reference(), "owner", None)
        if owner == me or owner not in package_threads:
            continue
        del locks[name]
        module = sys.modules.get(name)
        if getattr(getattr(module, "__spec__", None), "_initializing", False):
            half_run.append(name)
    for name in half_run:
        prefix = name + "."
        for loaded, module in list(sys.modules.items()):
            compiled = isinstance(getattr(getattr(module, "__spec__", None), "loader", None), machinery.ExtensionFileLoader)
            if loaded == name or (loaded.startswith(prefix) and not compiled):
                sys.modules.pop(loaded, None)


def _before_fork():
    # In the forking thread, just before the fork: which primitives it
    # holds itself (a plain lock cannot tell its holder: it is renewed).
    _held.clear()
    for primitive in list(_primitives):
        is_owned = getattr(primitive, "_is_owned", None)
        if is_owned is not None and is_owned():
            _held.add(id(primitive))


def _after_fork_in_parent():
    _held.clear()


def _after_fork_in_child():
    _forget_unfinished_imports()
    package_threads.clear()  # none runs in the child
    for primitive in list(_primitives):
        if id(primitive) not in _held:
            primitive._at_fork_reinit()
    _held.clear()
    for function in _resets:
        function()


os.register_at_fork(before=_before_fork, after_in_parent=_after_fork_in_parent, after_in_child=_after_fork_in_child)
