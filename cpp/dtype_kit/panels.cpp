// Option panels: the small boxes under the target dropdown that collect the
// extra options of one conversion and hand them back as keyword arguments.
// Each is built with the keywords `transformation` and `focus_after_init` plus
// its handler's `embeddable_kwargs`, and ignores the keywords it does not use.
#include "dtype_kit.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

namespace {

// The value of the format input, exactly as typed.
py::object format_text(py::handle self) { return self.attr("string_format_text").attr("value"); }

}  // namespace

void define_panels(pyglue::Module &mod, Kit &kit) {
    const Kit *k = &kit;

    // Conversions without options: an empty box. Every keyword is ignored (none
    // reaches the box base).
    pyglue::Class no_options(mod, "NoOptionsEmbeddable", {kit.VBox.obj()}, nullptr);
    no_options.def(
        "__init__",
        [k](py::object self, py::kwargs) { pyglue::super(k->NoOptionsEmbeddable.get(), self).attr("__init__")(); },
        py::arg("self"));
    no_options.def("get_kwargs", [](py::object) { return py::dict(); }, py::arg("self"));
    no_options.finish(&kit.NoOptionsEmbeddable);

    // A fixed HTML message (the separator row's request to choose again).
    pyglue::Class html_panel(mod, "HTMLEmbeddable", {kit.VBox.obj()}, nullptr);
    html_panel.def(
        "__init__",
        [k](py::object self, py::object html, py::kwargs) {
            pyglue::super(k->HTMLEmbeddable.get(), self).attr("__init__")();
            self.attr("html") = html;
            py::list children;
            children.append(k->HTML.get()(html));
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
    html_panel.finish(&kit.HTMLEmbeddable);

    // An optional format for the conversion to datetime, with the format help.
    pyglue::Class datetime_panel(mod, "DatetimeOptionsEmbeddable", {kit.VBox.obj()}, nullptr);
    datetime_panel.def(
        "__init__",
        [k](py::object self, py::object focus_after_init, py::object transformation, py::kwargs) {
            pyglue::super(k->DatetimeOptionsEmbeddable.get(), self).attr("__init__")();
            self.attr("string_format_text") =
                k->global("Text")("value"_a = "", "placeholder"_a = "Format string (optional)",
                                  "focus_after_init"_a = focus_after_init, "width"_a = "lg",
                                  "execute"_a = transformation);
            py::list children;
            children.append(self.attr("string_format_text"));
            children.append(k->HTML.get()(k->global("DATETIME_FORMAT_HELP_TEXT")));
            self.attr("children") = children;
        },
        py::arg("self"), py::arg("focus_after_init") = false, py::arg("transformation") = py::none());
    // Any non-empty text counts as a format, blanks included; the handler
    // writes it as a literal.
    datetime_panel.def(
        "get_kwargs",
        [](py::object self) {
            py::dict kwargs;
            py::object typed = format_text(self);
            if (truthy(typed)) {
                kwargs["format"] = typed;
            } else {
                kwargs["infer_datetime_format"] = py::bool_(true);
            }
            return kwargs;
        },
        py::arg("self"));
    datetime_panel.finish(&kit.DatetimeOptionsEmbeddable);

    // The same input, for writing a datetime column as text.
    pyglue::Class to_string_panel(mod, "DatetimeToStringOptionsEmbeddable", {kit.DatetimeOptionsEmbeddable.obj()},
                                  nullptr);
    to_string_panel.def(
        "get_kwargs",
        [](py::object self) {
            py::dict kwargs;
            py::object typed = format_text(self);
            if (truthy(typed)) kwargs["date_format"] = typed;
            return kwargs;
        },
        py::arg("self"));
    to_string_panel.finish();
}

}  // namespace dtype_kit
