// DatetimeOptionsEmbeddable: the option panel of the conversion to datetime,
// an optional format with the format help.
#include "dtype_kit.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

using DatetimeOptionsSelf = pyglue::Self<DatetimeOptionsEmbeddable>;

// Keywords other than these two are accepted and dropped, so they never raise here.
void DatetimeOptionsEmbeddable_init(DatetimeOptionsSelf self, py::object focus_after_init, py::object transformation,
                                    py::kwargs) {
    // VBox gets no arguments; children are set only after the input exists.
    self.super().attr("__init__")();
    self.attr(attrs::string_format_text) =
        kit.names.Text("value"_a = "", "placeholder"_a = "Format string (optional)",
                       "focus_after_init"_a = focus_after_init, "width"_a = "lg", "execute"_a = transformation);
    // The input is stored as an attribute as well as placed first in children, because get_kwargs
    // here and in DatetimeToStringOptionsEmbeddable read its value from that attribute.
    self.attr("children") =
        py::make_tuple(self.attr(attrs::string_format_text), names::HTML(kit.names.DATETIME_FORMAT_HELP_TEXT.get()));
}

// Any non-empty text counts as a format, blanks included; the handler writes it
// as a literal.
py::dict DatetimeOptionsEmbeddable_get_kwargs(DatetimeOptionsSelf self) {
    // For instance, a typed "%d.%m.%Y" gives {'format': '%d.%m.%Y'}, while the initial empty value
    // is falsy and gives {'infer_datetime_format': True}.
    py::object typed = self.attr(attrs::string_format_text).attr("value");
    if (truthy(typed)) return py::dict("format"_a = typed);
    return py::dict("infer_datetime_format"_a = true);
}

void define_DatetimeOptionsEmbeddable(pyglue::Module &mod) {
    pyglue::Class<DatetimeOptionsEmbeddable>(mod, "DatetimeOptionsEmbeddable", {names::VBox},
                                             "The option panel of the conversion to datetime: an optional format.")
        .method("__init__", &DatetimeOptionsEmbeddable_init,
                "Create the format input; Enter in it executes `transformation`. Other keywords are ignored.",
                py::arg("focus_after_init") = false, py::arg("transformation") = py::none())
        .method("get_kwargs", &DatetimeOptionsEmbeddable_get_kwargs,
                "{'format': text} for a typed format, else {'infer_datetime_format': True}.")
        .finish();
}

}  // namespace dtype_kit
