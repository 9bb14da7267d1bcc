"""The builder of a DataFrame's interactive interface.

It is offered as ``morvantis.wrangler.create_dataframe_ui``; the notebook display
hook calls it in the background for every DataFrame it displays.
"""

import threading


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
    from morvantis.wrangler import Wrangler

    give_way = _give_way_to_the_main_thread()
    if symbols is None:
        frame_keeper = FrameKeeper(df, df_name=df_name)
    else:
        frame_keeper = FrameKeeper(df, symbols, df_name=df_name)
    give_way()
    tab_section = TabSection(frame_keeper)
    give_way()
    wrangler = Wrangler(frame_keeper=frame_keeper, parent_tabs=tab_section)
    give_way()
    tab_section.add_tab(wrangler, closable=False)
    tab_section.observe(_root_closed, names="comm")
    return tab_section


def _give_way_to_the_main_thread():
    """Built in the background (the display hook does), the interface lets
    the kernel's main thread go first between its parts: a display or the
    user's code that runs meanwhile does not wait for the whole build."""
    if threading.current_thread() is threading.main_thread():
        return lambda: None
    from morvantis.helper.utils import yield_to_main_thread

    return yield_to_main_thread


def _root_closed(change):
    if change["new"] is None:
        close_interface(change["owner"])


def close_interface(root):
    """Close every widget of the interface whose root widget is ``root``: the
    widgets it shows, the views of its tabs, and the forms of its manager's
    steps, shown or not.

    Each widget is closed by its owner (see ``morvantis.widgets._ownership``),
    so closing takes time in proportion to the interface's own widgets. A
    closed widget leaves the widget registry: nothing holds the interface any
    more once the caller lets go of ``root``.
    """
    from morvantis.widgets._ownership import close_tree, weakly_owned

    if root.__dict__.get("_mvx_closing"):
        return
    root.__dict__["_mvx_closing"] = True
    frame_keeper = getattr(root, "frame_keeper", None)
    views = []
    if frame_keeper is not None:
        # The steps of the history, and every other form made for the
        # DataFrame that is still alive (shown or not).
        views = [*frame_keeper.transformations, *frame_keeper.redo_transformations, *weakly_owned(frame_keeper)]
    close_tree(root)
    for window in list(getattr(root, "tab_windows", ())):
        close_tree(window)
    for view in views:
        close_tree(view)
