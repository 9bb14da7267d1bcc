"""The builder of a DataFrame's interactive interface.

It is offered as ``morvantis.wrangler.create_dataframe_ui``; the notebook display
hook calls it in the background for every DataFrame it displays.
"""

import gc
import threading
import time
import types

from morvantis.helper.utils import main_thread_has_priority

# Objects of these packages make up an interface; the search for the widgets
# of one follows their references and no others (not into the user's
# namespace, the DataFrames or any module).
_INTERFACE_PACKAGES = ("morvantis", "ipywidgets", "traitlets")


def create_dataframe_ui(df, symbols=None, origin=None, df_name=None):
    """Build the morvantis interface of ``df`` and return it.

    The interface is a ``TabSection`` whose first, unclosable tab is the main
    DataFrame tab; a new ``FrameKeeper`` owns the work on ``df``. Closing the
    returned widget closes every widget of the interface, so that the
    ``FrameKeeper`` and the DataFrames of its steps can be freed.

    ``symbols``: the user's namespace (the notebook's when None or empty).
    ``origin``: who asks for the interface, e.g. "notebook_render_hook"; it
    does not change what is built.
    ``df_name``: the variable name of ``df``; guessed from ``symbols`` when None.
    """
    # Imported here: the compiled core and the grid load only when an
    # interface is actually built.
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.helper.panel_kinds import TabSection
    from morvantis.helper.utils import yield_to_main_thread
    from morvantis.wrangler import Wrangler

    with _giving_way_to_the_main_thread(yield_to_main_thread):
        if symbols is None:
            frame_keeper = FrameKeeper(df, df_name=df_name)
        else:
            frame_keeper = FrameKeeper(df, symbols, df_name=df_name)
        tab_section = TabSection(frame_keeper)
        wrangler = Wrangler(frame_keeper=frame_keeper, parent_tabs=tab_section)
        tab_section.add_tab(wrangler, closable=False)
    tab_section.observe(_root_closed, names="comm")
    return tab_section


# Built off the main thread (the display hook builds in the background), the
# interface gives way to the main thread (the next display, the user's code)
# as it makes its widgets, at most every GIVE_WAY_EVERY seconds.
GIVE_WAY_EVERY = 0.002
_build = threading.local()
_chained_callback = None


class _giving_way_to_the_main_thread:
    def __init__(self, give_way):
        self._give_way = give_way

    def __enter__(self):
        if threading.current_thread() is not threading.main_thread():
            _install_construction_callback()
            _build.give_way, _build.next_time = self._give_way, time.perf_counter()
        return self

    def __exit__(self, *exc_info):
        _build.give_way = None
        return False


def _install_construction_callback():
    global _chained_callback
    import ipywidgets

    current = ipywidgets.Widget._widget_construction_callback
    if current is not _widget_constructed:
        _chained_callback = current
        ipywidgets.Widget.on_widget_constructed(_widget_constructed)


def _widget_constructed(widget):
    if _chained_callback is not None:
        _chained_callback(widget)
    give_way = getattr(_build, "give_way", None)
    if give_way is not None and (time.perf_counter() >= _build.next_time or main_thread_has_priority()):
        give_way()
        _build.next_time = time.perf_counter() + GIVE_WAY_EVERY


def _root_closed(change):
    if change["new"] is None:
        close_interface(change["owner"])


def close_interface(root):
    """Close every widget of the interface whose root widget is ``root``: the
    widgets it shows, and those of its manager's steps and forms, shown or not.

    A widget belongs to the interface when it refers, directly or through its
    callbacks and child widgets, to the root, its manager, or a view or step
    of that manager. A closed widget leaves the widget registry, so nothing
    holds the interface any more once the caller lets go of ``root``.
    """
    frame_keeper = getattr(root, "frame_keeper", None)
    anchors = [root]
    skip = set()
    if frame_keeper is not None:
        anchors.append(frame_keeper)
        anchors.extend(_objects_with_attribute(frame_keeper, "frame_keeper"))
        # The user's namespace and DataFrame are the user's, not the interface's.
        skip.update(id(getattr(frame_keeper, name, None)) for name in ("symbols", "df"))
    anchor_ids = {id(anchor) for anchor in anchors}
    registered = [widget for widget in list(_registered_widgets().values()) if widget.comm is not None]
    # The widgets that hold the interface, as the callbacks of an abandoned
    # form hold its step, directly or through the widgets inside them ...
    holding = {id(widget) for widget in registered if id(widget) in anchor_ids}
    links = {}
    for widget in registered:
        reaches_anchor, referred = _refers_to(widget, anchor_ids, skip)
        if reaches_anchor:
            holding.add(id(widget))
        links[id(widget)] = referred
    changed = True
    while changed:
        changed = False
        for widget in registered:
            if id(widget) not in holding and not holding.isdisjoint(links[id(widget)]):
                holding.add(id(widget))
                changed = True
    # ... and every widget that they, the manager and its views hold.
    seeds = anchors + [widget for widget in registered if id(widget) in holding]
    for widget in _widgets_reachable_from(seeds, skip):
        if widget.comm is not None:
            widget.close()


def _registered_widgets():
    """The registry of open widgets (model id -> widget)."""
    from ipywidgets.widgets import widget as widget_module

    registry = getattr(widget_module, "_instances", None)
    if registry is None:  # an ipywidgets that keeps it elsewhere
        return widget_module.Widget.widgets
    return registry


def _belongs_to_package(obj):
    module = getattr(type(obj), "__module__", None)
    return isinstance(module, str) and module.split(".", 1)[0] in _INTERFACE_PACKAGES and not isinstance(obj, type)


def _objects_with_attribute(value, name):
    """The objects of the interface's packages whose attribute ``name`` is ``value``."""
    found = []
    for holder in gc.get_referrers(value):
        if isinstance(holder, dict) and holder.get(name) is value:
            found.extend(owner for owner in gc.get_referrers(holder)
                         if getattr(owner, "__dict__", None) is holder and _belongs_to_package(owner))
    return found


def _refers_to(widget, anchors, skip):
    """Whether ``widget`` refers to an anchor through objects that are not
    widgets, and the ids of the other widgets it refers to."""
    import ipywidgets

    seen = set(skip)
    seen.add(id(widget))
    pending = gc.get_referents(widget)
    referred = set()
    while pending:
        obj = pending.pop()
        if id(obj) in seen:
            continue
        seen.add(id(obj))
        if id(obj) in anchors:
            return True, referred
        if isinstance(obj, ipywidgets.Widget):
            referred.add(id(obj))  # followed through its own entry
        else:
            pending.extend(_followed_referents(obj))
    return False, referred


def _widgets_reachable_from(seeds, skip):
    import ipywidgets

    seen = set(skip)
    pending = list(seeds)
    found = []
    while pending:
        obj = pending.pop()
        if id(obj) in seen:
            continue
        seen.add(id(obj))
        if isinstance(obj, ipywidgets.Widget):
            found.append(obj)
        pending.extend(_followed_referents(obj))
    return found


def _followed_referents(obj):
    """What the search follows from ``obj``: items of containers, the object
    of a bound method, what a function closes over (not its module's
    globals), and the attributes of the interface packages' objects."""
    if isinstance(obj, (list, tuple, set, frozenset)):
        return list(obj)
    if isinstance(obj, dict):
        return list(obj.values())
    if isinstance(obj, types.MethodType):
        return [obj.__self__]
    if isinstance(obj, types.FunctionType):
        return [cell.cell_contents for cell in obj.__closure__ or () if _cell_is_set(cell)]
    if _belongs_to_package(obj):
        return gc.get_referents(obj)
    return []


def _cell_is_set(cell):
    try:
        cell.cell_contents
    except ValueError:
        return False
    return True
