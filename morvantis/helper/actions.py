"""Actions on one DataFrame's manager run one at a time, in click order.

A step's execute, undo, redo, "Edit last step" and a loader's execute all
change the manager's history. Each runs on the result of the one before: a
click while an action runs waits its turn, so the frame, the user's variable,
the cell's code and the history always agree.

Actions run on one worker thread per manager, started when work arrives and
gone when the queue is empty. With ``DEACTIVATE_ASYNC_CALLS`` an action runs
on the caller's thread before the call returns, and its exception reaches the
caller. An action that another action starts (on the worker) runs at once.

An action runs the user's code: once the interpreter ends, the action that
runs is waited for to its end, untouched, and the actions that wait their
turn do not start. An action handed over once the end has begun runs on the
caller's thread (see ``morvantis.helper.background``).
"""

import collections
import itertools
import threading
import weakref

from morvantis import _environment
from morvantis._after_fork import on_fork_in_child, renewed_in_a_child
from morvantis.helper.background import (
    between_messages,
    on_a_package_thread,
    report_background_exception,
    start_background_thread,
    the_end_has_begun,
)

_QUEUE_ATTRIBUTE = "_mvx_action_queue"
_queues_lock = renewed_in_a_child(threading.Lock())
_all_queues = weakref.WeakSet()

# Marks in time, one increasing count for every queue: an action gets one
# when it is submitted (clicked), a window's view when it is shown, so that
# what the user opened after an action was clicked can be told from what was
# there before.
_marks = itertools.count(1)


def next_mark():
    """A mark later than every mark given before."""
    return next(_marks)


class Ticket:
    """An action's place in the queue; ``join`` waits until it has run."""

    def __init__(self):
        self._done = threading.Event()

    def join(self, timeout=None):
        self._done.wait(timeout)

    def is_alive(self):
        return not self._done.is_set()


class ActionQueue:
    """The actions of one manager, run one after another."""

    def __init__(self):
        self._lock = renewed_in_a_child(threading.Lock())
        self._pending = collections.deque()
        self._worker = None
        self._closed = False
        self._running_mark = None
        self._after_close = []  # run once the action running at the close has ended
        self._at_the_end = renewed_in_a_child(threading.Lock())  # the actions handed over once the interpreter's end has begun
        _all_queues.add(self)

    def submit(self, action, *args, **kwargs):
        """Run ``action(*args, **kwargs)`` after every action submitted before
        it; return its ``Ticket``. An exception of the action is reported
        (usage log and the cell's error output), never lost."""
        ticket = Ticket()
        mark = next_mark()  # at the click, before any wait
        if self._closed:
            ticket._done.set()  # the interface is gone: nothing more runs
            return ticket
        if _environment.DEACTIVATE_ASYNC_CALLS or threading.current_thread() is self._worker:
            return self._run_here(action, args, kwargs, ticket)
        with self._lock:
            if self._closed:
                ticket._done.set()
                return ticket
            if not the_end_has_begun():
                self._pending.append((action, args, kwargs, ticket, mark))
                if self._worker is None:
                    self._worker = start_background_thread(self._run, "morvantis-execute")
                    if self._worker is not None:
                        return ticket
                    self._pending.pop()  # the end began meanwhile
                else:
                    return ticket
            worker = self._worker
        # The interpreter ends: no thread starts any more. The caller's work
        # runs on its thread; a thread of the package's starts none.
        if on_a_package_thread():
            _drop(action, args, kwargs, ticket)
            return ticket
        try:
            # Still one at a time, in order: after the action that runs now.
            if worker is not None:
                worker.join()
            with self._at_the_end, between_messages():
                action(*args, **kwargs)
        except Exception as exception:  # reported as in the background, not lost
            report_background_exception(action, exception)
        finally:
            ticket._done.set()
        return ticket

    def _run_here(self, action, args, kwargs, ticket):
        try:
            action(*args, **kwargs)
        finally:
            ticket._done.set()
        return ticket

    def close(self, then=None):
        """Drop the actions that have not started; none submitted later
        runs. ``then()`` runs once the action that runs now has ended (so
        that what it made meanwhile can be closed too); not at all when none runs."""
        with self._lock:
            self._closed = True
            dropped = list(self._pending)
            self._pending.clear()
            running = self._worker is not None
            if running and then is not None:
                self._after_close.append(then)
        for action, args, kwargs, ticket, _mark in dropped:
            _drop(action, args, kwargs, ticket)

    def running_mark(self):
        """On the queue's worker: the mark (``next_mark``) taken when the
        action that runs now was submitted; None on any other thread."""
        return self._running_mark if threading.current_thread() is self._worker else None

    def is_closed(self):
        """Whether the queue was closed (its interface closed): nothing runs in it any more."""
        return self._closed

    def is_busy(self):
        with self._lock:
            return self._worker is not None

    def _run(self):
        while True:
            with self._lock:
                if the_end_has_begun():
                    # The interpreter ends: the actions that wait do not start.
                    dropped = list(self._pending)
                    self._pending.clear()
                    self._after_close.clear()
                    self._worker = None
                    break
                if not self._pending and not self._after_close:
                    self._worker = None
                    return
                if self._pending:
                    action, args, kwargs, ticket, mark = self._pending.popleft()
                else:  # closed meanwhile: the queue stays busy until this has run
                    action, args, kwargs, ticket, mark = self._after_close.pop(0), (), {}, Ticket(), next_mark()
            self._running_mark = mark
            try:
                with between_messages():
                    action(*args, **kwargs)
            except BaseException as exception:  # noqa: B036 - reported, not swallowed
                report_background_exception(action, exception)
            finally:
                self._running_mark = None
                ticket._done.set()
        for action, args, kwargs, ticket, _mark in dropped:
            _drop(action, args, kwargs, ticket)


@on_fork_in_child
def _forget_the_parents_workers():
    # A forked child has none of its parent's threads: the actions that
    # they were to run are the parent's, and the next action starts a worker.
    for queue in list(_all_queues):
        if queue._worker is threading.current_thread():
            continue  # the worker forked: it goes on in the child
        queue._worker, queue._running_mark = None, None
        queue._pending.clear()
        queue._after_close.clear()


def _drop(action, args, kwargs, ticket):
    """An action dropped unrun lets go of what it holds: its
    ``when_dropped``, if it has one, gets the action's arguments. Its ticket
    counts as done."""
    try:
        when_dropped = getattr(action, "when_dropped", None)
        if when_dropped is not None:
            when_dropped(*args, **kwargs)
    except BaseException as exception:  # noqa: B036 - reported, not swallowed
        report_background_exception(action, exception)
    finally:
        ticket._done.set()


def queue_of(frame_keeper):
    """The action queue of ``frame_keeper`` (made at the first action)."""
    queue = frame_keeper.__dict__.get(_QUEUE_ATTRIBUTE)
    if queue is None:
        with _queues_lock:
            queue = frame_keeper.__dict__.setdefault(_QUEUE_ATTRIBUTE, ActionQueue())
    return queue


def run_in_order(frame_keeper, action, *args, **kwargs):
    """Run ``action`` in ``frame_keeper``'s queue (see ``ActionQueue.submit``);
    without a manager, in a queue of its own."""
    queue = ActionQueue() if frame_keeper is None else queue_of(frame_keeper)
    return queue.submit(action, *args, **kwargs)


def in_order(frame_keeper, action):
    """A callback that runs ``action`` with its arguments in ``frame_keeper``'s queue."""

    def queued(*args, **kwargs):
        return run_in_order(frame_keeper, action, *args, **kwargs)

    queued.__name__ = getattr(action, "__name__", "queued")
    queued.__doc__ = getattr(action, "__doc__", None)
    return queued
