"""The main DataFrame tab: the data grid of the current DataFrame, undo and
redo, the list of steps, and a side column in which the user picks a
transformation and fills in its form.

The tab registers itself with its ``FrameKeeper``, which then tells it of every
change of the DataFrame and sends the live code export through its grid.
The transformations on offer come from ``morvantis.plugins``, so new ones
appear here without changes to this module.
"""

import html
import importlib
import inspect
import threading

import ipywidgets as widgets
from traitlets import Dict, List, Unicode

from morvantis.widgets._common import BrowserWidget
from morvantis.widgets._matching import fold_case, search_words
from morvantis._ui_builder import close_interface, close_interface_once_closed, give_way_to_the_main_thread
from morvantis._ui_builder import closed_widgets_explained, interface_is_closed
from morvantis.helper.actions import queue_of, run_in_order
from morvantis.helper.gui_outlets import (
    Window,
    get_error_message,
    has_pending_actions,
    has_waiting_actions,
    unique_objects,
)
from morvantis.helper.panel_kinds import TabViewable
from morvantis.helper.utils import log_action, log_error
from morvantis.plugins import Listed, current_definition, get_main_tab_transformations
from morvantis.widgets import Button, CloseButton
from morvantis.widgets._ownership import close_tree, making_for, replace_children, weakly_owned
from morvantis.widgets.data_grid import DataGrid
from morvantis._after_fork import renewed_in_a_child

NO_MATCH_TEXT = "No transformation matches your search."
FORM_OPEN_CLASS = "morvantis-wrangler-form-open"

# Views that open from the toolbar as closable tabs of their own:
# (button label, module, class name). The module loads at the first click.
TAB_VIEWS = [
    ("Pivot table", "morvantis.views.crosstab_panel", "CrosstabPanel"),
    ("Create plot", "morvantis.views.plot_creator", "PlotCreator"),
    ("Explore", "morvantis.viz", "Overview"),
]


class _ClosableWindow(Window):
    """A window with a title and a close control, hidden while it shows
    nothing; the close control empties and hides it. ``css_class`` names it
    in the stylesheet (its header gets the same name with "-header")."""

    css_class = ""
    close_tooltip = "Close"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.add_class(self.css_class)
        self.close_button = CloseButton(on_click=self._close_clicked, tooltip=self.close_tooltip)
        header = widgets.HBox([self.title_outlet, self.close_button])
        header.add_class(self.css_class + "-header")
        self.children = [header, self.loader_outlet, self.error_outlet, self.content_outlet]
        self.hide()

    def view_lives_on(self, view):
        """Whether a view the window drops lives on with another owner; the
        window closes the widgets of those that do not. Its owner decides."""
        return True

    def _drop_entries(self, entries):
        super()._drop_entries(entries)
        shown = self.displayed_views()
        for entry in entries:
            view = entry["view"]
            if not any(view is other for other in shown) and not self.view_lives_on(view):
                close_tree(view)

    def execution_ended(self, view):
        """The last execution of ``view`` has ended: a view the window
        dropped while it waited is closed now, unless it lives on."""
        with self.views_lock:
            if not any(view is shown for shown in self.displayed_views()) and not self.view_lives_on(view):
                close_tree(view)

    def close_views(self):
        """Drop every view of the window and hide it; while it shows an error
        the user has not closed, it stays open with that error."""
        with self.views_lock:
            while self.displayed_views():
                self.pop_view()
            if not self.has_error():
                self.hide()

    def close(self):
        """Drop every view of the window and close the widget itself."""
        with self.views_lock:  # after a render that runs now: what it made closes too
            self.hide_error()
            self.close_views()
            super().close()

    def _close_clicked(self, _button):
        with self.views_lock:
            self.hide_error()
            self.close_views()


class SideWindow(_ClosableWindow):
    """The window beside the grid that shows a transformation's form.

    It is hidden while it shows nothing; its close control empties and hides it.
    """

    css_class = "morvantis-side-window"
    close_tooltip = "Close this form"

    def _errors_removed(self):
        if not self.displayed_views() and not self.has_error():
            self.hide()  # the errors were all that the window showed


class FullParentModal(_ClosableWindow):
    """A window over the whole interface of the tab, for what a step shows
    beside its form (a value that is no DataFrame).

    It is hidden while it shows nothing; its close control empties and hides it.
    """

    css_class = "morvantis-full-parent-modal"

    def pop_view(self):
        super().pop_view()
        if not self.displayed_views():
            self.hide()


def _transformation_description(transformation_class):
    """The text that explains a transformation in the picker: its
    ``description``, else the first line of its class documentation."""
    description = getattr(transformation_class, "description", "") or ""
    if not description:
        doc = inspect.getdoc(transformation_class) or ""
        description = doc.strip().split("\n")[0]
    return description


class TransformationPicker(BrowserWidget):
    """A search input over the labels of the offered transformations and the
    list of the matching ones, each shown with its description; clicking an
    entry calls ``on_pick`` with the transformation class. Enter in the search
    input picks the first match.

    ``offered`` gives ``(label, class)`` pairs (or a mapping of labels to
    classes); a function that returns them is called again whenever the list
    is shown (``refresh``) or searched, so that the list holds the
    transformations as they are defined then. A pick from a list shown
    earlier opens what stands now for the class listed then
    (``current_definition``): a plug-in defined again opens as its newest
    definition; when none stands, ``on_gone`` is called with the label. The
    picker keeps what identifies each class it listed, not the class: a
    class that the notebook replaced or deleted can go.

    One widget: the entries (label and description, as text) go to the
    browser with its state, and the browser draws them, filters them as the
    user types (as ``matching_labels`` does) and sends the pick as the
    message {"event": "pick", "label": ...}.
    """

    _model_name = Unicode("MvxTransformationPickerModel").tag(sync=True)
    _view_name = Unicode("MvxTransformationPickerView").tag(sync=True)

    # {"label": ..., "description": ...} of each offered transformation, in the order offered.
    entries = List(Dict()).tag(sync=True)
    # The text in the search input.
    search = Unicode("").tag(sync=True)
    heading = Unicode("Add a transformation").tag(sync=True)
    placeholder = Unicode("Search transformations").tag(sync=True)
    no_match_text = Unicode(NO_MATCH_TEXT).tag(sync=True)

    def __init__(self, offered, on_pick, on_gone=None, **kwargs):
        if callable(offered):
            self._read_offer = offered
        else:
            pairs = list(dict(offered).items())  # label -> class, in the given order
            self._read_offer = lambda: pairs
        self._on_pick = on_pick
        self._on_gone = on_gone
        self._listed = {}  # every label listed so far -> what identifies the class listed last under it
        self._refresh_lock = renewed_in_a_child(threading.RLock())
        offered, entries = self._read()
        self._list(offered)
        super().__init__(entries=entries, **kwargs)
        self.add_class("morvantis-transformation-picker")
        self.observe(self._searched, names="search")
        self.on_msg(self._handle_frontend_msg)

    def _read(self):
        offered = {str(label): cls for label, cls in self._read_offer()}  # label -> class, in order
        entries = [{"label": label, "description": _transformation_description(cls)} for label, cls in offered.items()]
        return offered, entries

    def _list(self, offered):
        listed = {}
        for label, cls in offered.items():
            known = self._listed.get(label)
            listed[label] = known if known is not None and known.listed() is cls else Listed(label, cls)
        self._offered = listed  # label -> Listed, in the order offered
        self._listed.update(listed)

    def refresh(self):
        """Read what is offered now and list it; return the ``(label,
        class)`` pairs offered."""
        with self._refresh_lock:  # the list and the entries the page draws stay one
            offered, entries = self._read()
            self._list(offered)
            self.entries = entries  # sent to the page only when they changed
            return list(offered.items())

    def _searched(self, _change):
        self.refresh()

    @property
    def labels(self):
        """The labels of the offered transformations, in the order offered."""
        return [entry["label"] for entry in self.entries]

    def matching_labels(self):
        """The labels that hold every word of the search text, ignoring case
        (as ``fold_case`` compares); those that begin with the search text come
        first."""
        words = search_words(self.search)
        query = " ".join(words)
        folded = [(label, fold_case(label)) for label in self._offered]
        found = [(label, text) for label, text in folded if all(word in text for word in words)]
        return [label for label, text in sorted(found, key=lambda pair: not pair[1].startswith(query))]

    def _handle_frontend_msg(self, _widget, content, _buffers):
        if isinstance(content, dict) and content.get("event") == "pick":
            label = content.get("label")
            # A label the picker never listed picks nothing; the page may show
            # a list from before the last refresh.
            if isinstance(label, str) and label in self._listed:
                self._pick(label)

    def _pick(self, label):
        # Start over with the whole list, so that any entry can be chosen next time.
        self.search = ""
        current = current_definition(self._listed[label], self.refresh())
        if current is not None:
            self._on_pick(current)
        elif self._on_gone is not None:
            self._on_gone(label)

    def test_type(self, text):
        """Act as if the user typed ``text`` into the search input."""
        self.set_state({"search": text})

    def test_submit(self):
        """Act as if the user pressed Enter in the search input."""
        labels = self.matching_labels()
        if labels:
            self.test_pick(labels[0])

    def test_pick(self, label):
        """Act as if the user clicked the entry ``label``."""
        self._handle_frontend_msg(self, {"event": "pick", "label": label}, [])


class Wrangler(TabViewable):
    """The main DataFrame tab of a ``FrameKeeper``.

    ``grid`` shows the current DataFrame and carries the live code export to
    the front end; ``side_window_outlet`` shows the form of a transformation,
    in place of the transformation picker; ``full_parent_modal_outlet`` is a
    window over the whole tab.
    """

    def __init__(self, *, frame_keeper, parent_tabs=None, **kwargs):
        if frame_keeper is None:
            raise ValueError("Wrangler needs the FrameKeeper of its DataFrame, not None")
        super().__init__(frame_keeper=frame_keeper, parent_tabs=parent_tabs, **kwargs)
        self.grid = DataGrid()
        self.side_window_outlet = SideWindow()
        self.side_window_outlet.view_lives_on = self._step_lives_on
        self.side_window_outlet.layout.observe(self._side_window_toggled, names="display")
        self.full_parent_modal_outlet = FullParentModal()
        # The list is read anew whenever it is shown or searched.
        self.transformation_picker = TransformationPicker(
            get_main_tab_transformations, on_pick=self.open_transformation, on_gone=self._picked_plug_in_is_gone
        )
        self.undo_button = Button(description="Undo", icon="undo", on_click=self._undo_clicked)
        self.undo_button.tooltip = "Undo the last step"
        self.redo_button = Button(description="Redo", icon="repeat", on_click=self._redo_clicked)
        self.redo_button.tooltip = "Redo the step undone last"
        self.tab_view_buttons = [
            Button(description=label, on_click=self._tab_view_opener(module, class_name))
            for label, module, class_name in TAB_VIEWS
        ]
        self.steps_outlet = widgets.VBox()
        self.steps_outlet.add_class("morvantis-wrangler-steps-list")
        self._layout = self._build_layout()
        self._shown_df = None
        self._shown_steps = None
        self._undone = []
        self._show_current_state()
        frame_keeper.register_wrangler(self)

    def _build_layout(self):
        toolbar = widgets.HBox([self.undo_button, self.redo_button, *self.tab_view_buttons])
        toolbar.add_class("morvantis-wrangler-toolbar")
        side_column = widgets.VBox([self.transformation_picker, self.side_window_outlet])
        side_column.add_class("morvantis-wrangler-side")
        grid_column = widgets.VBox([self.grid])
        grid_column.add_class("morvantis-wrangler-grid")
        body = widgets.HBox([grid_column, side_column])
        body.add_class("morvantis-wrangler-body")
        self._body = body
        steps = widgets.VBox([widgets.HTML("<b>Steps</b>"), self.steps_outlet])
        steps.add_class("morvantis-wrangler-steps")
        layout = widgets.VBox([toolbar, body, steps, self.full_parent_modal_outlet])
        layout.add_class("morvantis-wrangler")
        return layout

    def render(self):
        self.set_title(self.frame_keeper.get_current_df_name())
        self.set_content(self._layout)

    # --- the DataFrame ------------------------------------------------------

    def df_did_change(self):
        """Show the new current DataFrame, its steps and what undo and redo
        can do. A form in the side window that was there before the action
        that changed the DataFrame was clicked was made for the DataFrame
        before it, so the window closes; a form the user opened after the
        click (while the action waited its turn or ran), or one whose own
        execution still waits its turn, stays with what the user typed."""
        side = self.side_window_outlet
        # A form that opens meanwhile on another thread is either not shown
        # yet or shown and rendered whole when it is looked at here.
        with side.views_lock:
            if self._show_current_state():
                views = side.displayed_views()
                clicked = queue_of(self.frame_keeper).running_mark()
                opened_since_click = clicked is not None and views and side.shown_since() > clicked
                if not opened_since_click and not (views and has_waiting_actions(views[-1])):
                    side.close_views()

    def tab_got_selected(self):
        # The tab follows every change of the DataFrame at once; the list of
        # transformations shows again, as they are defined now.
        if not self.side_window_outlet.is_visible():
            self.transformation_picker.refresh()

    def _show_current_state(self):
        """Bring grid, title, steps and buttons up to date; return whether
        anything had changed since they were last brought up to date."""
        with making_for(None):  # the interface's, also when a plug-in's code asked for the change
            return self._show_state_of(self.frame_keeper)

    def _show_state_of(self, keeper):
        df = keeper.get_current_df()
        steps = list(keeper.transformations)
        # The manager tells the tab twice of each change: directly and through
        # the tab section.
        undone = list(keeper.redo_transformations)
        if df is self._shown_df and _same_objects(steps, self._shown_steps) and _same_objects(undone, self._undone):
            return False
        discarded = [step for step in [*(self._shown_steps or []), *self._undone]
                     if not any(step is kept for kept in [*steps, *undone])]
        self._shown_df, self._shown_steps, self._undone = df, steps, undone
        for step in unique_objects(discarded):
            self._close_discarded_step(step)
        self.grid.set_df(df)
        self.set_title(keeper.get_current_df_name())
        replace_children(self.steps_outlet, [keeper.render_steps()])
        self.undo_button.disabled = not keeper.undo_is_possible()
        self.redo_button.disabled = not keeper.redo_is_possible()
        return True

    def _close_discarded_step(self, step):
        """A step left the history and the redo list (an undone step that a
        new step replaced): none can bring it back, so its form closes now,
        unless the side window shows it or an execution of it waits or runs
        (the window closes it when it drops it or when that has ended)."""
        if any(step is shown for shown in self.side_window_outlet.displayed_views()):
            return
        if not has_pending_actions(step):
            close_tree(step)

    def _step_lives_on(self, step):
        """A form the side window drops lives on while it stands in the
        history (to be edited again) or while its execute waits or runs."""
        keeper = self.frame_keeper
        listed = [*keeper.transformations, *keeper.redo_transformations]
        return any(step is other for other in listed) or has_pending_actions(step)

    def _undo_clicked(self, _button):
        log_action("general", "Wrangler", "click undo button")
        # In turn with the steps clicked before: it undoes the step last then.
        keeper = self.frame_keeper
        run_in_order(keeper, self._run_safely, keeper.undo, keeper.undo_is_possible)

    def _redo_clicked(self, _button):
        log_action("general", "Wrangler", "click redo button")
        keeper = self.frame_keeper
        run_in_order(keeper, self._run_safely, keeper.redo, keeper.redo_is_possible)

    # --- views in tabs of their own --------------------------------------------

    def open_tab_view(self, module, class_name):
        """Open the view ``class_name`` of ``module`` on this tab's DataFrame
        as a new closable tab, which becomes the selected one."""
        log_action("general", "Wrangler", "open tab view", name=class_name)
        if interface_is_closed(self):
            return  # a closed interface shows nothing new

        def create_and_show():
            if self.parent_tabs is None:
                raise ValueError("This tab is not shown among tabs, so it cannot open a view in a new tab")
            view_class = getattr(importlib.import_module(module), class_name)
            view = view_class(frame_keeper=self.frame_keeper, parent_tabs=self.parent_tabs)
            self.parent_tabs.add_tab(view)

        self._run_safely(create_and_show)

    def _tab_view_opener(self, module, class_name):
        def clicked(_button):
            self.open_tab_view(module, class_name)

        return clicked

    # --- transformations ----------------------------------------------------

    def open_transformation(self, transformation_class):
        """Create a transformation of ``transformation_class`` for the current
        DataFrame and show its form in the side window."""
        log_action("general", "Wrangler", "open transformation", name=transformation_class.__name__)
        if interface_is_closed(self):
            return  # a closed interface shows nothing new

        def create_and_show():
            self.display_transformation(transformation_class(frame_keeper=self.frame_keeper))

        self._run_safely(create_and_show)

    def _picked_plug_in_is_gone(self, label):
        # A list shown before the class was deleted or defined again offered
        # it; no class of that name is a plug-in now.
        log_action("general", "Wrangler", "pick a plug-in that is gone", name=label)
        if interface_is_closed(self):
            return
        self.side_window_outlet.show_error(
            f"“{html.escape(label)}” is no plug-in any more: its class was deleted or defined again as no plug-in. "
            "The list shows the transformations as they are defined now."
        )

    def display_transformation(self, transformation, push=False):
        """Show the form of ``transformation`` in the side window: in place of
        what it shows, or with ``push`` on top of it. Raises MorvantisError
        when the form shows a widget that was closed."""
        # Showing the form takes away the error of its earlier attempt; the
        # errors of other steps stay until the user closes them.
        show = transformation.add_to if push else transformation.render_in
        with closed_widgets_explained():
            show(self.side_window_outlet)

    def _side_window_toggled(self, _change=None):
        # The picker and an open form share the side column; the column is
        # narrow, and the grid takes the width, while no form is open.
        if self.side_window_outlet.is_visible():
            self.transformation_picker.add_class("morvantis-hidden")
            self._body.add_class(FORM_OPEN_CLASS)
        else:
            self.transformation_picker.refresh()  # the list shows again: as defined now
            self.transformation_picker.remove_class("morvantis-hidden")
            self._body.remove_class(FORM_OPEN_CLASS)

    def _run_safely(self, action, is_possible=None, source=None):
        """Run ``action`` unless ``is_possible`` says no; an error is shown
        in the side window instead of getting lost in a widget callback (as
        the error of ``source``, a form: showing that form takes it away).
        What it makes is the interface's, also when a plug-in's form asks
        for it (it opens a tab, say)."""
        try:
            with making_for(None):
                if is_possible is None or is_possible():
                    action()
        except Exception as error:
            message = get_error_message(self, error)
            log_error("general", self, message, error=error)
            self.side_window_outlet.show_error(message, source=source)
            self.side_window_outlet.show()


def _same_objects(first, second):
    return second is not None and len(first) == len(second) and all(a is b for a, b in zip(first, second))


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
    # An interface is its own, whoever's code asks for it (a plug-in's form
    # that opens one closes nothing of it).
    with making_for(None):
        return _build_dataframe_ui(df, symbols, df_name)


def _build_dataframe_ui(df, symbols, df_name):
    # Imported here: the compiled manager loads only when an interface is
    # actually built.
    from morvantis.frame_keeper import FrameKeeper
    from morvantis.helper.panel_kinds import TabSection

    give_way = give_way_to_the_main_thread()
    if symbols is None:
        frame_keeper = FrameKeeper(df, df_name=df_name)
    else:
        frame_keeper = FrameKeeper(df, symbols, df_name=df_name)
    give_way()
    tab_section = None
    try:
        tab_section = TabSection(frame_keeper)
        give_way()
        wrangler = Wrangler(frame_keeper=frame_keeper, parent_tabs=tab_section)
        give_way()
        tab_section.add_tab(wrangler, closable=False)
        tab_section.observe(close_interface_once_closed, names="comm")
    except BaseException:
        # A build that fails halfway (its widgets closed under it, say)
        # leaves nothing open.
        if tab_section is not None:
            close_interface(tab_section)
        for view in weakly_owned(frame_keeper):
            close_tree(view)
        raise
    return tab_section
