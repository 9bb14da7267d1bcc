"""Helper functions shared by the views: code placeholders and literals, code
execution, background calls, small widgets and the usage log."""

import ast
import collections
import contextlib
import ctypes
import dataclasses
import functools
import html
import math
import re
import sys
import threading
import time
import traceback
import warnings
import weakref

import ipywidgets as widgets

from morvantis import _environment
from morvantis.helper.error import MorvantisError

# Show the final code of a transformation before it runs.
DEBUG_CODE = False

# Placeholders for the input and output DataFrame names in generated code. They
# are identifiers (valid wherever a name may stand), hold no percent sign
# (templates embed them before %-substitution), and neither contains the other.
DF_OLD = "__mvx_df_old__"
DF_NEW = "__mvx_df_new__"

_PLACEHOLDER_PATTERN = re.compile(re.escape(DF_OLD) + "|" + re.escape(DF_NEW))


# --- Generated code -----------------------------------------------------------


def string_to_code(value):
    """Return a one-line Python literal that evaluates to ``value``.

    Texts are written with ``str.__repr__`` (never a subclass's ``__repr__``), so
    no text can turn into code; line breaks appear as escape sequences.
    Supported: None, bool, int, float (also nan and infinities), complex, str,
    bytes, tuples, lists, sets, dicts of these, numpy scalars, and pandas'
    timestamps, timedeltas, periods, intervals and NaT, written as ``pd.``
    calls that run where only ``pd`` is imported; a timestamp keeps its time
    zone, so that a column of that zone holds it. Anything else raises
    TypeError unless its repr is itself a plain literal of the same value.
    """
    if value is None or isinstance(value, bool):
        return repr(value)
    if isinstance(value, int):
        return int.__repr__(value)
    if isinstance(value, float):
        if math.isnan(value):
            return "float('nan')"
        if math.isinf(value):
            return "float('inf')" if value > 0 else "float('-inf')"
        return float.__repr__(value)
    if isinstance(value, complex):
        return f"complex({string_to_code(value.real)}, {string_to_code(value.imag)})"
    if isinstance(value, str):
        return str.__repr__(value)
    if isinstance(value, bytes):
        return bytes.__repr__(value)
    if isinstance(value, tuple):
        items = [string_to_code(item) for item in value]
        return "(" + items[0] + ",)" if len(items) == 1 else "(" + ", ".join(items) + ")"
    if isinstance(value, list):
        return "[" + ", ".join(string_to_code(item) for item in value) + "]"
    if isinstance(value, frozenset):
        return "frozenset(" + string_to_code(set(value)) + ")"
    if isinstance(value, set):
        if not value:
            return "set()"
        return "{" + ", ".join(string_to_code(item) for item in value) + "}"
    if isinstance(value, dict):
        pairs = (f"{string_to_code(k)}: {string_to_code(v)}" for k, v in value.items())
        return "{" + ", ".join(pairs) + "}"
    return _special_value_to_code(value)


def _special_value_to_code(value):
    type_ = type(value)
    module = type_.__module__ or ""
    if module.startswith("numpy") and hasattr(value, "item"):
        return string_to_code(value.item())
    if module.startswith("pandas"):
        name = type_.__name__
        if name == "NaTType":
            return "pd.NaT"
        if name == "Timestamp" and value.tz is not None:
            return _zoned_timestamp_to_code(value)
        if name in ("Timestamp", "Timedelta"):
            return f"pd.{name}({string_to_code(value.isoformat())})"
        if name == "Period":
            return _period_to_code(value)
        if name == "Interval":
            left, right = string_to_code(value.left), string_to_code(value.right)
            return f"pd.Interval({left}, {right}, closed={string_to_code(value.closed)})"
    # Last resort: a repr that is a plain literal of an equal value is safe.
    text = repr(value)
    try:
        if "\n" not in text and ast.literal_eval(text) == value:
            return text
    except (ValueError, TypeError, SyntaxError, MemoryError, RecursionError):
        pass
    raise TypeError(f"Cannot write a value of type {type_.__name__} as code")


def _zoned_timestamp_to_code(value):
    import datetime

    # The text keeps the offset, so that a wall time a zone passes twice stays
    # one instant. pandas reads offsets of whole minutes only: a time of
    # another offset (a zone's local mean time, say) is written in UTC.
    if value.utcoffset() % datetime.timedelta(minutes=1):
        text = string_to_code(value.tz_convert("UTC").isoformat())
    else:
        text = string_to_code(value.isoformat())
    zone = _zone_to_code(value.tz)
    return f"pd.Timestamp({text})" if zone is None else f"pd.Timestamp({text}, tz={zone})"


def _zone_to_code(tz):
    """Code of a time zone that pandas takes as equal to ``tz``, so that a
    column of ``tz`` keeps its dtype when given the value. None where the
    offset in the text gives such a zone (pytz's fixed offsets), and for a kind
    of zone not known here: the value is then one of a fixed offset."""
    import datetime
    import zoneinfo

    from dateutil import tz as dateutil_tz

    zone = getattr(tz, "zone", None)  # pytz's named zones and its UTC
    if isinstance(zone, str) and zone:
        return string_to_code(zone)
    if tz is datetime.timezone.utc or isinstance(tz, dateutil_tz.tzutc):
        return "'UTC'"
    if isinstance(tz, zoneinfo.ZoneInfo) and tz.key:
        return f"__import__('zoneinfo').ZoneInfo({string_to_code(tz.key)})"
    if isinstance(tz, dateutil_tz.tzlocal):
        return "'tzlocal()'"
    filename = getattr(tz, "_filename", None)  # what pandas compares dateutil's zones by
    if isinstance(tz, dateutil_tz.tzfile) and isinstance(filename, str):
        return string_to_code("dateutil/" + filename)
    if not isinstance(tz, (datetime.timezone, dateutil_tz.tzoffset)):
        return None
    offset = tz.utcoffset(None)
    seconds = offset.total_seconds()
    seconds = string_to_code(int(seconds) if seconds.is_integer() else seconds)
    if isinstance(tz, dateutil_tz.tzoffset):
        return f"__import__('dateutil.tz').tz.tzoffset({string_to_code(tz.tzname(None))}, {seconds})"
    if offset % datetime.timedelta(minutes=1):  # pandas reads "+hh:mm" only
        return f"__import__('datetime').timezone(pd.Timedelta(seconds={seconds}).to_pytimedelta())"
    minutes = offset // datetime.timedelta(minutes=1)
    sign = "-" if minutes < 0 else "+"
    return string_to_code(f"{sign}{abs(minutes) // 60:02d}:{abs(minutes) % 60:02d}")


def _period_to_code(value):
    # A period by its text where pandas reads that text back as the same
    # period; by its number otherwise (a year before 1, say).
    freq = string_to_code(value.freqstr)
    text = str(value)
    try:
        if type(value)(text, freq=value.freqstr) == value:
            return f"pd.Period({string_to_code(text)}, freq={freq})"
    except ValueError:
        pass
    return f"pd.Period(ordinal={string_to_code(value.ordinal)}, freq={freq})"


def replace_code_placeholder(code, old_df_name=None, new_df_name=None):
    """Replace ``DF_OLD`` by ``old_df_name`` and ``DF_NEW`` by ``new_df_name``.

    A placeholder whose name is not given stays in the code. Both are replaced
    in one pass, so a name that happens to contain a placeholder text is not
    replaced again.
    """
    names = {DF_OLD: old_df_name, DF_NEW: new_df_name}

    def replace(match):
        name = names[match.group(0)]
        return match.group(0) if name is None else name

    return _PLACEHOLDER_PATTERN.sub(replace, code)


def exec_code(code, symbols, result_name=None, manipulate_symbols=False):
    """Run ``code`` as statements and return the object bound to ``result_name``.

    With ``manipulate_symbols`` the code runs in ``symbols`` itself, so the names
    it binds stay there; otherwise it runs in a shallow copy and ``symbols`` is
    left unchanged. Exceptions raised by the code propagate. When the code binds
    nothing under ``result_name``, a MorvantisError says so.
    """
    namespace = symbols if manipulate_symbols else dict(symbols)
    exec(compile(code, "<morvantis code>", "exec"), namespace)
    if result_name is None:
        return None
    try:
        return namespace[result_name]
    except KeyError:
        raise MorvantisError(
            "The code did not create a variable named "
            f"<b>{html.escape(str(result_name))}</b>"
        ) from None


# --- Background calls -------------------------------------------------------------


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
_priority_changed = threading.Condition()
_priority_holders = 0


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
        return self

    def __exit__(self, *exc_info):
        global _priority_holders
        if self._held:
            with _priority_changed:
                _priority_holders -= 1
                if _priority_holders == 0:
                    _priority_changed.notify_all()
        return False


def _wait_for_main_thread_priority(max_wait):
    """Wait until the main thread's priority work is done, ``max_wait``
    seconds at most; whether there was such work."""
    if not _priority_holders:
        return False
    with _priority_changed:
        _priority_changed.wait_for(lambda: _priority_holders == 0, timeout=max_wait)
    return True


def yield_to_main_thread(max_wait=YIELD_MAX_WAIT):
    """From background work: pause while the main thread is working.

    While the main thread does priority work (``main_thread_priority``), the
    pause lasts until that work is done. Otherwise the main thread counts as
    working while it uses more than
    ``YIELD_BUSY_SHARE`` of the CPU time (measured since this thread looked
    last, or over a ``YIELD_WINDOW``); the pause ends when it is idle or waits
    (for input, a lock, another thread), or after ``max_wait`` seconds, so the
    background work always goes on. Where a thread's CPU time cannot be read,
    it only lets other threads run once.
    """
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
    while True:
        before = time.clock_gettime(clock)
        time.sleep(YIELD_WINDOW)
        after = time.clock_gettime(clock)
        _yield_state.last = (time.perf_counter(), after)
        if after - before < YIELD_WINDOW * YIELD_BUSY_SHARE or _yield_state.last[0] >= deadline:
            return


def execute_asynchronously(function, *args, **kwargs):
    """Call ``function(*args, **kwargs)`` on a background daemon thread.

    Returns at once. When ``DEACTIVATE_ASYNC_CALLS`` is set the call runs right
    away on the caller's thread and its exceptions reach the caller. In the
    background an exception is not lost: it is written to the usage log and its
    traceback to stderr, which the notebook shows.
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
        except BaseException as exception:  # noqa: B036 - reported, not swallowed
            report_background_exception(function, exception)

    return start_background_thread(run, "morvantis-background")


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

_turn = threading.local()
# Works that run at once share one turn: the main thread waits until the last
# of them has ended (or TURN_HOLD has passed).
_turn_changed = threading.Condition()
_turn_works = 0
_turn_state = {"asked": False, "holding": False}


def _kernel_loop():
    """The event loop of the running kernel's main thread, or None outside a kernel."""
    kernelbase = sys.modules.get("ipykernel.kernelbase")
    if kernelbase is None or not kernelbase.Kernel.initialized():
        return None
    return getattr(kernelbase.Kernel.instance(), "io_loop", None)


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
        granted = _turn_changed.wait_for(lambda: _turn_state["holding"], timeout=TURN_WAIT)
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
        _turn_changed.wait_for(lambda: _turn_works == 0, timeout=TURN_HOLD)
        _turn_state["holding"] = False


def start_background_thread(target, name, args=()):
    """Start ``target(*args)`` on a new daemon thread called ``name`` and
    return the thread. In a kernel, the thread sends no widget message once
    the kernel has been asked to end (see ``kernel_is_ending``). When the
    interpreter ends, the thread is stopped before it finalizes (see
    ``BackgroundThreadStopped``)."""
    if _kernel_loop() is not None:
        _quiet_background_threads_once_the_kernel_ends()
    thread = threading.Thread(target=_run_until_stopped, args=(target, args), name=name, daemon=True)
    with _stop_lock:
        _background_threads.add(thread)
    thread.start()
    return thread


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

_background_threads = weakref.WeakSet()  # the threads start_background_thread started
_quieting_lock = threading.Lock()


def kernel_is_ending():
    """Whether the running kernel has been asked to end (a shutdown or a
    restart, or ``exit()`` in a cell), or the interpreter is ending."""
    if sys.is_finalizing():
        return True
    kernelbase = sys.modules.get("ipykernel.kernelbase")
    if kernelbase is None or not kernelbase.Kernel.initialized():
        return False
    # The kernel's shutdown handler sets it before it replies.
    shell = getattr(kernelbase.Kernel.instance(), "shell", None)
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
            if threading.current_thread() in _background_threads and kernel_is_ending():
                return None
            return publish(self, *args, **kwargs)

        publish_msg._mvx_quiet_at_the_end = True
        BaseComm.publish_msg = publish_msg


# --- The interpreter's end --------------------------------------------------------
#
# A script may end while a view builds in the background, its thread inside
# the compiled core. Once the interpreter finalizes, CPython ends such a
# daemon thread where it next takes the interpreter lock, with pthread_exit:
# the unwinding runs the destructors of its C++ frames, which release Python
# objects without the lock while the main thread collects garbage (a
# segmentation fault), or meets a frame that must not throw (an abort). So
# the threading module's exit hooks, which run before the interpreter
# finalizes, stop the package's background threads first:
# BackgroundThreadStopped is raised in each at its next Python bytecode,
# again every STOP_REPEAT seconds while it runs on (the core catches the
# errors of some calls and goes on; an error in a ``__del__`` only reaches
# sys.unraisablehook), and the exit waits for them STOP_DEADLINE seconds at
# most. The stop comes from outside the thread (PyThreadState_SetAsyncExc):
# a build spends its time in pandas, plotly and ppscore, called from C++,
# with no place of its own to look for a stop between (a score view may run
# for minutes). A thread that has not started its work by then does not
# start it.

STOP_REPEAT = 0.1
STOP_DEADLINE = 5.0


class BackgroundThreadStopped(SystemExit):
    """Raised in a background thread of the package when the interpreter
    ends. The thread ends quietly, as on ``sys.exit()`` inside it; the stop is
    no error to report."""


_stop_lock = threading.Lock()
_working = set()  # the threads inside their target: those a stop may be raised in
_stopping = False


def _raise_in(thread, exception_type):
    """Raise ``exception_type`` in ``thread`` at its next bytecode; with None,
    take back the one asked for and not raised yet."""
    exception = ctypes.py_object(exception_type) if exception_type is not None else None
    ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(thread.ident), exception)


def _run_until_stopped(target, args):
    thread = threading.current_thread()
    try:
        with _stop_lock:
            if _stopping:
                return
            _working.add(thread)
        try:
            target(*args)
        finally:
            # Once out of the target, no stop is raised in the thread any more.
            with _stop_lock:
                _working.discard(thread)
                _raise_in(thread, None)
    except BackgroundThreadStopped:
        pass


def _without_stops(report):
    def unraisablehook(unraisable):
        if not isinstance(unraisable.exc_value, BackgroundThreadStopped):
            report(unraisable)

    return unraisablehook


def _stop_background_threads():
    global _stopping
    with _stop_lock:
        _stopping = True
        threads = [thread for thread in _background_threads if thread.is_alive()]
    if not threads:
        return
    sys.unraisablehook = _without_stops(sys.unraisablehook)
    deadline = time.monotonic() + STOP_DEADLINE
    while threads and time.monotonic() < deadline:
        with _stop_lock:
            for thread in threads:
                if thread in _working:
                    _raise_in(thread, BackgroundThreadStopped)
        until = min(deadline, time.monotonic() + STOP_REPEAT)
        for thread in threads:
            thread.join(max(0.0, until - time.monotonic()))
        threads = [thread for thread in threads if thread.is_alive()]


try:
    threading._register_atexit(_stop_background_threads)
except AttributeError:  # pragma: no cover - the hook runs at exit, before finalization, all the same
    import atexit

    atexit.register(_stop_background_threads)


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


# --- Exceptions as text ------------------------------------------------------------


@dataclasses.dataclass(frozen=True)
class ExceptionText:
    """What can be told of an exception, as text only: its type's name, its
    message (None when ``str()`` of it fails) and its formatted traceback. It
    keeps nothing of the exception alive (no frames, no locals)."""

    type: str
    message: object
    traceback: str

    def headline(self):
        """``Type: message``, or the type alone when there is no message."""
        return self.type if self.message is None else f"{self.type}: {self.message}"


def _type_name(exception):
    try:
        return str(type(exception).__name__)
    except BaseException:  # noqa: B036 - a type whose name cannot be read still has an error to show
        return "exception"


def describe_exception(exception):
    """An ``ExceptionText`` of ``exception``. Never raises: the user's code can
    raise anything, including exceptions whose ``__str__`` raises and classes
    without ``__module__`` (which ``traceback`` cannot format)."""
    name = _type_name(exception)
    try:
        message = str(exception)
    except BaseException:  # noqa: B036 - the error still shows, without its message
        message = None
    try:
        text = "".join(traceback.format_exception(type(exception), exception, exception.__traceback__))
    except BaseException:  # noqa: B036 - see above
        try:
            text = "".join(traceback.format_tb(exception.__traceback__))
        except BaseException:  # noqa: B036 - see above
            text = ""
        headline = name if message is None else f"{name}: {message}"
        text += headline + "\n"
    return ExceptionText(name, message, text)


# --- Warnings of a view's own work -------------------------------------------------

# warnings.catch_warnings changes process-wide state: every view that silences
# warnings takes this one lock, so two views never interleave their filters.
WARNINGS_LOCK = threading.RLock()


@contextlib.contextmanager
def quiet_warnings(*message_beginnings, category=Warning):
    """Silence the warnings of ``category`` whose message begins with one of
    ``message_beginnings`` (plain texts) while the block runs."""
    with WARNINGS_LOCK, warnings.catch_warnings():
        for beginning in message_beginnings:
            warnings.filterwarnings("ignore", message=re.escape(beginning), category=category)
        yield


# --- Small widgets and texts ------------------------------------------------------

NOTIFICATION_TYPES = ("info", "success", "warning", "error")

SPACE_SIZES_PX = {
    "xxs": 4,
    "xs": 8,
    "sm": 12,
    "md": 16,
    "lg": 24,
    "xl": 32,
    "xxl": 48,
    "xxxl": 64,
}


def notification(text, type="info"):  # noqa: A002 - keyword name used by callers
    """Return a widget that shows the HTML ``text`` as a message of ``type``."""
    if type not in NOTIFICATION_TYPES:
        raise ValueError(f"Unknown notification type {type!r}; use one of {NOTIFICATION_TYPES}")
    widget = widgets.HTML(value=text)
    widget.add_class("morvantis-notification")
    widget.add_class(f"morvantis-notification-{type}")
    return widget


def VSpace(size):  # noqa: N802 - named like a widget class
    """Return an empty widget of the vertical size ``size`` ("xxs" ... "xxxl")."""
    if size not in SPACE_SIZES_PX:
        raise ValueError(f"Unknown space size {size!r}; use one of {tuple(SPACE_SIZES_PX)}")
    height = f"{SPACE_SIZES_PX[size]}px"
    widget = widgets.Box(layout=widgets.Layout(height=height, min_height=height))
    widget.add_class(f"morvantis-vspace-{size}")
    return widget


def safe_cast(value, to_type, default=None):
    """Return ``to_type(value)``, or ``default`` when the conversion fails."""
    try:
        return to_type(value)
    except (ValueError, TypeError, OverflowError, ArithmeticError):
        return default


_LINE_BREAKS = {"\n": "\\n", "\r": "\\r", "\x0b": "\\x0b", "\x0c": "\\x0c",
                "\x1c": "\\x1c", "\x1d": "\\x1d", "\x1e": "\\x1e", "\x85": "\\x85",
                "\u2028": "\\u2028", "\u2029": "\\u2029"}
_LINE_BREAK_PATTERN = re.compile("[" + "".join(_LINE_BREAKS) + "]")


def list_to_string(list_):
    """Return an HTML text that names the labels of ``list_``: each in bold,
    comma-separated.

    Each label is HTML-escaped, and line breaks inside a label are written as
    escape sequences, so the text stays one line (descriptions end up in code
    comments of the notebook cell).
    """
    parts = []
    for label in list_:
        text = html.escape(str(label), quote=False)
        text = _LINE_BREAK_PATTERN.sub(lambda match: _LINE_BREAKS[match.group(0)], text)
        parts.append(f"<b>{text}</b>")
    return ", ".join(parts)


def return_styled_df_as_widget(styler):
    """Return a widget that shows a pandas Styler's table.

    Cell values, labels and the names of the index and column levels are
    HTML-escaped, so text from data cannot inject markup: a text before the
    Styler formats it, any other value (a missing value, whose text is
    ``<NA>``, a tuple of texts) as the text it is shown as. The Styler is left
    as it was given.
    """
    for name in ("_display_funcs", "_display_funcs_index", "_display_funcs_columns"):
        funcs = getattr(styler, name, None)
        if isinstance(funcs, collections.defaultdict):
            _escape_display_funcs(funcs)
    with _escaped_level_names(styler):
        html_text = styler.to_html()
    widget = widgets.HTML(value=html_text)
    widget.add_class("morvantis-styled-df")
    return widget


def _escaped_names(index):
    return index.set_names([None if name is None else html.escape(str(name)) for name in index.names])


@contextlib.contextmanager
def _escaped_level_names(styler):
    """Let ``styler`` render its data with escaped level names; the Styler's
    data, index and columns are the original objects again afterwards (the
    data itself is never changed: a shallow copy carries the new names)."""
    data, index, columns = styler.data, styler.index, styler.columns
    shown = data.copy(deep=False)
    shown.index = _escaped_names(data.index)
    shown.columns = _escaped_names(data.columns)
    styler.data, styler.index, styler.columns = shown, shown.index, shown.columns
    try:
        yield
    finally:
        styler.data, styler.index, styler.columns = data, index, columns


def _escape_input(format_function):
    def escaped(value):
        if isinstance(value, str):
            return format_function(html.escape(value))
        return html.escape(str(format_function(value)))

    return escaped


def _escape_display_funcs(funcs):
    for key, function in list(funcs.items()):
        funcs[key] = _escape_input(function)
    factory = funcs.default_factory
    if factory is not None:
        funcs.default_factory = lambda: _escape_input(factory())


# --- Names in the user's namespace ---------------------------------------------------

# Names under which IPython keeps recent outputs: "_", "__", "___" and "_<n>".
_OUTPUT_CACHE_NAME = re.compile(r"_{1,3}|_\d+")


def get_dataframe_variable_names(df, symbols):
    """Return the names in ``symbols`` bound to the very object ``df``.

    Objects are compared by identity, never by equality, in the namespace's
    order. IPython's output-cache names are skipped.
    """
    return [
        name
        for name, value in list(symbols.items())
        if value is df and not _OUTPUT_CACHE_NAME.fullmatch(name)
    ]


def guess_dataframe_name(df, symbols=None, default="df"):
    """Return a variable name for ``df``.

    The first name bound to ``df`` in ``symbols`` (the user's namespace when not
    given); otherwise ``default``, or ``default`` with a number appended, so that
    the name is not bound to another object yet and no user variable is
    overwritten when the name is bound later.
    """
    if symbols is None:
        from morvantis.setup.user_symbols import get_user_symbols

        symbols = get_user_symbols()
    names = get_dataframe_variable_names(df, symbols)
    if names:
        return names[0]
    name, number = default, 1
    while name in symbols:
        name, number = f"{default}_{number}", number + 1
    return name


# --- Usage log ----------------------------------------------------------------------
# Usage events are kept in memory only, in a bounded list that tests read; nothing
# leaves the process.


@dataclasses.dataclass
class UsageEvent:
    """One usage event. ``location`` is a text: the given text, or the class
    name of the given object, which ``source`` returns while it is alive."""

    kind: str
    category: str
    location: str
    action: str
    details: dict
    _source_ref: object = dataclasses.field(default=None, repr=False, compare=False)

    @property
    def source(self):
        return self._source_ref() if self._source_ref is not None else None


USAGE_LOG = collections.deque(maxlen=500)


def _as_text(value):
    # An exception holds its traceback, the traceback every frame's locals:
    # the log keeps what it says, never the exception.
    return describe_exception(value) if isinstance(value, BaseException) else value


def _record(kind, category, location, action, details):
    details = {key: _as_text(value) for key, value in details.items()}
    if isinstance(location, str):
        text, source_ref = location, None
    else:
        text = type(location).__name__
        try:
            source_ref = weakref.ref(location)
        except TypeError:
            source_ref = None
    USAGE_LOG.append(UsageEvent(kind, category, text, action, details, source_ref))


def log_action(category, location, action, **details):
    """Record a user action, e.g. ("general", "HistoryView", "click ...")."""
    _record("action", category, location, action, details)


def log_view(category, view, action, **details):
    """Record the render of a view."""
    _record("view", category, view, action, details)


def log_error(category, source, message, **details):
    """Record an error that the interface reported or worked around."""
    _record("error", category, source, message, details)


def log_jupyter_action(category, location, action, **details):
    """Record an action in the notebook itself, e.g. displaying a DataFrame."""
    _record("jupyter", category, location, action, details)


def log_function(function):
    """Decorator: record a usage event at every call of ``function``."""

    @functools.wraps(function)
    def wrapper(*args, **kwargs):
        log_action("function", getattr(function, "__qualname__", repr(function)), "call")
        return function(*args, **kwargs)

    return wrapper


def clear_usage_log():
    USAGE_LOG.clear()
