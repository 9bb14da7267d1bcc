"""The builder of a DataFrame's interactive interface.

It is offered as ``morvantis.wrangler.create_dataframe_ui``; the notebook display
hook calls it in the background for every DataFrame it displays.
"""


def create_dataframe_ui(df, symbols=None, origin=None, df_name=None):
    """Build the morvantis interface of ``df`` and return it.

    The interface is a ``TabSection`` whose first, unclosable tab is the main
    DataFrame tab; a new ``FrameKeeper`` owns the work on ``df``.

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

    if symbols is None:
        frame_keeper = FrameKeeper(df, df_name=df_name)
    else:
        frame_keeper = FrameKeeper(df, symbols, df_name=df_name)
    tab_section = TabSection(frame_keeper)
    wrangler = Wrangler(frame_keeper=frame_keeper, parent_tabs=tab_section)
    tab_section.add_tab(wrangler, closable=False)
    return tab_section
