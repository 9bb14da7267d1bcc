// TabSection: a header row of tabs above a content area (an OutletManager).
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds::tab_section {

using Self = pyglue::Self<TabSection>;

void init(Self self, py::object frame_keeper) {
    self.super().attr("__init__")();
    self.attr("add_class")("morvantis-ui");
    self.attr("frame_keeper") = frame_keeper;
    frame_keeper.attr("register_tab_section")(self);
    self.attr("tab_windows") = py::list();
    self.attr("active_window") = py::none();
    py::object header = names::HBox();
    header.attr("add_class")("morvantis-tab-header");
    self.attr("header") = header;
    self.attr("main_outlet") = class_object<OutletManager>()();
    self.attr("render")();
    self.attr("children") = list_of({names::BrowserCheck(self), header, self.attr("main_outlet")});
}

void render(Self self) {
    py::list tabs;
    py::object tab_windows = self.attr("tab_windows");
    for (py::handle window : tab_windows) tabs.append(window.attr("tab"));
    py::object header = self.attr("header");
    header.attr("children") = tabs;
    if (py::len(tab_windows) < 2) {
        header.attr("add_class")("morvantis-hidden");
    } else {
        header.attr("remove_class")("morvantis-hidden");
    }
}

void activate_tab(Self self, py::object tab_window) {
    py::object active = self.attr("active_window");
    if (!active.is_none()) {
        active.attr("tab").attr("remove_class")("morvantis-tab-active");
        active.attr("outlet").attr("add_class")("morvantis-hidden");
    }
    tab_window.attr("tab").attr("add_class")("morvantis-tab-active");
    tab_window.attr("outlet").attr("remove_class")("morvantis-hidden");
    tab_window.attr("tab_got_selected")();
    self.attr("active_window") = tab_window;
    self.attr("render")();
}

py::object get_new_active_tab_window(Self self, py::object closed_tab_window) {
    py::list tab_windows = self.attr("tab_windows");
    long count = static_cast<long>(py::len(tab_windows));
    long old_index = tab_windows.attr("index")(closed_tab_window).cast<long>();
    // The only tab leaves no tab to show.
    if (count < 2) return py::none();
    if (old_index >= count - 1) return tab_windows[py::int_(old_index - 1)];
    return tab_windows[py::int_(old_index + 1)];
}

void remove_tab(Self self, py::object tab_window) {
    if (tab_window.equal(self.attr("active_window"))) {
        py::object new_tab_window = self.attr("_get_new_active_tab_window")(tab_window);
        if (new_tab_window.is_none()) {
            tab_window.attr("tab").attr("remove_class")("morvantis-tab-active");
            self.attr("active_window") = py::none();
        } else {
            self.attr("activate_tab")(new_tab_window);
        }
    }
    tab_window.attr("outlet").attr("children") = py::list();
    bool registered = true;
    try {
        self.attr("tab_windows").attr("remove")(tab_window);
    } catch (py::error_already_set &e) {
        // A window that is not (or no longer) registered has nothing to remove.
        if (!e.matches(PyExc_Exception)) throw;
        registered = false;
    }
    self.attr("render")();
    if (registered) {
        // The section made the window and its tab: once neither is shown,
        // they close with the view they held.
        names::close_tree(tab_window.attr("tab"));
        names::close_tree(tab_window);
    }
}

void add_tab(Self self, py::object viewable, py::object closable) {
    // A tab is the interface's, also when a plug-in's code opened it.
    MakingFor nobody{py::none()};
    // A closed interface shows nothing new: a view handed over after the
    // close (by a build that ended after it) is closed instead of shown.
    if (pyglue::truthy(names::section_is_closed(self))) {
        names::close_tree(viewable);
        return;
    }
    py::object new_tab = names::Tab("closable"_a = closable);
    py::object outlet = self.attr("main_outlet").attr("get_new_outlet")();
    // The window registers itself and makes its tab the active one.
    py::object tab_window = names::TabWindow(self, viewable, new_tab, outlet);
    new_tab.attr("on_click")(deferred_call(self, "activate_tab", py::make_tuple(tab_window)));
    new_tab.attr("on_close")(deferred_call(self, "remove_tab", py::make_tuple(tab_window)));
    viewable.attr("render_in")(tab_window);
}

void register_window(Self self, py::object tab_window) { self.attr("tab_windows").attr("append")(tab_window); }

void df_did_change(Self self) {
    // The tabs' refresh is the interface's, also when a plug-in's code changed the DataFrame.
    MakingFor nobody{py::none()};
    for (py::handle window : self.attr("tab_windows")) window.attr("df_did_change")();
}

void show_ui(Self self) {
    py::object active = self.attr("active_window");
    if (!active.is_none()) active.attr("tab_got_selected")();
}

}  // namespace panel_kinds::tab_section

namespace panel_kinds {

void define_TabSection(pyglue::Module &mod) {
    using namespace tab_section;
    pyglue::Class<TabSection>(mod, "TabSection", {names::VBox}, "The tab container of one DataFrame's interface.")
        .method("__init__", &init, "Create the section of frame_keeper's interface and register it there.",
                py::arg("frame_keeper"))
        .method("render", &render, "Show the tabs in the header row, which is hidden while fewer than two are open.")
        .method("activate_tab", &activate_tab, "Show tab_window's tab and content; hide the active one's.",
                py::arg("tab_window"))
        .method("_get_new_active_tab_window", &get_new_active_tab_window,
                "The window to activate when closed_tab_window closes: its right neighbour, else its left one.",
                py::arg("closed_tab_window"))
        .method("remove_tab", &remove_tab, "Close tab_window's tab; a neighbour becomes active in its place.",
                py::arg("tab_window"))
        .method("add_tab", &add_tab, "Add viewable as a new tab (with a close button if closable) and render it.",
                py::arg("viewable"), py::arg("closable") = true)
        .method("register_window", &register_window, "Add tab_window to the section's windows.", py::arg("tab_window"))
        .method("df_did_change", &df_did_change, "Tell every tab that the DataFrame changed.")
        .method("show_ui", &show_ui, "Let the active tab catch up with changes of the DataFrame.")
        .finish();
}

}  // namespace panel_kinds
