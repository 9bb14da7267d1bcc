// TabSection: a header row of tabs above a content area; OutletManager: the
// content area, a pool of boxes that grows by nesting a new batch into the
// empty box at its end, so that no shown box has its children rewritten.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds {

namespace {

// Size of each batch that get_new_outlet nests into the last box when that box is the first empty
// one; e.g. with boxes 0..9 where 0..8 hold content, box 9 gets ten new boxes as children, the
// pool grows to 20 and box 10 is handed out.
constexpr int OUTLETS_PER_BATCH = 10;

}  // namespace

void def_tab_section(pyglue::Class<> &cls) {
    cls.def(
        "__init__",
        [](py::object self, py::object frame_keeper) {
            // The base initialiser runs before any attribute is set on self.
            pyglue::super(TabSectionClass.get(), self).attr("__init__")();
            self.attr("add_class")("morvantis-ui");
            self.attr("frame_keeper") = frame_keeper;
            frame_keeper.attr("register_tab_section")(self);
            self.attr("tab_windows") = py::list();
            self.attr("active_window") = py::none();
            py::object header = HBox.get()();
            header.attr("add_class")("morvantis-tab-header");
            self.attr("header") = header;
            self.attr("main_outlet") = OutletManagerClass.get()();
            // render reads tab_windows and header, so it must come after both are set; with no
            // tabs yet it hides the header.
            self.attr("render")();
            // The section shows, top to bottom, the browser check, the tab header row and the box
            // pool.
            self.attr("children") = list_of({BrowserCheck.get()(self), header, self.attr("main_outlet")});
        },
        py::arg("self"), py::arg("frame_keeper"));

    cls.def(
        "render",
        [](py::object self) {
            py::list tabs;
            py::object tab_windows = self.attr("tab_windows");
            for (py::handle window : tab_windows) tabs.append(window.attr("tab"));
            py::object header = self.attr("header");
            header.attr("children") = tabs;
            // The header row is hidden while there are fewer than two tabs; e.g. a single tab
            // shows only its content.
            if (py::len(tab_windows) < 2) {
                header.attr("add_class")("morvantis-hidden");
            } else {
                header.attr("remove_class")("morvantis-hidden");
            }
        },
        py::arg("self"));

    cls.def(
        "activate_tab",
        [](py::object self, py::object tab_window) {
            // Only one outlet is visible at a time: the previously active tab loses its highlight
            // and its outlet is hidden before the new one is shown.
            py::object active = self.attr("active_window");
            if (!active.is_none()) {
                active.attr("tab").attr("remove_class")("morvantis-tab-active");
                active.attr("outlet").attr("add_class")("morvantis-hidden");
            }
            tab_window.attr("tab").attr("add_class")("morvantis-tab-active");
            tab_window.attr("outlet").attr("remove_class")("morvantis-hidden");
            // The window is told it became visible, so a view that missed a DataFrame change can
            // catch up now.
            tab_window.attr("tab_got_selected")();
            self.attr("active_window") = tab_window;
            self.attr("render")();
        },
        py::arg("self"), py::arg("tab_window"));

    cls.def(
        "_get_new_active_tab_window",
        [](py::object self, py::object closed_tab_window) -> py::object {
            py::list tab_windows = self.attr("tab_windows");
            long count = static_cast<long>(py::len(tab_windows));
            // Tab windows are ordered by registration, so the neighbour chosen below is the one
            // beside it in the header.
            long old_index = tab_windows.attr("index")(closed_tab_window).cast<long>();
            // The only tab leaves no tab to show.
            if (count < 2) return py::none();
            // Closing the last tab picks its left neighbour, any other its right one; e.g. with
            // [A, B, C], closing C gives B, closing A or B gives the tab to its right.
            if (old_index >= count - 1) return tab_windows[py::int_(old_index - 1)];
            return tab_windows[py::int_(old_index + 1)];
        },
        py::arg("self"), py::arg("closed_tab_window"));

    cls.def(
        "remove_tab",
        [](py::object self, py::object tab_window) {
            // Only closing the active tab moves the selection; closing another tab leaves it as it
            // is.
            if (tab_window.equal(self.attr("active_window"))) {
                py::object new_tab_window = self.attr("_get_new_active_tab_window")(tab_window);
                if (new_tab_window.is_none()) {
                    tab_window.attr("tab").attr("remove_class")("morvantis-tab-active");
                    self.attr("active_window") = py::none();
                } else {
                    self.attr("activate_tab")(new_tab_window);
                }
            }
            // Emptying the outlet frees its box: get_new_outlet hands out the first box without
            // children, so a later tab reuses it.
            tab_window.attr("outlet").attr("children") = py::list();
            try {
                self.attr("tab_windows").attr("remove")(tab_window);
            } catch (py::error_already_set &e) {
                // A window that is not (or no longer) registered has nothing to remove.
                if (!e.matches(PyExc_Exception)) throw;
            }
            // The header is rebuilt without the closed tab and hidden again if fewer than two tabs
            // remain.
            self.attr("render")();
        },
        py::arg("self"), py::arg("tab_window"));

    cls.def(
        "add_tab",
        [](py::object self, py::object viewable, py::object closable) {
            py::object Tab = pyglue::attr_now("morvantis.widgets", "Tab");
            py::object new_tab = Tab("closable"_a = closable);
            py::object outlet = self.attr("main_outlet").attr("get_new_outlet")();
            // The window registers itself and makes its tab the active one.
            py::object tab_window = TabWindow.get()(self, viewable, new_tab, outlet);
            // Each handler is bound to this tab window, so clicking or closing a tab always acts
            // on its own window.
            new_tab.attr("on_click")(deferred_call(self, "activate_tab", py::make_tuple(tab_window)));
            new_tab.attr("on_close")(deferred_call(self, "remove_tab", py::make_tuple(tab_window)));
            // The view renders itself into the window's outlet.
            viewable.attr("render_in")(tab_window);
        },
        py::arg("self"), py::arg("viewable"), py::arg("closable") = true);

    // Appending keeps tab_windows in registration order, which is the order of the header and of
    // the neighbour choice on close.
    cls.def(
        "register_window", [](py::object self, py::object tab_window) { self.attr("tab_windows").attr("append")(tab_window); },
        py::arg("self"), py::arg("tab_window"));

    cls.def(
        "df_did_change",
        [](py::object self) {
            // Every window is told of the change, not only the visible one.
            for (py::handle window : self.attr("tab_windows")) window.attr("df_did_change")();
        },
        py::arg("self"));

    cls.def(
        "show_ui",
        [](py::object self) {
            py::object active = self.attr("active_window");
            // Repeats the selection notice for the active window so it can render any change it
            // missed; with no tabs nothing happens.
            if (!active.is_none()) active.attr("tab_got_selected")();
        },
        py::arg("self"));
}

void def_outlet_manager(pyglue::Class<> &cls) {
    cls.def(
        "__init__",
        [](py::object self) {
            pyglue::super(OutletManagerClass.get(), self).attr("__init__")();
            // The first batch is both the pool and the manager's children; later batches hang
            // below the last box of the batch before.
            self.attr("outlets") = self.attr("_new_outlets")();
            self.attr("children") = self.attr("outlets");
        },
        py::arg("self"));

    cls.def(
        "get_new_outlet",
        [](py::object self) -> py::object {
            py::object new_index = self.attr("_get_index_of_empty_outlet")();
            py::list outlets = self.attr("outlets");
            // Growth happens only when the first empty box is the last one; that box then holds
            // the new batch and is never handed out, and a handed-out box is never the last, so
            // the pool always ends in an empty box.
            if (!new_index.is_none() && new_index.cast<long>() == static_cast<long>(py::len(outlets)) - 1) {
                py::list new_outlets = self.attr("_new_outlets")();
                outlets[new_index].attr("children") = new_outlets;
                // The grown pool is built as a new list instead of appending in place to the list
                // held as outlets.
                py::list grown = builtin_list.get()(outlets);
                for (py::handle outlet : new_outlets) grown.append(outlet);
                self.attr("outlets") = grown;
                outlets = grown;
                // The caller gets the first box of the new batch, one past the box that now holds
                // it.
                new_index = py::int_(new_index.cast<long>() + 1);
            }
            return outlets[new_index];
        },
        py::arg("self"));

    cls.def(
        "_new_outlets",
        [](py::object) {
            py::list outlets;
            for (int i = 0; i < OUTLETS_PER_BATCH; ++i) outlets.append(VBox.get()());
            return outlets;
        },
        py::arg("self"));

    cls.def(
        "_get_index_of_empty_outlet",
        [](py::object self) -> py::object {
            // Boxes are scanned in order, so the lowest freed box is reused first.
            long index = 0;
            for (py::handle outlet : self.attr("outlets")) {
                if (py::len(outlet.attr("children")) == 0) return py::int_(index);
                ++index;
            }
            return py::none();
        },
        py::arg("self"));
}

}  // namespace panel_kinds
