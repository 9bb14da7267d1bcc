// DatetimeToStringOptionsEmbeddable: the format input of the datetime panel,
// for writing a datetime column as text.
#include "dtype_kit.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

py::dict DatetimeToStringOptionsEmbeddable_get_kwargs(py::object self) {
    py::object typed = self.attr(attrs::string_format_text).attr("value");
    if (truthy(typed)) return py::dict("date_format"_a = typed);
    return py::dict();
}

void define_DatetimeToStringOptionsEmbeddable(pyglue::Module &mod) {
    pyglue::Class<>(mod, "DatetimeToStringOptionsEmbeddable", {mod.get("DatetimeOptionsEmbeddable")},
                    "The option panel for writing a datetime column as text: an optional format.")
        .method("get_kwargs", &DatetimeToStringOptionsEmbeddable_get_kwargs,
                "{'date_format': text} for a typed format, else an empty dict.")
        .finish();
}

}  // namespace dtype_kit
