// Option panels: the small boxes under the target dropdown that collect the
// extra options of one conversion and hand them back as keyword arguments.
// Each is built with the keywords `transformation` and `focus_after_init` plus
// its handler's `embeddable_kwargs`, and ignores the keywords it does not use.
#include "retype.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

pyglue::Ref NoOptionsEmbeddable;
pyglue::Ref HTMLEmbeddable;
pyglue::Ref DatetimeOptionsEmbeddable;
pyglue::Ref DatetimeToStringOptionsEmbeddable;

namespace {

// The value of the format input, exactly as typed.
py::object format_text(py::handle self) { return self.attr("string_format_text").attr("value"); }

bool is_empty_text(py::handle value) { return !truthy(value); }

}  // namespace

void define_panels(pyglue::Module &mod) {
    // A panel for conversions without options: an empty box.
    pyglue::Class no_options(mod, "NoOptionsEmbeddable", {VBox.obj()}, nullptr);
    no_options.def(
        "__init__",
        [](py::object self, py::kwargs) { pyglue::super(NoOptionsEmbeddable.get(), self).attr("__init__")(); },
        py::arg("self"));
    no_options.def("get_kwargs", [](py::object) { return py::dict(); }, py::arg("self"));
    no_options.finish(&NoOptionsEmbeddable);

    // A panel that shows a fixed HTML message (the separator row's warning).
    pyglue::Class html_panel(mod, "HTMLEmbeddable", {VBox.obj()}, nullptr);
    html_panel.def(
        "__init__",
        [](py::object self, py::object html, py::kwargs) {
            pyglue::super(HTMLEmbeddable.get(), self).attr("__init__")();
            self.attr("html") = html;
            py::list children;
            children.append(HTML.get()(html));
            self.attr("children") = children;
        },
        py::arg("self"), py::arg("html") = py::str(""));
    html_panel.def(
        "get_kwargs",
        [](py::object self) {
            py::dict kwargs;
            kwargs["html"] = self.attr("html");
            return kwargs;
        },
        py::arg("self"));
    html_panel.finish(&HTMLEmbeddable);

    // An optional format for the conversion to datetime, with the format help.
    pyglue::Class datetime_panel(mod, "DatetimeOptionsEmbeddable", {VBox.obj()}, nullptr);
    datetime_panel.def(
        "__init__",
        [](py::object self, py::object focus_after_init, py::object transformation, py::kwargs) {
            pyglue::super(DatetimeOptionsEmbeddable.get(), self).attr("__init__")();
            self.attr("string_format_text") =
                Text.get()("value"_a = "", "placeholder"_a = "Format string (optional)",
                           "focus_after_init"_a = focus_after_init, "width"_a = "lg", "execute"_a = transformation);
            py::list children;
            children.append(self.attr("string_format_text"));
            children.append(HTML.get()(global("DATETIME_FORMAT_HELP_TEXT")));
            self.attr("children") = children;
        },
        py::arg("self"), py::arg("focus_after_init") = false, py::arg("transformation") = py::none());
    datetime_panel.def(
        "get_kwargs",
        [](py::object self) {
            py::dict kwargs;
            py::object text = format_text(self);
            if (is_empty_text(text)) {
                kwargs["infer_datetime_format"] = py::bool_(true);
            } else {
                kwargs["format"] = text;
            }
            return kwargs;
        },
        py::arg("self"));
    datetime_panel.finish(&DatetimeOptionsEmbeddable);

    // The same input, for formatting a datetime column as text.
    pyglue::Class to_string_panel(mod, "DatetimeToStringOptionsEmbeddable", {DatetimeOptionsEmbeddable.obj()}, nullptr);
    to_string_panel.def(
        "get_kwargs",
        [](py::object self) {
            py::dict kwargs;
            py::object text = format_text(self);
            if (!is_empty_text(text)) kwargs["date_format"] = text;
            return kwargs;
        },
        py::arg("self"));
    to_string_panel.finish(&DatetimeToStringOptionsEmbeddable);
}

}  // namespace retype
