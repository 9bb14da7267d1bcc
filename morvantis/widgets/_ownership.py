"""Who closes a widget.

Every widget has one owner: the view, form or window that made it. The owner
closes it when it replaces or drops it, and closing an owner closes what it
owns. A widget owns what it holds in its state (a box its children, every
widget its layout and style, an output area the widgets shown in it) and what
was handed to it with ``own``; an object that is no widget (a step, a view)
owns what it holds in its attributes or with ``own``; ``close_tree`` closes
an owner with everything it owns.

What the package was handed is never its to close, whatever holds it: the
walk follows an attribute to the widgets and parts a view made, kept on their
own or in lists and tuples, never into a mapping (the user's namespace, a copy
of it, keyword arguments), and never to the root of an interface (its tab
section, its main tab, its DataFrame's manager: each closes with its own
interface only).

A plug-in's form (a view whose class the user's code defines) owns what was
made for it, wherever it keeps it, and nothing else: a widget is made for the
form while the package runs the form's code on that thread (its
constructor, its render, what Execute asks of it, the messages of its own
widgets, and the package's background work started from there; see
``enter_making`` and ``view_made``). A method of the form that the
notebook's code calls is the notebook's code: the user's classes are never
changed.
Each form lists what was made for it, so no attribute of the form, and no
variable of the notebook, is read to tell it. A widget that existed before
the form, or that the user's code made, is never the form's, whether the
form keeps it, shows it in one of its boxes or reads it: a box made for the
form closes only the widgets made for the form. The content box in which its
window shows the form is the window's (it closes it when it shows other
content), and another interface's root is never the form's.

Closing follows these links only, so it takes time in proportion to the
widgets closed, however many other widgets the kernel holds.

A view built on another thread (an analysis view behind its loading text)
owns what its build makes only once the build has ended: closing the view
meanwhile closes the view alone, and the build, once it ends, closes all the
view owns then (see ``building``). So the build never works on with widgets
closed under it, and nothing it makes after the close stays open.
"""

import collections
import contextlib
import functools
import inspect
import itertools
import sys
import threading
import types
import weakref

import ipywidgets
import traitlets
from ipywidgets.widgets import widget_style

from morvantis._after_fork import renewed_in_a_child

_OWNED = "_mvx_owned"
_WEAKLY_OWNED = "_mvx_views"
_CLOSED = "_mvx_closed"  # in the __dict__ of a view or part that close_tree closed
_WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"


def own(owner, *widgets):
    """Make ``owner`` the owner of ``widgets``: ``close_tree(owner)`` closes
    them. Returns the first widget,
    so that a widget can be made and handed over in one expression."""
    owned = owner.__dict__.setdefault(_OWNED, [])
    for widget in widgets:
        if widget is not None:
            owned.append(widget)
    return widgets[0] if widgets else None


def own_weakly(owner, view):
    """Count ``view`` among the views made for ``owner`` (a DataFrame's
    manager) while it lives; ``weakly_owned(owner)`` lists them. A form
    that was made but never shown still closes with its manager's interface.
    By identity: a view need not be hashable (a dataclass's is not)."""
    views = owner.__dict__.get(_WEAKLY_OWNED)
    if views is None:
        views = owner.__dict__.setdefault(_WEAKLY_OWNED, Maker())
    views.add(view)


def weakly_owned(owner):
    """The views made for ``owner`` that are still alive."""
    views = owner.__dict__.get(_WEAKLY_OWNED)
    return views.made() if views is not None else []


# --- what was made for a plug-in's form ------------------------------------------------

_MADE = "_mvx_made"  # in a widget's or view's __dict__: the Maker of the form it was made for
_MAKER = "_mvx_maker"  # in a plug-in form's __dict__: its Maker
# The code that runs on each thread, innermost last: the entries of the blocks
# that ``enter_making`` (or ``making_as``) begins, in ``_making.stack``, and
# the constructors of plug-in forms that run, in ``_constructions`` (kept
# apart: a constructor ends when its frame returns, which nothing reports, so
# any thread may find it ended). Each entry has a sequence number, so the
# innermost of the two kinds is the newer.
_making = threading.local()
_sequence = itertools.count()
_lock = renewed_in_a_child(threading.RLock())  # over _constructions, _users and the callback in place
_constructions = {}  # thread ident -> [_Construction] of the constructors running on that thread
_users = 0  # blocks with a Maker that run now, on all threads


_Entry = collections.namedtuple("_Entry", "maker listed number")


class _Construction:
    """A plug-in form's constructor that runs: widgets are made for ``maker``
    while it runs. It is known by its frame's identity, its code and its
    form, and holds none of them but the code: a constructor's variables,
    and its callers', go when it returns, as they would without the package."""

    __slots__ = ("maker", "number", "frame_id", "code", "form")

    def __init__(self, maker, frame, form):
        self.maker = maker
        # A frame that runs keeps its identity: the interpreter holds its
        # frame object until it returns.
        self.frame_id, self.code = id(frame), frame.f_code
        self.form = weakref.ref(form)
        self.number = next(_sequence)

    def runs(self, innermost):
        """Whether it still runs, on a thread whose innermost frame is ``innermost``."""
        current = innermost
        while current is not None:
            if id(current) == self.frame_id and current.f_code is self.code:
                # The same frame, not a later one of the same code in its place.
                form = self.form()
                return form is not None and _first_argument(current) is form
            current = current.f_back
        return False


class Maker:
    """Stands for one plug-in form: the widgets and views made for it, while
    they live. It holds no reference to the form."""

    __slots__ = ("_made", "_lock", "__weakref__")

    def __init__(self):
        self._made = {}  # id -> weak reference
        self._lock = renewed_in_a_child(threading.Lock())

    def add(self, part):
        with self._lock:
            self._made[id(part)] = weakref.ref(part)

    def discard(self, part):
        with self._lock:
            ref = self._made.get(id(part))
            if ref is not None and ref() is part:
                del self._made[id(part)]

    def made(self):
        """What was made for the form and still lives (closed or not)."""
        with self._lock:
            alive = [(key, ref()) for key, ref in self._made.items()]
            for key, part in alive:
                if part is None:
                    del self._made[key]
        return [part for _key, part in alive if part is not None]


def is_plug_in(view):
    """Whether ``view`` is an object of a class the user's code defines."""
    return not _is_package_class(view) and isinstance(getattr(view, "__dict__", None), dict)


def _maker_of(form):
    attributes = form.__dict__
    maker = attributes.get(_MAKER)
    if maker is None:
        maker = attributes.setdefault(_MAKER, Maker())
    return maker


def enter_making(view):
    """From now on, on this thread, widgets are made for ``view`` if it is a
    plug-in's form, for nobody if it is None, and as before otherwise (a
    view of the package made inside a plug-in's form is a part of it).
    ``leave_making`` ends it; ``making_for`` is the same as a ``with``.

    The package enters a form's making where it runs the form's code: its
    render, its code and result at Execute, the messages of its own widgets,
    and the package's background work started from these (its constructor
    runs as its code from ``view_made`` on). A method that the notebook's
    code calls on a form is the notebook's code."""
    if view is None:
        _push(None)
    elif is_plug_in(view):
        if _MAKER not in view.__dict__:
            # A form made while another form's code runs is a part of that form.
            _made_here(view)
        _push(_maker_of(view))
    else:
        _push(maker_here())


def enter_rendering(view):
    """``enter_making`` for a render of ``view``: a view of the package that
    is shown in an outlet (a window, a tab) renders for nobody, whoever's
    code asked for it."""
    if not is_plug_in(view) and "outlet" in getattr(view, "__dict__", {}):
        _push(None)
    else:
        enter_making(view)


def leave_making():
    """End the innermost ``enter_making`` (or ``making_as``) of this thread."""
    global _users
    entry = _stack().pop()
    if entry.maker is not None:
        with _lock:
            _users -= 1
            _end_constructions()
            _update_callback()
    else:
        _tidy()


def _tidy():
    """Let go of the constructors that have ended and of a callback of the
    package that is no longer needed (one that a library put back, say)."""
    if _constructions or (not _users and isinstance(ipywidgets.Widget._widget_construction_callback, _Callback)):
        with _lock:
            _end_constructions()
            _update_callback()


@contextlib.contextmanager
def making_for(view):
    """Run the block with the widgets it makes made for ``view`` (see ``enter_making``)."""
    enter_making(view)
    try:
        yield
    finally:
        leave_making()


def maker_here():
    """For whom widgets are made on this thread now (a Maker or None): work
    that the package hands to another thread takes it along (``making_as``)."""
    return _here()[0]


@contextlib.contextmanager
def making_as(maker):
    """Run the block with the widgets it makes made for ``maker`` (from ``maker_here``)."""
    _push(maker)
    try:
        yield
    finally:
        leave_making()


def _stack():
    stack = getattr(_making, "stack", None)
    if stack is None:
        stack = _making.stack = []
    return stack


def _push(maker, listed=True):
    global _users
    if maker is not None:
        with _lock:
            _users += 1
            _update_callback()
    _stack().append(_Entry(maker, listed, next(_sequence)))


def _here():
    """(maker, listed) of the innermost code that runs on this thread."""
    stack = _stack()
    top = stack[-1] if stack else None
    if _constructions:
        construction = _innermost_construction()
        if construction is not None and (top is None or construction.number > top.number):
            return construction.maker, True
    return (top.maker, top.listed) if top is not None else (None, False)


def _innermost_construction():
    """The innermost constructor of a form that runs on this thread, if any;
    those that ended are let go of."""
    with _lock:
        running = _constructions.get(threading.get_ident())
        if not running:
            return None
        if _keep_running(threading.get_ident(), sys._getframe(1)):
            return running[-1]
        _update_callback()
        return None


def _end_constructions():
    """Let go of the constructors that ended, on every thread (with ``_lock``)."""
    if not _constructions:
        return
    frames = sys._current_frames()
    try:
        for ident in list(_constructions):
            _keep_running(ident, frames.get(ident))  # None: the thread is gone
    finally:
        # The mapping holds this very frame: emptied, it leaves no cycle that
        # would keep every thread's frames (and their variables) until a collection.
        frames.clear()


def _keep_running(ident, innermost):
    """Keep of the constructors of thread ``ident`` those that still run
    (its innermost frame is ``innermost``); whether any does (with ``_lock``)."""
    running = _constructions[ident]
    running[:] = [construction for construction in running if construction.runs(innermost)]
    if not running:
        del _constructions[ident]
    return bool(running)


# --- the construction callback -------------------------------------------------------
#
# ipywidgets calls one function for each widget made. The package puts its own
# in place only while a form's code runs on some thread, and passes every call
# on to the function that was in place before; once no form's code runs, that
# function is in place again, unless another library has put its own in place
# meanwhile (which then stays). A library that puts its own in place while the
# package's is not there is passed every call the next time a form's code runs.

_callback = None  # the package's function that ipywidgets calls now, if any
_beneath = False  # once the package's stayed beneath another library's when it was no longer needed


class _Callback:
    """The package's construction callback: marks a widget made for a form,
    then calls the callback that was in place before it."""

    __slots__ = ("earlier",)

    def __init__(self, earlier):
        self.earlier = earlier

    def __call__(self, widget):
        try:
            _widget_made(widget)
        finally:
            if self.earlier is not None:
                self.earlier(widget)


def _update_callback():
    """Put the package's callback in place while it is needed, and the one
    before it back once it is not (with ``_lock``)."""
    global _callback, _beneath
    current = ipywidgets.Widget._widget_construction_callback
    if isinstance(current, _Callback):
        # The package's, maybe one that a library put back on leaving.
        _callback = current
    if _users > 0 or _constructions:
        if _callback is None or current is not _callback:
            _callback = _Callback(current)
            ipywidgets.Widget.on_widget_constructed(_callback)
    elif _callback is not None:
        if current is _callback:
            ipywidgets.Widget.on_widget_constructed(_callback.earlier)
        else:
            # Another library's stands on it: a library that puts it back
            # later has it taken away at the end of a cell (from now on, the
            # package looks at the end of every cell).
            _beneath = True
        _callback = None
    if _constructions or _beneath:
        _watch_cells()
    else:
        _stop_watching_cells()


def _widget_made(widget):
    """Mark a widget made for a form as the form's. Its messages from the
    page are handled as the form's code too: what its handlers make is the
    form's."""
    if _MADE in widget.__dict__:
        return  # marked by an earlier callback of the package that another library's calls on
    maker, listed = _here()
    if maker is None:
        return
    widget.__dict__[_MADE] = maker
    if listed:
        maker.add(widget)
    handle = type(widget)._handle_msg
    held = weakref.ref(widget)

    def handle_as_the_form(message):
        with making_as(maker):
            return handle(held(), message)

    widget.__dict__["_handle_msg"] = handle_as_the_form


# A form the notebook's code makes in a cell: its constructor is known to have
# ended once the cell has, if nothing noticed it before (IPython only).
_watched_shell = None


def _watch_cells():
    global _watched_shell
    if _watched_shell is not None or "IPython" not in sys.modules:
        return
    shell = sys.modules["IPython"].get_ipython()
    if shell is not None:
        shell.events.register("post_run_cell", _cell_ran)
        _watched_shell = shell


def _stop_watching_cells():
    global _watched_shell
    if _watched_shell is not None:
        try:
            _watched_shell.events.unregister("post_run_cell", _cell_ran)
        except ValueError:
            pass  # unregistered already
        _watched_shell = None


def _cell_ran(_result=None):
    with _lock:
        _end_constructions()
        _update_callback()


def handler_of(widget, callback):
    """``callback`` as a handler of ``widget``, a widget of the package: it
    runs for whom the widget was made (nobody, for a view of the package),
    whoever's code changed or clicked the widget, so what it makes belongs
    to the view the widget belongs to. Handlers of equal callbacks of one
    widget are equal, so that a handler can be removed."""
    return _Handler(widget, callback)


class _Handler:
    __hash__ = None  # equal by their callbacks, which need not be hashable

    def __init__(self, widget, callback):
        self.callback = callback
        self._widget = weakref.ref(widget)  # the widget keeps its handlers, not the other way round
        functools.update_wrapper(self, callback, updated=())

    def __call__(self, *args, **kwargs):
        widget = self._widget()
        with making_as(None if widget is None else widget.__dict__.get(_MADE)):
            return self.callback(*args, **kwargs)

    def __eq__(self, other):
        if not isinstance(other, _Handler):
            return NotImplemented
        return other._widget() is self._widget() and other.callback == self.callback


def view_made(view):
    """A view was made (the constructor of the views' base starts): a view
    of the package made while a plug-in's form makes widgets is a part of
    that form; a plug-in's form makes widgets for itself until its
    constructor returns, whoever's code made it. (The package's own
    constructors make theirs for it in any case: see ``making_for``.)"""
    if not is_plug_in(view):
        _made_here(view)
        return
    if _MAKER in view.__dict__:
        return  # the base's constructor called once more
    _made_here(view)  # a form made while another form's code runs is a part of that form
    maker = _maker_of(view)
    frame = _constructor_of(view)
    if frame is not None:
        construction = _Construction(maker, frame, view)
        del frame
        with _lock:
            _constructions.setdefault(threading.get_ident(), []).append(construction)
            _update_callback()


def _constructor_of(view):
    """The outermost frame of a constructor of ``view`` written in Python that
    runs now, called on it: an ``__init__`` or ``__post_init__`` of its class
    or of a class it derives from, or what such an attribute wraps (a
    decorator's wrapper, a partial method, a descriptor's function). None
    when all its constructors are compiled. Only those frames are looked
    into, so that no other frame keeps a copy of its variables."""
    codes = set()
    for klass in type(view).__mro__:
        for name in ("__init__", "__post_init__"):
            if name in vars(klass):
                codes.update(_codes_of(vars(klass)[name]))
    if not codes:
        return None
    outermost = None
    frame = sys._getframe(2)  # who called the views' base constructor (view_made's caller)
    while frame is not None:
        if frame.f_code in codes and _first_argument(frame) is view:
            outermost = frame
        frame = frame.f_back
    return outermost


def _codes_of(member, depth=0):
    """The code objects of the functions that a class member is or wraps."""
    code = getattr(member, "__code__", None)
    if isinstance(code, types.CodeType):
        yield code
    if depth >= 4:
        return
    inner = [getattr(member, name, None) for name in ("__wrapped__", "__func__", "func")]
    attributes = getattr(member, "__dict__", None)
    if isinstance(attributes, dict) and not isinstance(member, types.FunctionType):
        inner.extend(value for value in attributes.values() if callable(value))
    for item in inner:
        if item is not None and item is not member:
            yield from _codes_of(item, depth + 1)


def _first_argument(frame):
    code = frame.f_code
    if not code.co_flags & inspect.CO_OPTIMIZED:
        return None  # a module's or a class body's frame: no arguments
    if code.co_argcount:
        return frame.f_locals.get(code.co_varnames[0])
    if code.co_flags & inspect.CO_VARARGS:
        arguments = frame.f_locals.get(code.co_varnames[code.co_kwonlyargcount])
        return arguments[0] if isinstance(arguments, tuple) and arguments else None
    return None


def _made_here(view):
    maker = maker_here()
    if maker is not None:
        view.__dict__[_MADE] = maker
        maker.add(view)


def handed_to_outlet(view):
    """``view`` is shown in an outlet (a window, a tab): the outlet closes it
    now, not the form whose code made it."""
    maker = view.__dict__.pop(_MADE, None)
    if maker is None:
        return
    maker.discard(view)
    if not is_plug_in(view):
        # The package's view: what its constructor made for that form is the
        # view's now, and its widgets' messages are no code of that form.
        for part in _tree(view):
            maker.discard(part)
            attributes = getattr(part, "__dict__", {})
            if attributes.pop(_MADE, None) is not None and attributes.pop("_handle_msg", None) is not None:
                if part.comm is not None:
                    part.comm.on_msg(part._handle_msg)


def shown_by_its_outlet(form, *boxes):
    """``boxes`` hold a form's content for its window: the window closes them
    when it shows other content, so they are not the form's to keep. They
    were made for the form all the same, whether or not the construction
    callback saw them (another library may have replaced it in the form's
    render): they close what was made for the form only, never the widgets
    of the notebook's that the form shows."""
    maker = getattr(form, "__dict__", {}).get(_MAKER)
    if maker is not None:
        for box in boxes:
            maker.discard(box)
            if box.__dict__.setdefault(_MADE, maker) is maker:
                # Its layout was made with it, and closes with it.
                layout = box._trait_values.get("layout")
                if layout is not None:
                    layout.__dict__.setdefault(_MADE, maker)


def close_shown_no_more(view, widget, keep=frozenset()):
    """Close ``widget``, which ``view`` showed and shows no more, with what
    it owns (see ``close_tree``), if it is the view's: a plug-in's form
    closes only a widget made for it, never one it was handed (a widget of
    the notebook's) nor one made while another library's construction
    callback stood in for the package's."""
    if is_plug_in(view):
        maker = view.__dict__.get(_MAKER)
        if maker is None or getattr(widget, "__dict__", {}).get(_MADE) is not maker:
            return
    close_tree(widget, keep=keep)


def kept_tree(form):
    """The parts of ``form`` that it keeps now, and what they own: for a
    plug-in's form, what was made for it and is held in its attributes (in
    lists, tuples, sets, dicts and objects of the user's code, a few levels
    deep; not in the notebook's namespace it may keep), not what its earlier
    renders made and nothing holds any more. For showing a closed form again."""
    if not is_plug_in(form):
        return list(_tree(form))
    maker = form.__dict__.get(_MAKER)
    if maker is None:
        return [form]
    made = {id(part) for part in maker.made()}
    own_modules = {"__main__", type(form).__module__, "types"}
    # The notebook's namespace is never read, wherever the form refers to it.
    namespaces = {id(getattr(getattr(form, "frame_keeper", None), "symbols", None)), id(form.__dict__.get("symbols"))}
    kept, seen = [], {id(form), *namespaces}
    pending = [(value, 1) for name, value in form.__dict__.items()
               if name not in _OWNER_ATTRIBUTES and name not in ("symbols", "kwargs")]
    looked_at = 0
    while pending and looked_at < _KEPT_LOOKS:
        value, depth = pending.pop()
        looked_at += 1
        if isinstance(value, (str, bytes, int, float, complex, bool, type(None), type, *weakref.ProxyTypes)):
            continue
        if id(value) in seen:
            continue
        seen.add(id(value))
        if id(value) in made:
            kept.append(value)
        elif depth < _KEPT_DEPTH and not isinstance(value, ipywidgets.Widget) and not _is_root(value):
            try:
                pending.extend((item, depth + 1) for item in _kept_inside(value, own_modules))
            except ReferenceError:  # what a weak reference referred to is gone
                continue
    return [form, *_tree(*kept)]


# How deep a kept form is looked into for what it keeps; a longer container
# than the limit holds data, not controls.
_KEPT_DEPTH = 8
_KEPT_ITEMS = 10_000
_KEPT_LOOKS = 200_000  # objects looked at in all


def _kept_inside(value, own_modules):
    """What ``value`` keeps for a form: the items of a container, the
    attributes of an object of the user's code (or a namespace object), what
    a function of the user's code holds in its closure, the object of a
    bound method."""
    if isinstance(value, (dict, list, tuple, set, frozenset, collections.deque)):
        if len(value) > _KEPT_ITEMS:
            return []
        return list(value.values() if isinstance(value, dict) else value)
    if isinstance(value, types.MethodType):
        return [value.__self__, value.__func__]
    if isinstance(value, functools.partial):
        return [value.func, *value.args, *value.keywords.values()]
    if isinstance(value, types.FunctionType):
        if value.__module__ not in own_modules:
            return []
        held = [cell.cell_contents for cell in value.__closure__ or () if _cell_is_set(cell)]
        return [*held, *(value.__defaults__ or ()), *(value.__kwdefaults__ or {}).values()]
    if getattr(type(value), "__module__", None) in own_modules and isinstance(getattr(value, "__dict__", None), dict):
        return list(value.__dict__.values())
    return []


def _cell_is_set(cell):
    try:
        cell.cell_contents
    except ValueError:  # a cell not yet bound
        return False
    return True


# Held while a close decides whether a view's build still runs, and while a
# build that ends sees whether its view was closed: one of the two closes
# what the view owns, never neither.
_BUILD_LOCK = renewed_in_a_child(threading.RLock())
_BUILDS = "_mvx_builds"


@contextlib.contextmanager
def building(view):
    """Run the block as a build of ``view`` (a widget) on this thread: a close
    of ``view`` meanwhile closes the view alone, and the end of the block then
    closes everything the view owns, including what the build made after
    the close."""
    with _BUILD_LOCK:
        view.__dict__[_BUILDS] = view.__dict__.get(_BUILDS, 0) + 1
    # What the build makes for a plug-in's form is marked as the form's, so
    # that the view's boxes close it, but only the view closes it: a close of
    # the form meanwhile closes the view alone, as above.
    _push(maker_here(), listed=False)
    try:
        yield view
    finally:
        leave_making()
        with _BUILD_LOCK:
            view.__dict__[_BUILDS] -= 1
            closed = view.__dict__[_BUILDS] == 0 and view.comm is None
        if closed:
            close_tree(view)


def is_building(view):
    """Whether a build of ``view`` runs (see ``building``)."""
    return bool(getattr(view, "__dict__", {}).get(_BUILDS))


def close_tree(widget, keep=frozenset()):
    """Close ``widget`` (or the widgets a view owns) and every widget it owns;
    widgets that are closed already are passed by. What ``keep`` holds (ids,
    see ``tree_ids``) stays open with everything it owns."""
    _tidy()
    pending = [widget]
    seen = set(keep)
    while pending:
        current = pending.pop()
        if id(current) in seen:
            continue
        seen.add(id(current))
        if is_building(current) and _closed_alone(current):
            continue
        pending.extend(_owned_by(current))
        if isinstance(current, ipywidgets.Widget):
            if current.comm is not None:
                current.close()
            continue
        attributes = getattr(current, "__dict__", None)
        if isinstance(attributes, dict):
            attributes[_CLOSED] = True  # see is_closed
        if callable(getattr(current, "close_owned_widgets", None)):
            # A part that keeps books of what it holds closes it itself.
            current.close_owned_widgets()


def is_closed(part):
    """Whether ``part`` was closed: a widget whose comm is gone, or a view or
    part of one that ``close_tree`` closed (a form whose window dropped it)."""
    if isinstance(part, ipywidgets.Widget):
        return part.comm is None
    return bool(getattr(part, "__dict__", {}).get(_CLOSED))


def _closed_alone(view):
    """Close ``view`` alone if its build still runs: the build's end closes
    what it owns. Whether it closed so."""
    with _BUILD_LOCK:
        if not is_building(view):
            return False
        if view.comm is not None:
            view.close()
        return True


def _tree(*roots):
    """``roots`` and everything they own, each once."""
    pending = [root for root in roots if root is not None]
    seen = set()
    while pending:
        current = pending.pop()
        if id(current) not in seen:
            seen.add(id(current))
            yield current
            pending.extend(_owned_by(current))


def tree_ids(*roots):
    """The ids of ``roots`` and of everything they own, for ``close_tree``'s keep."""
    return {id(part) for part in _tree(*roots)}


def tree_widgets(*roots):
    """The widgets among ``roots`` and everything they own, each once."""
    return [part for part in _tree(*roots) if isinstance(part, ipywidgets.Widget)]


def replace_children(box, children):
    """Show ``children`` in ``box`` and close the children it showed before
    that are not among them. The box lets go of them first, so the page never
    looks for a widget that is gone."""
    kept = {id(child) for child in children}
    replaced = [child for child in box.children if id(child) not in kept]
    box.children = tuple(children)
    for child in replaced:
        close_tree(child)
    if box.comm is None and not is_building(box):
        # The box was closed (its interface closed on another thread while
        # the new children were made): nothing shows them, so they close.
        for child in children:
            close_tree(child)


# The attributes through which a view refers to what owns it, not to what it
# owns: the window it is shown in, its tabs, its DataFrame's manager, the
# outlet in which a loader shows the interface it makes.
_OWNER_ATTRIBUTES = frozenset(
    {"outlet", "parent_tabs", "tab_section", "section", "wrangler", "frame_keeper", "_parent_outlet"}
)
# The classes whose objects are the roots of an interface: its tab section,
# its main tab and its DataFrame's manager. Each is made by the interface's
# builder and closes with its own interface only; a view that holds one (of
# its own interface or of another) holds it as a reference, not as a part.
_ROOT_CLASSES = frozenset({"TabSection", "Wrangler", "FrameKeeper"})


def _owned_by(obj):
    attributes = getattr(obj, "__dict__", {})
    owned = list(attributes.get(_OWNED, ()))
    # A window or section names what it owns beyond its children (the views
    # stacked beneath the one shown, say).
    extra = getattr(obj, "_mvx_owned_widgets", None)
    if callable(extra):
        owned.extend(extra())
    if not isinstance(obj, ipywidgets.Widget):
        if is_plug_in(obj):
            # A plug-in's form: what was made for it, wherever it keeps it;
            # another interface's root closes with that interface only.
            maker = attributes.get(_MAKER)
            if maker is not None:
                # A layout or style closes with the widget that shows it (the
                # form may have given one to the user's widget).
                owned.extend(part for part in maker.made() if not isinstance(part, _LOOKS) and not _is_root(part))
            return owned
        # A view (or a part of one) owns the widgets and parts it holds.
        owned.extend(_held_in(attributes, lambda item: isinstance(item, ipywidgets.Widget) or _is_view_part(item)))
        return owned
    held = []
    values = obj._trait_values  # not getattr: a close never makes a default layout
    for name in _names_that_can_hold_widgets(obj):
        value = values.get(name)
        if isinstance(value, ipywidgets.Widget):
            held.append(value)
        elif isinstance(value, (list, tuple)):
            held.extend(item for item in value if isinstance(item, ipywidgets.Widget))
    if isinstance(obj, ipywidgets.Output):
        held.extend(_widgets_shown_in(obj))
    if _is_package_class(obj):
        # A widget of the package also owns the widgets it keeps in its
        # attributes for later (a note shown only while loading, say).
        # Its traits are walked above: traitlets' own attributes are passed over.
        held.extend(_held_in(attributes, lambda item: isinstance(item, ipywidgets.Widget), skip_traits=True))
    maker = attributes.get(_MADE)
    if maker is not None:
        # A widget made for a plug-in's form shows or keeps what else the
        # form made, and what the user's code made (a slider of the
        # notebook): only the former closes with it.
        held = [item for item in held if item.__dict__.get(_MADE) is maker]
    owned.extend(held)
    return owned


def _held_in(attributes, wanted, skip_traits=False):
    """The items of ``attributes`` (an object's ``__dict__``) that ``wanted``
    accepts, held on their own or inside lists and tuples; not through the
    attributes that refer to an owner, nor, with ``skip_traits``, through
    traitlets' own (``_trait_values``, ...).

    Only what the object made is its own: a mapping is where a view keeps
    what it was handed (the user's namespace, copies of it, keyword
    arguments) or looks up what others own, so the walk never enters one;
    and the roots of an interface are never a part of anything."""
    held = []
    # A copy: another thread may give the object an attribute meanwhile (a
    # queued run of a form that a click on the kernel's thread closes).
    for name, value in attributes.copy().items():
        if name in _OWNER_ATTRIBUTES or (skip_traits and name.startswith("_trait")):
            continue
        items = value if isinstance(value, (list, tuple)) else (value,)
        held.extend(item for item in items if wanted(item) and not _is_root(item))
    return held


_LOOKS = (ipywidgets.Layout, widget_style.Style)
_root_types = {}  # class -> whether its objects are roots of an interface


def _is_root(obj):
    """Whether ``obj`` is the root of an interface (see ``_ROOT_CLASSES``)."""
    cls = type(obj)
    root = _root_types.get(cls)
    if root is None:
        root = any(base.__name__ in _ROOT_CLASSES and _is_package_module(base.__module__) for base in cls.__mro__)
        _root_types[cls] = root
    return root


def _is_package_class(obj):
    return _is_package_module(getattr(type(obj), "__module__", "") or "")


def _is_package_module(name):
    return (name or "").split(".", 1)[0] == "morvantis"


# Traits whose values are never a widget nor a list or tuple of widgets.
_SCALAR_TRAITS = (traitlets.Unicode, traitlets.Bool, traitlets.Int, traitlets.Float, traitlets.Enum,
                  traitlets.Bytes, traitlets.Dict)
_holding_names = {}  # widget class -> (its synced names, those that can hold widgets)


def _names_that_can_hold_widgets(widget):
    """The synced traits of ``widget`` that may hold widgets (its layout,
    style, children, ...), worked out once per class: a widget has some
    twenty synced traits, most of them texts and numbers."""
    keys = tuple(widget.keys)
    cached = _holding_names.get(type(widget))
    if cached is not None and cached[0] == keys:
        return cached[1]
    names = []
    for name in keys:
        if name.startswith("_") and name != "_titles":
            continue
        trait = getattr(type(widget), name, None)
        if not isinstance(trait, _SCALAR_TRAITS):
            names.append(name)
    names = tuple(names)
    _holding_names[type(widget)] = (keys, names)
    return names


def _is_view_part(obj):
    """Whether ``obj`` is an object of the package that holds widgets for a
    view (an embeddable, a step); the root of an interface is not one."""
    return _is_package_class(obj) and not isinstance(obj, type) and hasattr(obj, "__dict__") and not _is_root(obj)


def _widgets_shown_in(output):
    registry = _registry()
    found = []
    for item in output.outputs:
        view = (item.get("data") or {}).get(_WIDGET_VIEW) if isinstance(item, dict) else None
        model_id = view.get("model_id") if isinstance(view, dict) else None
        widget = registry.get(model_id) if model_id else None
        if widget is not None:
            found.append(widget)
    return found


def _registry():
    """The open widgets by model id."""
    from ipywidgets.widgets import widget as widget_module

    return widget_module._instances
