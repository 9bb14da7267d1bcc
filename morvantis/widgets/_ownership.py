"""Who closes a widget.

Every widget has one owner: the view, form or window that made it. The owner
closes it when it replaces or drops it, and closing an owner closes what it
owns. A widget owns what it holds in its state (a box its children, every
widget its layout and style, an output area the widgets shown in it) and what
was handed to it with ``own``; an object that is no widget (a step, a view)
owns what it holds with ``own`` and closes it with ``close_owned``.

Closing follows these links only, so it takes time in proportion to the
widgets closed, however many other widgets the kernel holds.
"""

import ipywidgets

_OWNED = "_mvx_owned"
_WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"


def own(owner, *widgets):
    """Make ``owner`` the owner of ``widgets``: ``close_owned(owner)`` (or
    ``close_tree(owner)`` for a widget) closes them. Returns the first widget,
    so that a widget can be made and handed over in one expression."""
    owned = owner.__dict__.setdefault(_OWNED, [])
    for widget in widgets:
        if widget is not None:
            owned.append(widget)
    return widgets[0] if widgets else None


def disown(owner, widget):
    """Take ``widget`` back from ``owner`` without closing it."""
    owned = owner.__dict__.get(_OWNED)
    if owned:
        owner.__dict__[_OWNED] = [kept for kept in owned if kept is not widget]


def close_owned(owner):
    """Close every widget ``owner`` holds with ``own``, with its tree."""
    owned = owner.__dict__.pop(_OWNED, None) or []
    for widget in owned:
        close_tree(widget)


def close_tree(widget):
    """Close ``widget`` and every widget it owns, depth first; widgets that
    are closed already are passed by."""
    pending = [widget]
    seen = set()
    while pending:
        current = pending.pop()
        if id(current) in seen:
            continue
        seen.add(id(current))
        pending.extend(_owned_by(current))
        if isinstance(current, ipywidgets.Widget):
            if current.comm is not None:
                current.close()
        # An object of the package that is no widget closes its own.
        elif callable(getattr(current, "close_owned_widgets", None)):
            current.close_owned_widgets()


def replace_children(box, children):
    """Show ``children`` in ``box`` and close the children it showed before
    that are not among them. The box lets go of them first, so the page never
    looks for a widget that is gone."""
    kept = {id(child) for child in children}
    replaced = [child for child in box.children if id(child) not in kept]
    box.children = tuple(children)
    for child in replaced:
        close_tree(child)


def _owned_by(obj):
    owned = list(getattr(obj, "__dict__", {}).get(_OWNED, ()))
    if isinstance(obj, ipywidgets.Widget):
        for name in obj.keys:
            if name.startswith("_") and name not in ("_titles",):
                continue
            value = getattr(obj, name, None)
            if isinstance(value, ipywidgets.Widget):
                owned.append(value)
            elif isinstance(value, (list, tuple)):
                owned.extend(item for item in value if isinstance(item, ipywidgets.Widget))
        if isinstance(obj, ipywidgets.Output):
            owned.extend(_widgets_shown_in(obj))
    return owned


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
