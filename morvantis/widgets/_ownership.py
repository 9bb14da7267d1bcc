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
of it, keyword arguments), never to the root of an interface (its tab section,
its main tab, its DataFrame's manager: each closes with its own interface
only), and, for an object of the user's own code (a plug-in), never to what a
variable of the user's code holds.

Closing follows these links only, so it takes time in proportion to the
widgets closed, however many other widgets the kernel holds.

A view built on another thread (an analysis view behind its loading text)
owns what its build makes only once the build has ended: closing the view
meanwhile closes the view alone, and the build, once it ends, closes all the
view owns then (see ``building``). So the build never works on with widgets
closed under it, and nothing it makes after the close stays open.
"""

import contextlib
import sys
import threading
import weakref

import ipywidgets
import traitlets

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
    that was made but never shown still closes with its manager's interface."""
    views = owner.__dict__.get(_WEAKLY_OWNED)
    if views is None:
        views = owner.__dict__.setdefault(_WEAKLY_OWNED, weakref.WeakSet())
    views.add(view)


def weakly_owned(owner):
    """The views made for ``owner`` that are still alive."""
    return list(owner.__dict__.get(_WEAKLY_OWNED, ()))


# Held while a close decides whether a view's build still runs, and while a
# build that ends sees whether its view was closed: one of the two closes
# what the view owns, never neither.
_BUILD_LOCK = threading.RLock()
_BUILDS = "_mvx_builds"


@contextlib.contextmanager
def building(view):
    """Run the block as a build of ``view`` (a widget) on this thread: a close
    of ``view`` meanwhile closes the view alone, and the end of the block then
    closes everything the view owns, including what the build made after
    the close."""
    with _BUILD_LOCK:
        view.__dict__[_BUILDS] = view.__dict__.get(_BUILDS, 0) + 1
    try:
        yield view
    finally:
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
        # A view (or a part of one) owns the widgets and parts it holds.
        owned.extend(_held_in(obj, attributes, lambda item: isinstance(item, ipywidgets.Widget) or _is_view_part(item)))
        return owned
    if isinstance(obj, ipywidgets.Widget):
        for name in _names_that_can_hold_widgets(obj):
            value = getattr(obj, name, None)
            if isinstance(value, ipywidgets.Widget):
                owned.append(value)
            elif isinstance(value, (list, tuple)):
                owned.extend(item for item in value if isinstance(item, ipywidgets.Widget))
        if isinstance(obj, ipywidgets.Output):
            owned.extend(_widgets_shown_in(obj))
        if _is_package_class(obj):
            # A widget of the package also owns the widgets it keeps in its
            # attributes for later (a note shown only while loading, say).
            # Its traits are walked above: traitlets' own attributes are passed over.
            owned.extend(_held_in(obj, attributes, lambda item: isinstance(item, ipywidgets.Widget), skip_traits=True))
    return owned


def _held_in(obj, attributes, wanted, skip_traits=False):
    """The items of ``attributes`` (the ``__dict__`` of ``obj``) that ``wanted``
    accepts, held on their own or inside lists and tuples; not through the
    attributes that refer to an owner, nor, with ``skip_traits``, through
    traitlets' own (``_trait_values``, ...).

    Only what ``obj`` made is its own: a mapping is where a view keeps what
    it was handed (the user's namespace, copies of it, keyword arguments) or
    looks up what others own, so the walk never enters one; the roots of an
    interface are never a part of anything; and what a variable of the user's
    code holds is never owned by an object of the user's code."""
    held = []
    # A copy: another thread may give the object an attribute meanwhile (a
    # queued run of a form that a click on the kernel's thread closes).
    for name, value in attributes.copy().items():
        if name in _OWNER_ATTRIBUTES or (skip_traits and name.startswith("_trait")):
            continue
        items = value if isinstance(value, (list, tuple)) else (value,)
        held.extend(item for item in items if wanted(item) and not _is_root(item))
    if held and not _is_package_class(obj):
        users = _held_by_user_variables(obj)
        held = [item for item in held if id(item) not in users]
    return held


_root_types = {}  # class -> whether its objects are roots of an interface


def _is_root(obj):
    """Whether ``obj`` is the root of an interface (see ``_ROOT_CLASSES``)."""
    cls = type(obj)
    root = _root_types.get(cls)
    if root is None:
        root = any(base.__name__ in _ROOT_CLASSES and _is_package_module(base.__module__) for base in cls.__mro__)
        _root_types[cls] = root
    return root


# How deep the user's variables are followed into what they hold: a widget
# in a list in a dict of a variable is still the user's. A longer list or
# dict than the limit holds data, not controls, and is not read item by item.
_USER_HOLDING_DEPTH = 4
_USER_HOLDING_ITEMS = 10_000


def _held_by_user_variables(obj):
    """The ids of the objects that the variables of the user's code hold: the
    namespace ``obj`` works in (its manager's, a loader's), with what they
    hold in lists, tuples, sets, dicts and the attributes of the user's own
    objects, and the globals of the module that defines its class (a
    notebook's, for a class defined in a cell). A module's globals are read
    one level only: a module may keep registries of what others made."""
    namespaces = [getattr(getattr(obj, "frame_keeper", None), "symbols", None), getattr(obj, "symbols", None)]
    user_module = getattr(type(obj), "__module__", None) or ""
    module_globals = getattr(sys.modules.get(user_module), "__dict__", None)
    user_modules = {"__main__", user_module}
    found = set()
    if isinstance(module_globals, dict):
        found.update(id(value) for value in list(module_globals.values()))
    pending = [(value, 1) for namespace in namespaces if isinstance(namespace, dict) for value in list(namespace.values())]
    while pending:
        value, depth = pending.pop()
        found.add(id(value))
        if depth < _USER_HOLDING_DEPTH:
            pending.extend((item, depth + 1) for item in _held_by_user_object(value, user_modules)
                           if not isinstance(item, _DATA_TYPES) and id(item) not in found)
    return found


# What holds no widget: passed over without a look inside.
_DATA_TYPES = (str, bytes, int, float, complex, bool, type(None))


def _held_by_user_object(value, user_modules):
    """What ``value`` holds for the user: the items of a list, tuple, set or
    dict, the attributes of an object of the user's code (a class of
    ``user_modules``); nothing of a widget, a module, a class or a function,
    nor of the package's own objects."""
    if isinstance(value, (dict, list, tuple, set, frozenset)):
        if len(value) > _USER_HOLDING_ITEMS:
            return []
        return list(value.values() if isinstance(value, dict) else value)
    if isinstance(value, (ipywidgets.Widget, type)):
        return []
    if getattr(type(value), "__module__", None) in user_modules:
        attributes = getattr(value, "__dict__", None)
        if isinstance(attributes, dict):
            return list(attributes.values())
    return []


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
