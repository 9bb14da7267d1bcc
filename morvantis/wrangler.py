"""The main DataFrame tab: the data grid of the current DataFrame and a side
window in which a transformation shows its form.

The tab registers itself with its ``FrameKeeper``, which then tells it of every
change of the DataFrame and sends the live code export through its grid.
"""

import ipywidgets as widgets

from morvantis.helper.gui_outlets import Window
from morvantis.helper.panel_kinds import TabViewable
from morvantis.widgets.data_grid import DataGrid


class Wrangler(TabViewable):
    """The main DataFrame tab of a ``FrameKeeper``.

    ``grid`` shows the current DataFrame and carries the live code export to
    the front end; ``side_window_outlet`` shows the form of a transformation.
    """

    def __init__(self, *, frame_keeper, parent_tabs=None, **kwargs):
        if frame_keeper is None:
            raise ValueError("Wrangler needs the FrameKeeper of its DataFrame, not None")
        super().__init__(frame_keeper=frame_keeper, parent_tabs=parent_tabs, **kwargs)
        self.grid = DataGrid()
        self.side_window_outlet = Window()
        self.side_window_outlet.add_class("morvantis-side-window")
        self.grid.set_df(frame_keeper.get_current_df())
        frame_keeper.register_wrangler(self)

    def render(self):
        self.set_title(self.frame_keeper.get_current_df_name())
        self.set_content(widgets.HBox([self.grid, self.side_window_outlet]))

    def df_did_change(self):
        """Show the current DataFrame at once: the grid is the tab's content."""
        self.grid.set_df(self.frame_keeper.get_current_df())
        self.set_title(self.frame_keeper.get_current_df_name())

    def tab_got_selected(self):
        pass  # the grid follows every change already

    def display_transformation(self, transformation):
        """Show the form of ``transformation`` in the side window."""
        transformation.add_to(self.side_window_outlet)

from morvantis._ui_builder import create_dataframe_ui  # noqa: E402,F401
