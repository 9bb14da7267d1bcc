"""Helper functions shared by the views: code placeholders and literals, code
execution, exceptions as text, small widgets and the usage log. The
package's background threads live in ``morvantis.helper.background``."""

import ast
import collections
import contextlib
import dataclasses
import functools
import html
import math
import re
import threading
import traceback
import warnings
import weakref

import ipywidgets as widgets

from morvantis.helper.error import MorvantisError
from morvantis._after_fork import renewed_in_a_child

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
    timestamps, timedeltas, periods, intervals, NaT and NA, written as ``pd.``
    calls that run where only ``pd`` is imported; a timestamp keeps its time
    zone, so that a column of that zone holds it. numpy's dates and durations
    are written as pandas' equal values, or as numpy's where pandas holds no
    such value; numpy's long doubles (and their complex numbers) as floats
    where floats hold them, else as numpy's own. Anything else raises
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
    if module.startswith("numpy"):
        import numpy as np

        if isinstance(value, (np.datetime64, np.timedelta64)):
            return _numpy_time_to_code(value)
        if isinstance(value, (np.longdouble, np.clongdouble)):
            return _long_double_to_code(value)
        if hasattr(value, "item"):
            item = value.item()
            if not isinstance(item, np.generic):  # a numpy scalar again would never end
                return string_to_code(item)
    if module.startswith("pandas"):
        name = type_.__name__
        if name == "NaTType":
            return "pd.NaT"
        if name == "NAType":
            return "pd.NA"
        if name == "Timestamp" and value.tz is not None:
            return _zoned_timestamp_to_code(value)
        if name == "Timestamp":
            return f"pd.Timestamp({string_to_code(value.isoformat())})"
        if name == "Timedelta":
            return _timedelta_to_code(value)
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


def _long_double_to_code(value):
    # Written as a float (a complex) where that holds the same number, nan
    # too; else by numpy's shortest text of each part that reads back as it
    # (numpy reads a long double's text in full precision), checked as the
    # code reads it. The item of a long double is a long double again.
    import numpy as np

    is_complex = isinstance(value, np.clongdouble)
    parts = (value.real, value.imag) if is_complex else (value,)
    floats = [float(part) for part in parts]
    if all(number == part or math.isnan(number) for number, part in zip(floats, parts)):
        return string_to_code(complex(*floats) if is_complex else floats[0])
    texts = [_shortest_text(part) for part in parts]
    try:
        if is_complex:
            written = ", ".join(string_to_code(text) for text in texts)
            code = f"__import__('numpy').array([{written}], dtype='longdouble').view('clongdouble')[0]"
            read = np.array(texts, dtype=np.longdouble).view(np.clongdouble)[0]
            read = (read.real, read.imag)
        else:
            code = f"__import__('numpy').longdouble({string_to_code(texts[0])})"
            read = (np.longdouble(texts[0]),)
    except ValueError:
        read = ()
    if len(read) != len(parts) or not all(
        back == part or (np.isnan(back) and np.isnan(part)) for back, part in zip(read, parts)
    ):
        raise TypeError(f"Cannot write the long double {value} as code")
    return code


def _shortest_text(value):
    import numpy as np

    if value == 0 or 1e-4 <= abs(value) < 1e16:
        return np.format_float_positional(value, unique=True, trim="-")
    return np.format_float_scientific(value, unique=True, trim="-")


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
    filename = getattr(tz, "_filename", None)  # the file a dateutil zone is read from
    if isinstance(tz, dateutil_tz.tzfile) and isinstance(filename, str):
        return string_to_code("dateutil/" + _zone_file_name(tz, filename))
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


def _zone_file_name(tz, filename):
    """The name that pandas reads, after "dateutil/", as a zone equal to the
    dateutil zone ``tz`` read from ``filename``: the zone's key, or the file's
    path within the zone database, so that the code runs on another machine
    too; the file's own path where neither gives an equal zone (a file
    elsewhere, or a UTC file that is not the one pandas takes as UTC)."""
    import os
    import zoneinfo

    import pandas as pd

    names = [getattr(tz, "key", None)]  # the name gettz was given
    for database in zoneinfo.TZPATH:  # where gettz looks a name up
        database = os.path.join(database, "")
        if filename.startswith(database):
            names.append(filename[len(database):].replace(os.sep, "/"))
    for name in names:
        if not isinstance(name, str) or not name or os.pardir in name.split("/"):
            continue  # gettz refuses a name that leads out of the database
        try:
            if pd.DatetimeTZDtype(tz=tz) == pd.DatetimeTZDtype(tz="dateutil/" + name):
                return name
        except (TypeError, ValueError, KeyError):  # no zone of that name here
            pass
    return filename


def _timedelta_to_code(value):
    # A duration by its text where pandas reads that text back as the same
    # duration; by its nanoseconds otherwise (pandas cannot read the text of
    # one below -106751 days).
    text = value.isoformat()
    try:
        if type(value)(text) == value:
            return f"pd.Timedelta({string_to_code(text)})"
    except (ValueError, OverflowError):
        pass
    return f"pd.Timedelta({string_to_code(value.value)}, unit='ns')"


def _numpy_time_to_code(value):
    import numpy as np
    import pandas as pd

    if np.isnat(value):
        return "pd.NaT"
    unit, count = np.datetime_data(value.dtype)
    is_date = isinstance(value, np.datetime64)
    # pandas holds whole nanoseconds within about 292 years of 1970: a value
    # that is one of them is written as pandas' value. A cast to nanoseconds
    # wraps round on overflow and drops picoseconds, which the cast back
    # shows. Years and months of a duration have no length in nanoseconds.
    if is_date or unit not in ("Y", "M"):
        nanoseconds = value.astype(f"{value.dtype.kind}8[ns]")
        if nanoseconds.astype(value.dtype) == value:
            return string_to_code(pd.Timestamp(nanoseconds) if is_date else pd.Timedelta(nanoseconds))
    unit = string_to_code(unit if count == 1 else f"{count}{unit}")
    if is_date:
        return f"__import__('numpy').datetime64({string_to_code(np.datetime_as_string(value))}, {unit})"
    return f"__import__('numpy').timedelta64({string_to_code(int(value.astype(np.int64)))}, {unit})"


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
WARNINGS_LOCK = renewed_in_a_child(threading.RLock())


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
