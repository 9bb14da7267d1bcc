// The pieces every property row builds the same way: its label, its close
// button and the text of its keyword fragment.
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

// The row asks its parent to remove it.
void close_row(py::object row) { row.attr("parent").attr("remove_config")(row); }

}  // namespace

// Read on the type, so an instance attribute of the same name does not hide it. `build_label`
// replaces the instance's `name` with a widget, yet later reads still get the class string.
py::object setting(py::handle row, const char *name) { return py::type::of(row).attr(name); }

void build_label(py::handle row) {
    py::object widgets = names::widgets.get();
    py::object layout = widgets.attr("Layout")("width"_a = names::LABEL_WIDTH.get());
    // A row class named "Rows" gives the label "Rows:".
    py::str text(pyglue::str(setting(row, "name")) + ":");
    row.attr("name") = widgets.attr("HTML")(text, "layout"_a = layout);
}

void build_close_button(py::handle row, const std::string &outer_qualname) {
    row.attr("delete_button") = names::CloseButton(
        "on_click"_a = weak_click_handler(row, outer_qualname, "close", "Remove this row from its view.", &close_row));
}

py::str keyword_fragment(py::handle row, const std::string &value) {
    // Example: kwarg "fill_value" with value "0" gives ", fill_value=0". The leading comma is
    // needed because the fragment follows the DataFrame name inside the call.
    return py::str(", " + pyglue::str(setting(row, "kwarg")) + "=" + value);
}

std::string value_text(py::handle row, py::handle value) {
    // String-valued settings go through `string_to_code`; other values are written with `str()`.
    if (pyglue::truthy(setting(row, "has_string_value"))) return pyglue::str(names::string_to_code(value));
    return pyglue::str(value);
}

void not_implemented() {
    // Raises the bare class, so the error has no message.
    PyErr_SetNone(PyExc_NotImplementedError);
    throw py::error_already_set();
}

py::object weak_click_handler(py::handle target, const std::string &outer_qualname, const char *name, const char *doc,
                              void (*action)(py::object target)) {
    return pyglue::local_function(
        outer_qualname, name,
        [action](py::object target_ref, py::object) {
            // The weak reference yields None once the row is collected; the click then does
            // nothing.
            py::object alive = target_ref();
            if (!alive.is_none()) action(alive);
        },
        doc, pyglue::bound(py::weakref(target)), py::arg("button"));
}

}  // namespace crosstab_panel
