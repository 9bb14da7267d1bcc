// ToggleRow: the row above a displayed DataFrame that switches between the
// static HTML table and the interactive interface.
#include "setup/notebook_render_hook/names.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace render_hook {

struct ToggleRow;
using RowSelf = pyglue::Self<ToggleRow>;

namespace toggle_row {

const char *const TOGGLE_ROW_DOC =
    "The row above a displayed DataFrame.\n"
    "\n"
    "Its one button switches the DataFrame's box between the static HTML table\n"
    "and the morvantis interface. The interface is built in the background; until\n"
    "it arrives through `register_ui` the row shows a loading text in its place.\n"
    "The user's last choice is kept in `morvantis.config.SHOW_MORVANTIS_UI`, so the\n"
    "next displayed DataFrame opens on that side.";

using names::close_tree;

// Show `widget` in `box` and close what the box showed before (unless it is
// `widget` itself): the box lets go of it first, so the page never looks up a
// widget that is gone.
void show_in_place_of(py::handle box, py::object widget) {
    py::tuple replaced = box.attr("children");
    box.attr("children") = py::make_tuple(widget);
    for (py::handle old : replaced) {
        if (!old.is(widget)) close_tree(old);
    }
}

void set_switch(const char *name, bool value) { py::setattr(names::config.get(), name, py::bool_(value)); }

// ------------------------------------------------------------ click handlers

// Handlers hold the row weakly: the row holds its header button and the button
// holds the handler, and a strong reference inside a C++ closure would hide
// that cycle from the collector.  A handler of a row that is gone does nothing.

void show_static_html_clicked(const py::weakref &row_ref) {
    py::object self = row_ref();
    if (self.is_none()) return;
    self.attr("show_morvantis_ui") = py::bool_(false);
    set_switch("SHOW_MORVANTIS_UI", false);
    self.attr("render")();
    try {
        names::log_action("general", "JupyterCell", "click 'Show static HTML' button");
    } catch (py::error_already_set &) {
        // The usage log must never break the switch.
    }
}

void show_morvantis_ui_clicked(const py::weakref &row_ref) {
    py::object self = row_ref();
    if (self.is_none()) return;
    self.attr("show_morvantis_ui") = py::bool_(true);
    set_switch("SHOW_MORVANTIS_UI", true);
    set_switch("SHOW_NEW_VERSION_NOTIFICATION", false);
    self.attr("render")();
    self.attr("_maybe_notify_morvantis_ui")();
    names::log_action("general", "JupyterCell", "click 'Show morvantis UI' button");
}

// The row owns its header, the outlet of the interface and what the outlet
// shows: they close with it, also when the interface arrives later.
void row_closed(const py::weakref &row_ref, py::dict change) {
    if (!change["new"].is_none()) return;
    py::object self = row_ref();
    if (self.is_none()) return;
    self.attr("_close_parts")();
}

// ------------------------------------------------------------ methods

void init(RowSelf self, py::object df, py::object df_outlet, py::object static_html, py::object morvantis_ui,
          py::object show_morvantis_ui) {
    self.super().attr("__init__")();
    self.attr("df") = df;
    self.attr("show_morvantis_ui") = show_morvantis_ui;
    self.attr("loading") = py::bool_(true);
    self.attr("static_html") = static_html;
    // Text of the error when the interface could not be built, else None.
    self.attr("build_error") = py::none();
    if (morvantis_ui.is_none()) morvantis_ui = self.attr("_get_loading_widget")();
    self.attr("morvantis_ui") = morvantis_ui;
    self.attr("morvantis_ui_outlet") = names::widgets.attr("VBox")(py::make_tuple(morvantis_ui));
    self.attr("render")();
    df_outlet.attr("children") = py::make_tuple(static_html, self.attr("morvantis_ui_outlet"));
    self.attr("observe")(pyglue::local_function(
                             "ToggleRow.__init__", "row_closed",
                             [](py::weakref row_ref, py::dict change) { row_closed(row_ref, change); },
                             "Closes what the row holds once the row is closed.", pyglue::bound(py::weakref(self)),
                             py::arg("change")),
                         "names"_a = "comm");
}

void close_parts(RowSelf self) {
    close_tree(self.attr("morvantis_ui_outlet"));
    close_tree(self.attr("morvantis_ui"));
    py::tuple header = self.attr("children");
    for (py::handle widget : header) close_tree(widget);
}

py::object get_loading_widget(RowSelf) { return names::widgets.attr("HTML")("morvantis is loading ..."); }

py::object get_show_static_html_button(RowSelf self) {
    py::object on_click = pyglue::local_function(
        "ToggleRow._get_show_static_html_button", "on_click",
        [](py::weakref row_ref, py::object /*button*/) { show_static_html_clicked(row_ref); },
        "Shows the static HTML table.", pyglue::bound(py::weakref(self)), py::arg("button"));
    py::list css_classes;
    css_classes.append("morvantis-button-secondary-outline");
    return names::Button("description"_a = "Show static HTML", "css_classes"_a = css_classes, "on_click"_a = on_click);
}

py::object get_show_morvantis_button(RowSelf self) {
    if (!self.attr("build_error").is_none()) return self.attr("_get_build_error_widget")();
    if (pyglue::truthy(self.attr("loading"))) return self.attr("_get_loading_widget")();
    py::object on_click = pyglue::local_function(
        "ToggleRow._get_show_morvantis_button", "on_click",
        [](py::weakref row_ref, py::object /*button*/) { show_morvantis_ui_clicked(row_ref); },
        "Shows the morvantis interface.", pyglue::bound(py::weakref(self)), py::arg("button"));
    py::list css_classes;
    css_classes.append("morvantis-show-ui-button");
    return names::Button("description"_a = "Show morvantis UI", "style"_a = "primary", "css_classes"_a = css_classes,
                         "on_click"_a = on_click);
}

void render(RowSelf self) {
    py::object header;
    if (pyglue::truthy(self.attr("show_morvantis_ui"))) {
        header = self.attr("_get_show_static_html_button")();
        self.attr("static_html").attr("add_class")("morvantis-hidden");
        self.attr("morvantis_ui_outlet").attr("remove_class")("morvantis-hidden");
    } else {
        header = self.attr("_get_show_morvantis_button")();
        self.attr("static_html").attr("remove_class")("morvantis-hidden");
        self.attr("morvantis_ui_outlet").attr("add_class")("morvantis-hidden");
    }
    show_in_place_of(self, header);
}

void maybe_notify_morvantis_ui(RowSelf self) {
    try {
        self.attr("morvantis_ui").attr("show_ui")();
    } catch (py::error_already_set &e) {
        // An interface without show_ui is no error.
        if (!e.matches(PyExc_AttributeError)) throw;
    }
}

void register_ui(RowSelf self, py::object morvantis_ui) {
    if (is_closed(self)) {
        // Built after its display was closed: shown nowhere.
        close_tree(morvantis_ui);
        return;
    }
    self.attr("morvantis_ui") = morvantis_ui;
    show_in_place_of(self.attr("morvantis_ui_outlet"), morvantis_ui);
    self.attr("loading") = py::bool_(false);
    self.attr("build_error") = py::none();
    self.attr("render")();
    self.attr("_maybe_notify_morvantis_ui")();
}

py::object get_build_error_widget(RowSelf self) {
    std::string text = "The morvantis interface could not be built: <code>" +
                       pyglue::html_escape(self.attr("build_error")) + "</code>";
    return names::notification(text, "type"_a = "error");
}

// The background build failed: the row says so, with the error, in place of
// the loading text, and the static table stays reachable.
void show_build_error(RowSelf self, py::object error) {
    if (is_closed(self)) return;  // nobody to tell
    std::string type_name = pyglue::str(py::type::of(error).attr("__name__"));
    std::string message = pyglue::str(error);
    self.attr("build_error") = py::str(message.empty() ? type_name : type_name + ": " + message);
    py::object error_widget = self.attr("_get_build_error_widget")();
    self.attr("morvantis_ui") = error_widget;
    show_in_place_of(self.attr("morvantis_ui_outlet"), error_widget);
    self.attr("render")();
}

}  // namespace toggle_row

void define_ToggleRow(pyglue::Module &mod) {
    using namespace toggle_row;
    pyglue::Class<ToggleRow>(mod, "ToggleRow", {names::widgets.attr("HBox")}, TOGGLE_ROW_DOC)
        .method("__init__", &init,
                "Make the row for `df` and put the static table `static_html` and the interface's outlet into "
                "`df_outlet`; `morvantis_ui` defaults to a loading text.",
                py::arg("df"), py::arg("df_outlet"), py::arg("static_html"), py::arg("morvantis_ui") = py::none(),
                py::arg("show_morvantis_ui") = false)
        .method("_close_parts", &close_parts,
                "Close the header, the interface's outlet and the interface: the row is closed.")
        .method("_get_loading_widget", &get_loading_widget, "A text that says the interface is loading.")
        .method("_get_show_static_html_button", &get_show_static_html_button,
                "The button that switches to the static HTML table.")
        .method("_get_show_morvantis_button", &get_show_morvantis_button,
                "The button that switches to the interface; the loading text or the build error while there "
                "is no interface.")
        .method("render", &render, "Show the side that `show_morvantis_ui` picks, with the header that leads to "
                                   "the other side.")
        .method("_maybe_notify_morvantis_ui", &maybe_notify_morvantis_ui,
                "Tell the interface that it is shown, if it has a `show_ui`.")
        .method("register_ui", &register_ui, "Put the built interface `morvantis_ui` in place of the loading text.",
                py::arg("morvantis_ui"))
        .method("_get_build_error_widget", &get_build_error_widget, "A message with the error of the failed build.")
        .method("_show_build_error", &show_build_error,
                "Show that the interface could not be built because of `error`.", py::arg("error"))
        .finish();
}

}  // namespace render_hook
