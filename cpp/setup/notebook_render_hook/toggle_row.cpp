// ToggleRow: the row above a displayed DataFrame that switches between the
// static HTML table and the interactive interface.
#include "setup/notebook_render_hook/render_hook.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace render_hook {

namespace {

const char *const TOGGLE_ROW_DOC =
    "The row above a displayed DataFrame.\n"
    "\n"
    "Its one button switches the DataFrame's box between the static HTML table\n"
    "and the morvantis interface. The interface is built in the background; until\n"
    "it arrives through `register_ui` the row shows a loading text in its place.\n"
    "The user's last choice is kept in `morvantis.config.SHOW_MORVANTIS_UI`, so the\n"
    "next displayed DataFrame opens on that side.";

// The row that a click handler acts on.  Handlers hold the row weakly: the row
// holds its header button and the button holds the handler, and a strong
// reference inside a C++ closure would hide that cycle from the collector.
py::object row_of(const py::weakref &row_ref) { return row_ref(); }

}  // namespace

// Builds ToggleRow as a subclass of widgets.HBox, so `widgets` must already be bound when this
// runs. Each method below is defined on the class before `finish` binds ToggleRowClass.
void define_toggle_row(pyglue::Module &mod) {
    py::object HBox = widgets.obj().attr("HBox");
    pyglue::Class row(mod, "ToggleRow", {HBox}, TOGGLE_ROW_DOC);

    row.def(
        "__init__",
        [](py::object self, py::object df, py::object df_outlet, py::object static_html, py::object morvantis_ui,
           py::object show_morvantis_ui) {
            // The super call reads ToggleRowClass, so no row can be made before `finish` has run.
            // HBox starts with no children here; `render` fills them in.
            pyglue::super(ToggleRowClass.get(), self).attr("__init__")();
            self.attr("df") = df;
            self.attr("show_morvantis_ui") = show_morvantis_ui;
            // The row counts as loading until `register_ui` delivers the interface, even when a
            // ready `morvantis_ui` is passed in.
            self.attr("loading") = py::bool_(true);
            self.attr("static_html") = static_html;
            // Text of the error when the interface could not be built, else None.
            self.attr("build_error") = py::none();
            // With no interface given, the loading text takes its place, both in the outlet and as
            // the header while the row is loading.
            if (morvantis_ui.is_none()) morvantis_ui = self.attr("_get_loading_widget")();
            self.attr("morvantis_ui") = morvantis_ui;
            // The interface sits in its own VBox. `register_ui` and `_show_build_error` then swap
            // only the VBox's children, and `df_outlet` keeps the same two boxes.
            self.attr("morvantis_ui_outlet") = widgets.obj().attr("VBox")(py::make_tuple(morvantis_ui));
            // Render runs before the boxes go into `df_outlet`, so the hidden class is already on
            // the right box when they first appear.
            self.attr("render")();
            // Both sides stay in `df_outlet` at all times; switching only moves the
            // "morvantis-hidden" class between them.
            df_outlet.attr("children") = py::make_tuple(static_html, self.attr("morvantis_ui_outlet"));
        },
        py::arg("self"), py::arg("df"), py::arg("df_outlet"), py::arg("static_html"),
        py::arg("morvantis_ui") = py::none(), py::arg("show_morvantis_ui") = false);

    row.def(
        "_get_loading_widget", [](py::object) { return widgets.obj().attr("HTML")("morvantis is loading ..."); },
        py::arg("self"));

    // Computed once at definition and captured by value, so each button made later shares this
    // qualname, for example "ToggleRow._get_show_static_html_button.<locals>.on_click".
    const std::string static_handler_qualname = row.qualname_of("_get_show_static_html_button") + ".<locals>.on_click";
    row.def(
        "_get_show_static_html_button",
        [static_handler_qualname](py::object self) {
            // A new weak reference and handler are made on each call, because `render` builds a
            // fresh header button every time.
            py::weakref row_ref(self);
            py::object on_click = inner_function(
                "on_click", static_handler_qualname,
                [row_ref](py::object /*button*/) {
                    py::object self = row_of(row_ref);
                    // If the row has been collected, a late click does nothing.
                    if (self.is_none()) return;
                    self.attr("show_morvantis_ui") = py::bool_(false);
                    // Writing the switch to the config makes the next displayed DataFrame open on
                    // the static side as well.
                    config_module.obj().attr("SHOW_MORVANTIS_UI") = py::bool_(false);
                    self.attr("render")();
                    try {
                        log_action.obj()("general", "JupyterCell", "click 'Show static HTML' button");
                    } catch (py::error_already_set &) {
                        // The usage log must never break the switch.
                    }
                },
                py::arg("button"));
            py::list css_classes;
            css_classes.append("morvantis-button-secondary-outline");
            return Button.obj()("description"_a = "Show static HTML", "css_classes"_a = css_classes,
                                "on_click"_a = on_click);
        },
        py::arg("self"));

    const std::string ui_handler_qualname = row.qualname_of("_get_show_morvantis_button") + ".<locals>.on_click";
    row.def(
        "_get_show_morvantis_button",
        [ui_handler_qualname](py::object self) -> py::object {
            // A build error takes precedence over loading. In both cases the header is a message
            // widget rather than a button, so the user cannot switch to an interface that is not
            // there.
            if (!self.attr("build_error").is_none()) return self.attr("_get_build_error_widget")();
            if (truthy(self.attr("loading"))) return self.attr("_get_loading_widget")();
            py::weakref row_ref(self);
            py::object on_click = inner_function(
                "on_click", ui_handler_qualname,
                [row_ref](py::object /*button*/) {
                    py::object self = row_of(row_ref);
                    if (self.is_none()) return;
                    self.attr("show_morvantis_ui") = py::bool_(true);
                    py::object config = config_module.obj();
                    config.attr("SHOW_MORVANTIS_UI") = py::bool_(true);
                    // Choosing the interface also turns off the config's new-version notification
                    // switch.
                    config.attr("SHOW_NEW_VERSION_NOTIFICATION") = py::bool_(false);
                    self.attr("render")();
                    // The interface is told to show only after `render` has unhidden its box.
                    self.attr("_maybe_notify_morvantis_ui")();
                    log_action.obj()("general", "JupyterCell", "click 'Show morvantis UI' button");
                },
                py::arg("button"));
            py::list css_classes;
            css_classes.append("morvantis-show-ui-button");
            return Button.obj()("description"_a = "Show morvantis UI", "style"_a = "primary",
                                "css_classes"_a = css_classes, "on_click"_a = on_click);
        },
        py::arg("self"));

    row.def(
        "render",
        [](py::object self) {
            // Exactly one branch runs, and it adds the hidden class to one box and removes it from
            // the other, so exactly one side is visible after each render.
            py::object header;
            if (truthy(self.attr("show_morvantis_ui"))) {
                header = self.attr("_get_show_static_html_button")();
                self.attr("static_html").attr("add_class")("morvantis-hidden");
                self.attr("morvantis_ui_outlet").attr("remove_class")("morvantis-hidden");
            } else {
                header = self.attr("_get_show_morvantis_button")();
                self.attr("static_html").attr("remove_class")("morvantis-hidden");
                self.attr("morvantis_ui_outlet").attr("add_class")("morvantis-hidden");
            }
            // The row's only child is the new header, which replaces the previous button and its
            // handler.
            self.attr("children") = py::make_tuple(header);
        },
        py::arg("self"));

    row.def(
        "_maybe_notify_morvantis_ui",
        [](py::object self) {
            try {
                // Any AttributeError is swallowed here, including one raised inside `show_ui`
                // itself.
                self.attr("morvantis_ui").attr("show_ui")();
            } catch (py::error_already_set &e) {
                // An interface without show_ui is no error.
                if (!e.matches(PyExc_AttributeError)) throw;
            }
        },
        py::arg("self"));

    row.def(
        "register_ui",
        [](py::object self, py::object morvantis_ui) {
            // The outlet is refilled before `loading` is cleared. That way the `render` below
            // builds the real "Show morvantis UI" button and not the loading text.
            self.attr("morvantis_ui") = morvantis_ui;
            self.attr("morvantis_ui_outlet").attr("children") = py::make_tuple(morvantis_ui);
            self.attr("loading") = py::bool_(false);
            // Clearing `build_error` lets a successful build replace an earlier failure.
            self.attr("build_error") = py::none();
            self.attr("render")();
            self.attr("_maybe_notify_morvantis_ui")();
        },
        py::arg("self"), py::arg("morvantis_ui"));

    row.def(
        "_get_build_error_widget",
        [](py::object self) {
            // The stored error text is HTML-escaped before it goes between the code tags, because
            // the notification text carries markup.
            std::string text = "The morvantis interface could not be built: <code>" +
                               pyglue::html_escape(self.attr("build_error")) + "</code>";
            return notification.obj()(text, "type"_a = "error");
        },
        py::arg("self"));

    // The background build failed: the row says so, with the error, in place of
    // the loading text, and the static table stays reachable.
    row.def(
        "_show_build_error",
        [](py::object self, py::object error) {
            // The error's type name is stored, followed by its message when it has one. For
            // example, ValueError("bad value") gives "ValueError: bad value", while KeyError() has
            // an empty str and gives just "KeyError".
            std::string type_name = pyglue::str(py::type::of(error).attr("__name__"));
            std::string message = pyglue::str(error);
            self.attr("build_error") = py::str(message.empty() ? type_name : type_name + ": " + message);
            // This must follow the assignment above, since the widget reads `build_error`.
            // `loading` stays true, but `_get_show_morvantis_button` checks `build_error` first,
            // so the header shows this error.
            py::object error_widget = self.attr("_get_build_error_widget")();
            self.attr("morvantis_ui") = error_widget;
            self.attr("morvantis_ui_outlet").attr("children") = py::make_tuple(error_widget);
            self.attr("render")();
        },
        py::arg("self"), py::arg("error"));

    // Binds the finished class to ToggleRowClass, which `__init__` needs for its super call.
    row.finish(&ToggleRowClass);
}

}  // namespace render_hook
