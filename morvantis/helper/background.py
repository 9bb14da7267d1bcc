"""The package's background threads: how they start, how their work gives
way to the main thread and to the kernel's messages, and how they end with
the interpreter.

At the interpreter's end the package's work behaves as the work of Python's
own executors (``concurrent.futures``) does:

- work that has not started does not start;
- work that runs is waited for before the interpreter finalizes. The
  package's own builds (views, the pivot table's evaluation, figures) stop at
  their next stopping point (``stopping_point``, which their loops and the
  compiled core call between steps): the stop is an exception of their own
  thread, so they unwind normally with the interpreter lock held, and the
  wait is short. The user's code (a step, a plug-in's methods) is never
  stopped: it runs to its end, and a step that never ends keeps the script
  from ending, as an executor's work does;
- work handed to the package once the end has begun runs on the caller's
  thread (no thread of the package starts any more), or, when one of the
  package's own threads hands it over, does not start.

Nothing here changes the interpreter for other code: no tracer, no exception
raised into another thread.
"""

import _thread
import atexit
import contextlib
import contextvars
import functools
import os
import signal
import sys
import threading
import time

from morvantis import _environment
from morvantis._after_fork import on_fork_in_child, package_threads, renewed_in_a_child
from morvantis.helper.utils import describe_exception, log_error

# --- Giving way to the main thread -------------------------------------------------


# How background work gives way to the main thread (see yield_to_main_thread).
YIELD_WINDOW = 0.001
YIELD_BUSY_SHARE = 0.25
YIELD_MAX_WAIT = 0.1


def _main_thread_cpu_clock():
    main = threading.main_thread()
    if main is threading.current_thread() or not main.is_alive():
        return None
    try:
        return time.pthread_getcpuclockid(main.ident)
    except (AttributeError, OSError, OverflowError):
        return None  # no per-thread CPU clock here


_yield_state = threading.local()

# Work on the main thread that the user waits for (a DataFrame's display)
# says so: background work then pauses at its next give-way point until that
# work is done. A background thread that holds the interpreter lock keeps the
# main thread from using the CPU, so the main thread's CPU share alone cannot
# tell that it is waiting.
_priority_changed = renewed_in_a_child(threading.Condition())
_priority_holders = 0
_priority_held_here = threading.local()  # how many blocks this thread holds (a forked child keeps its own)


def main_thread_has_priority():
    """Whether the main thread does work now that background work waits for."""
    return _priority_holders > 0


class main_thread_priority:
    """While the block runs on the main thread, background work pauses at
    its next give-way point (see ``yield_to_main_thread``). On any other
    thread the block changes nothing."""

    def __enter__(self):
        global _priority_holders
        self._held = threading.current_thread() is threading.main_thread()
        if self._held:
            with _priority_changed:
                _priority_holders += 1
                _priority_held_here.count = getattr(_priority_held_here, "count", 0) + 1
        return self

    def __exit__(self, *exc_info):
        global _priority_holders
        if self._held:
            with _priority_changed:
                _priority_holders -= 1
                _priority_held_here.count -= 1
                if _priority_holders == 0:
                    _priority_changed.notify_all()
        return False


def _wait_for_main_thread_priority(max_wait):
    """Wait until the main thread's priority work is done, ``max_wait``
    seconds at most; whether there was such work."""
    if not _priority_holders:
        return False
    with _priority_changed:
        _priority_changed.wait_for(lambda: _priority_holders == 0 or _ending, timeout=max_wait)
    return True


def yield_to_main_thread(max_wait=YIELD_MAX_WAIT):
    """From background work: pause while the main thread is working. It is
    a stopping point too (see ``stopping_point``).

    While the main thread does priority work (``main_thread_priority``), the
    pause lasts until that work is done. Otherwise the main thread counts as
    working while it uses more than
    ``YIELD_BUSY_SHARE`` of the CPU time (measured since this thread looked
    last, or over a ``YIELD_WINDOW``); the pause ends when it is idle or waits
    (for input, a lock, another thread), or after ``max_wait`` seconds, so the
    background work always goes on. Where a thread's CPU time cannot be read,
    it only lets other threads run once.
    """
    stopping_point()
    if threading.current_thread() is not threading.main_thread() and _wait_for_main_thread_priority(max_wait):
        return
    clock = _main_thread_cpu_clock()
    if clock is None:
        time.sleep(0)
        return
    now, used = time.perf_counter(), time.clock_gettime(clock)
    last = getattr(_yield_state, "last", None)
    _yield_state.last = (now, used)
    if last is not None and now - last[0] >= YIELD_WINDOW:
        if used - last[1] < (now - last[0]) * YIELD_BUSY_SHARE:
            return  # the main thread was mostly idle: no pause
    deadline = now + max_wait
    while not _ending:
        before = time.clock_gettime(clock)
        time.sleep(YIELD_WINDOW)
        after = time.clock_gettime(clock)
        _yield_state.last = (time.perf_counter(), after)
        if after - before < YIELD_WINDOW * YIELD_BUSY_SHARE or _yield_state.last[0] >= deadline:
            return


# --- Background calls ---------------------------------------------------------------


def execute_asynchronously(function, *args, **kwargs):
    """Call ``function(*args, **kwargs)``, a build of the package's own, on a
    background thread. Returns at once. Once the interpreter ends, the build
    stops at its next stopping point (see ``stopping_point``).

    When ``DEACTIVATE_ASYNC_CALLS`` is set the call runs right away on the
    caller's thread and its exceptions reach the caller. In the background an
    exception is not lost: it is written to the usage log and its traceback
    to stderr, which the notebook shows. Once the interpreter's end has begun
    the call runs on the caller's thread too (its errors are reported as in
    the background; an interrupt reaches the caller), or not at all where
    the caller is a thread of the package.
    """
    if _environment.DEACTIVATE_ASYNC_CALLS:
        function(*args, **kwargs)
        return None
    from morvantis.widgets._ownership import maker_here, making_as

    maker = maker_here()  # what the call makes is for whom the caller makes widgets

    def run():
        try:
            with between_messages(), making_as(maker):
                function(*args, **kwargs)
        except BackgroundThreadStopped:
            raise
        except BaseException as exception:  # noqa: B036 - reported, not swallowed
            if not on_a_package_thread() and not isinstance(exception, Exception):
                raise  # Ctrl-C on the caller's thread is the caller's
            report_background_exception(function, exception)

    thread = start_background_thread(run, "morvantis-background", stoppable=True)
    if thread is None and not on_a_package_thread():
        run()
    return thread


# --- Background work between the kernel's messages ---------------------------------
#
# A page that (re)connects to a kernel asks for the state of every widget at
# once; the kernel's main thread answers with one pass over all widgets. Widgets
# made or closed by another thread during that pass break the answer (the page
# then falls back to asking widget by widget and loses the models closed
# meanwhile). So background work that makes or closes widgets takes its turn
# between the kernel's messages: the main thread waits in a callback of the
# kernel's loop while the work runs.

# Seconds background work waits for the kernel to finish the message it
# handles (a long cell); after that it runs beside it, as no other message is
# handled meanwhile.
TURN_WAIT = 0.5
# Seconds the kernel's next message waits for background work at most: longer
# work (a predictive power score, say) runs on beside the kernel.
TURN_HOLD = 2.0
# How often a held kernel looks whether it has been asked to end.
TURN_SLICE = 0.05

_turn = threading.local()
# Works that run at once share one turn: the main thread waits until the last
# of them has ended (or TURN_HOLD has passed).
_turn_changed = renewed_in_a_child(threading.Condition())
_turn_works = 0
_turn_state = {"asked": False, "holding": False}


def running_kernel():
    """The ipykernel kernel that this process runs, or None outside a kernel
    (ipykernel is never imported for this)."""
    kernelbase = sys.modules.get("ipykernel.kernelbase")
    if kernelbase is None or not kernelbase.Kernel.initialized():
        return None
    return kernelbase.Kernel.instance()


def _kernel_loop():
    """The event loop of the running kernel's main thread, or None outside a kernel."""
    return getattr(running_kernel(), "io_loop", None)


@contextlib.contextmanager
def between_messages():
    """Run the block while the kernel's main thread handles no message (see
    above). On the main thread, outside a kernel and inside another such block
    the block just runs."""
    global _turn_works
    loop = None
    if threading.current_thread() is not threading.main_thread() and not getattr(_turn, "held", False):
        loop = _kernel_loop()
    if loop is None:
        yield
        return
    with _turn_changed:
        _turn_works += 1
        if not _turn_state["asked"] and not _turn_state["holding"]:
            _turn_state["asked"] = True
            loop.add_callback(_hold_the_kernel)
        granted = _turn_changed.wait_for(lambda: _turn_state["holding"] or _ending, timeout=TURN_WAIT)
    if not granted:
        yield_to_main_thread()
    _turn.held = True
    try:
        yield
    finally:
        _turn.held = False
        with _turn_changed:
            _turn_works -= 1
            _turn_changed.notify_all()


def _hold_the_kernel():
    # A callback of the kernel's loop: no message is handled while it waits.
    with _turn_changed:
        _turn_state["asked"], _turn_state["holding"] = False, True
        _turn_changed.notify_all()
        # Ended early once the kernel is asked to end: its main thread must
        # stop its loop then (a restart's wait is short), and nothing wakes
        # this wait at that moment, hence the slices.
        deadline = time.monotonic() + TURN_HOLD
        while _turn_works and not kernel_is_ending():
            left = deadline - time.monotonic()
            if left <= 0:
                break
            _turn_changed.wait(min(left, TURN_SLICE))
        _turn_state["holding"] = False


# --- The package's threads -------------------------------------------------------

_threads_lock = renewed_in_a_child(threading.Lock())
_threads = {}  # the package's threads that have not ended yet: thread -> its _Ending
_own = threading.local()  # on a thread of the package: whether its work is a build that stops
_ending = False


class BackgroundThreadStopped(SystemExit):
    """Raised at a stopping point of a build of the package once the
    interpreter ends (see ``stopping_point``). Its thread ends quietly, as on
    ``sys.exit()`` inside it; the stop is no error to report."""


class _Ending:
    """Tells when a thread of the package has ended its work: its lock is
    held until then. The interpreter's end waits on it, not on
    ``Thread.join``: a join that Ctrl-C interrupts counts the thread as
    ended while it still runs."""

    __slots__ = ("name", "stoppable", "ended", "_lock")

    def __init__(self, name, stoppable):
        self.name, self.stoppable, self.ended = name, stoppable, False
        self._lock = _thread.allocate_lock()
        self._lock.acquire()

    def done(self):
        if not self.ended:
            self.ended = True
            self._lock.release()

    def wait(self):
        """Wait until the work has ended. An interrupt (whatever its handler
        raises: KeyboardInterrupt, SystemExit, ...) ends the wait only once
        the work has ended too."""
        while not self.ended:
            try:
                if self._lock.acquire():
                    self._lock.release()
            except BaseException:  # noqa: B036 - counted as an interrupt: the end must not finalize under the work
                _interrupted_at_the_end()


def on_a_package_thread():
    """Whether the calling thread is one that the package started."""
    return getattr(_own, "package", False)


def the_end_has_begun():
    """Whether the interpreter's end has begun: the package starts no
    thread any more."""
    return _ending


def stopping_point():
    """A place between two steps of a build where it may stop: once the
    interpreter ends, on a thread that runs a build of the package, raise
    ``BackgroundThreadStopped``. Anywhere else (the main thread, a thread of
    the user's, a thread that runs the user's steps) do nothing."""
    if _ending and getattr(_own, "stoppable", False):
        raise BackgroundThreadStopped()


def start_background_thread(target, name, args=(), stoppable=False):
    """Start ``target(*args)`` on a new daemon thread of the package called
    ``name`` and return the thread; with ``stoppable`` the work is a build of
    the package's own, which stops at its next stopping point once the
    interpreter ends. In a kernel, the thread sends no widget message once
    the kernel has been asked to end (see ``kernel_is_ending``).

    Once the interpreter's end has begun no thread starts: the call returns
    None and the caller decides whether the work runs on its own thread."""
    if _kernel_loop() is not None:
        _quiet_background_threads_once_the_kernel_ends()
    ending = _Ending(name, stoppable)
    headers = _output_headers()
    thread = threading.Thread(target=_run, args=(target, args, ending, headers), name=name, daemon=True)
    with _threads_lock:
        if _ending:
            return None
        # Known before it starts, so that the end never misses it; no lock is
        # held while it starts (a child forked meanwhile would keep it held).
        _threads[thread] = ending
    try:
        thread.start()
    except BaseException:
        if thread not in threading._limbo and not thread._started.is_set():
            _ended(thread, ending)  # no thread was started: nothing to wait for
        raise
    return thread


def _run(target, args, ending, headers):
    package_threads.add(threading.get_ident())  # a child forked meanwhile redoes the imports it began
    _own.package, _own.stoppable = True, ending.stoppable
    try:
        for variable, header in headers:
            variable.set(header)
        if not _ending:  # work that has not started when the end begins does not start
            target(*args)
    except BackgroundThreadStopped:
        pass  # the interpreter ends: no error
    finally:
        _forget_in_the_output_streams(threading.get_ident())
        _ended(threading.current_thread(), ending)
        package_threads.discard(threading.get_ident())


# In a kernel, sys.stdout and sys.stderr send what a thread writes to the cell
# of the thread that started it, or of that thread's starter, and so on: each
# new thread is noted under its id, with its starter's id, and a thread looks
# its cell up along that chain. Notes of ended threads stay until the next
# garbage collection, and ids are reused: a thread that starts another under
# the id of an earlier thread's starter closes the chain into a loop, and a
# thread that writes then spins for ever (at the interpreter's end too, which
# waits for the package's threads). So a thread of the package is given its
# cell once, as it starts, and its notes go as it ends.

def _output_headers():
    """The cell that output of a thread started now belongs to, for each
    kernel stream: pairs of the stream's context variable and the cell's
    header (none outside a kernel). As the kernel decides: a thread started
    on the kernel's own thread belongs to the cell run last (also when a
    widget's message, a click, starts it), one started on another thread to
    the cell of that thread."""
    headers = []
    top_level = _header_of_new_top_level_threads()
    for stream in (sys.stdout, sys.stderr):
        variable = getattr(stream, "_parent_header", None)
        if isinstance(variable, contextvars.ContextVar):
            try:
                headers.append((variable, stream.parent_header if top_level is None else top_level))
            except Exception:  # noqa: BLE001, S112 - a stream of another make: its own lookup stays
                continue
    return headers


def _header_of_new_top_level_threads():
    if threading.current_thread() is not threading.main_thread():
        return None
    return getattr(running_kernel(), "_new_threads_parent_header", None)


def _forget_in_the_output_streams(ident):
    for stream in (sys.stdout, sys.stderr):
        for name in ("_thread_to_parent", "_thread_to_parent_header"):
            notes = getattr(stream, name, None)
            if type(notes) is dict:
                notes.pop(ident, None)


def _ended(thread, ending):
    with _threads_lock:
        if _threads.get(thread) is ending:
            del _threads[thread]
    ending.done()


@on_fork_in_child
def _forget_the_parents_threads():
    # In a child that a fork made only the forking thread runs: nothing of
    # the parent's threads is waited for, and the forking thread holds what
    # it held (its priority blocks, its turn).
    global _priority_holders, _turn_works
    _threads.clear()
    _priority_holders = getattr(_priority_held_here, "count", 0)
    _turn_works = 1 if getattr(_turn, "held", False) else 0
    _turn_state["asked"] = _turn_state["holding"] = False
    _own.package = _own.stoppable = False  # the forking thread is the child's main thread


# --- The interpreter's end --------------------------------------------------------

_once_the_threads_end = []  # what the modules end once the package's threads have ended
_interrupts_at_the_end = 0
_waited_for = ""
_the_end_is_done = False


def run_once_the_threads_end(function):
    """Call ``function()`` at the interpreter's end once every thread of the
    package has ended (the builds have stopped, the user's steps have run to
    their end), before the interpreter finalizes; in the order of
    registration. An exception of it is reported, not raised. Returns
    ``function``, so that it can decorate."""
    _once_the_threads_end.append(function)
    return function


def _at_the_end(interrupts_before=0):
    """The threading module's exit hook: it runs before the interpreter
    finalizes. Once it returns, no thread of the package runs.

    A thread of the package may run C++ code of the core: left running when
    the interpreter finalizes, it would crash the process. So Ctrl-C does not
    cut the wait short: the first says on stderr what the end waits for, the
    second ends the process at once (status 130), as an interrupted program.

    ``interrupts_before``: the Ctrl-C that came before the hook could take
    SIGINT over, as they count (see ``_after_the_exit_hooks``)."""
    global _the_end_is_done
    previous = _count_interrupts_at_the_end()
    try:
        _end_the_threads(interrupts_before)
        for function in _once_the_threads_end:
            _call_at_the_end(function)
        _the_end_is_done = True
    finally:
        if previous is not None:
            with contextlib.suppress(ValueError, TypeError):
                signal.signal(signal.SIGINT, previous)


def _after_the_exit_hooks(interrupts_before):
    """Registered twice with ``atexit``, whose handlers run after the
    threading module's exit hooks and before the interpreter finalizes: a
    Ctrl-C that comes as the end begins, before the package's hook has taken
    over SIGINT, is raised in the threading module's shutdown, which then
    runs no further exit hook; the package's end is then done here, and that
    Ctrl-C counts as the first. One more that comes as the first of these
    two calls begins is raised there (atexit reports it and goes on): the
    second call counts it as the second."""
    if not _the_end_is_done:
        _at_the_end(interrupts_before)


def _end_the_threads(interrupts_before=0):
    global _ending, _waited_for
    while True:
        try:
            with _threads_lock:
                _ending = True
                waits = [ending for thread, ending in _threads.items() if thread is not threading.current_thread()]
            for condition in (_turn_changed, _priority_changed):
                with condition:
                    condition.notify_all()
            _waited_for = _what_the_end_waits_for(waits)
            while waits and _interrupts_at_the_end < interrupts_before:
                _interrupted_at_the_end()
            for ending in waits:
                ending.wait()
            return
        except BaseException:  # noqa: B036 - an interrupt's handler may raise anything
            _interrupted_at_the_end()


def _call_at_the_end(function):
    while True:
        try:
            function()
            return
        except Exception as exception:  # noqa: BLE001 - reported, the end goes on
            report_background_exception(function, exception)
            return
        except BaseException:  # noqa: B036 - an interrupt (its handler may raise SystemExit too)
            _interrupted_at_the_end()


def _what_the_end_waits_for(waits):
    names = sorted({ending.name for ending in waits if not ending.stoppable})
    builds = any(ending.stoppable for ending in waits)
    parts = ([f"your code on {', '.join(names)} (it runs to its end)"] if names else []) + (
        ["the package's builds (they stop at their next stopping point)"] if builds else [])
    return " and ".join(parts) or "the package's work"


def _count_interrupts_at_the_end():
    """Where Python's own handler would raise KeyboardInterrupt, count the
    interrupts during the end instead (see ``_interrupted_at_the_end``), so
    that no wait of the end is cut short. Returns the handler it replaced,
    or None."""
    try:
        if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
            return signal.signal(signal.SIGINT, _on_interrupt_at_the_end)
    except (ValueError, TypeError, AttributeError):  # not the main thread of the main interpreter
        pass
    return None


def _on_interrupt_at_the_end(_signum, _frame):
    _interrupted_at_the_end()


def _interrupted_at_the_end():
    """Ctrl-C during the end: the first says what the end waits for; the
    second ends the process at once, the standard streams flushed, with the
    status of an interrupted program. That skips the rest of the work the
    end waited for and the exit handlers not yet run."""
    global _interrupts_at_the_end
    _interrupts_at_the_end += 1
    if _interrupts_at_the_end == 1:
        _write_to_stderr(f"morvantis: the interpreter's end waits for {_waited_for}. "
                         "Press Ctrl-C again to quit at once.\n")
        return
    for stream in (sys.stdout, sys.stderr):
        with contextlib.suppress(Exception):
            stream.flush()
    os._exit(130)


def _write_to_stderr(text):
    try:
        sys.stderr.write(text)
        sys.stderr.flush()
    except Exception:  # noqa: BLE001 - no stream to write to (or one that writes now): the descriptor
        with contextlib.suppress(OSError):
            os.write(2, text.encode(errors="replace"))


def _take_part_in_the_end():
    global _ending
    # The exit hooks run in the reverse order of their registration: the
    # executors of concurrent.futures (the score workers' pool) register
    # theirs when they are first imported, and must shut down after the
    # package's builds have stopped, not while a build still hands them work.
    try:
        import concurrent.futures.process  # noqa: F401
        import concurrent.futures.thread  # noqa: F401

        if _in_an_exit_handler():
            # The threading module was first loaded in the exit handler
            # itself: Python has passed its shutdown, and runs no hook
            # registered now.
            raise RuntimeError("the interpreter's end has begun")
        threading._register_atexit(_at_the_end)
        atexit.register(_after_the_exit_hooks, 2)  # runs last
        atexit.register(_after_the_exit_hooks, 1)
    except RuntimeError:
        # Imported once the end has begun (from a thread of the user's that
        # runs on after the main thread, or an exit handler): the package
        # starts no thread, its work runs on the caller's thread.
        _ending = True
    except AttributeError:  # pragma: no cover - a threading module without the hook
        atexit.register(_at_the_end)


def _in_an_exit_handler():
    """Whether the main thread runs a function that the interpreter called
    with no script below it (neither a module's code nor ``python -m``): an
    exit handler once the script has ended."""
    if threading.current_thread() is not threading.main_thread():
        return False
    frame = sys._getframe()
    while frame.f_back is not None:
        frame = frame.f_back
    return frame.f_code.co_name != "<module>" and frame.f_globals.get("__name__") != "runpy"


_take_part_in_the_end()


def report_background_exception(source, exception):
    """Record an exception that no caller can receive and print its traceback.
    Never raises: whatever the exception does while it is described, the
    report is made with what can be read of it."""
    if isinstance(exception, BackgroundThreadStopped):
        return  # the interpreter ends: no error
    described = describe_exception(exception)
    try:
        log_error("background", source, described.headline(), error=exception)
        print("Error in a morvantis background task:\n" + described.traceback, file=sys.stderr)
    except BaseException:  # noqa: B036 - the reporter must outlive what it reports
        pass


# --- The kernel's end -------------------------------------------------------------
#
# When the user restarts or shuts down the kernel, the page forgets the
# kernel's widgets at once, and the kernel, once asked, takes a while to end
# (it stops its child processes, the score workers finish their last pairs).
# Background work that builds a view or runs an action meanwhile would go on
# making, changing and closing widgets: the page reports the close of each
# widget it no longer knows as an error, and keeps a model for each widget
# made then that nothing ever closes. So once the kernel has been asked to
# end, the package's background threads send no widget message: there is no
# page left for them.

_quieting_lock = renewed_in_a_child(threading.Lock())


def kernel_is_ending():
    """Whether the running kernel has been asked to end (a shutdown or a
    restart, or ``exit()`` in a cell), or the interpreter is ending."""
    if _ending or sys.is_finalizing():
        return True
    # The kernel's shutdown handler sets it before it replies.
    shell = getattr(running_kernel(), "shell", None)
    return bool(getattr(shell, "exit_now", False))


def _quiet_background_threads_once_the_kernel_ends():
    """Let the kernel's comms drop what a background thread of the package
    publishes once the kernel is ending (installed once per process)."""
    try:
        from ipykernel.comm.comm import BaseComm
    except ImportError:  # pragma: no cover - a kernel without ipykernel's comms
        return
    with _quieting_lock:
        publish = BaseComm.publish_msg
        if getattr(publish, "_mvx_quiet_at_the_end", False):
            return

        @functools.wraps(publish)
        def publish_msg(self, *args, **kwargs):
            if on_a_package_thread() and kernel_is_ending():
                return None
            return publish(self, *args, **kwargs)

        publish_msg._mvx_quiet_at_the_end = True
        BaseComm.publish_msg = publish_msg
