// DefaultHandler: the base of the conversion handlers. A handler writes the
// pandas expression of one conversion, with the options of its panel; it holds
// no widgets and decides from the column, its current dtype and whether it
// holds missing values.
#include "handler_code.hpp"
#include "shared/class_markers.hpp"

#include <vector>

namespace py = pybind11;

namespace dtype_kit {

void DefaultHandler_init(py::object self, py::object column, py::object source_dtype, py::object has_na) {
    self.attr(kit.options.column_parameter) = column;
    self.attr(attrs::source_dtype) = source_dtype;
    self.attr(attrs::has_na) = has_na;
    self.attr(attrs::embeddable_kwargs) = py::dict();
}

// key=value entries joined by ", ": booleans as True/False, texts as code
// literals (a typed quote cannot end the literal); any other value is left out,
// key and all.
std::string DefaultHandler_kwargs_to_string(py::object, py::object kwargs) {
    std::vector<std::string> entries;
    for (py::handle item : kwargs.attr("items")()) {
        py::object key = item[py::int_(0)];
        py::object value = item[py::int_(1)];
        std::string value_text;
        if (py::isinstance<py::bool_>(value)) {
            value_text = value.ptr() == Py_True ? "True" : "False";
        } else if (py::isinstance<py::str>(value)) {
            value_text = code_literal(value);
        } else {
            continue;
        }
        entries.push_back(text(key) + "=" + value_text);
    }
    return pyglue::join(entries, ", ");
}

py::object DefaultHandler_get_options_embeddable(py::object) { return names::NoOptionsEmbeddable.get(); }

py::object DefaultHandler_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    std::string options = options_text(self, option_section);
    return fill(py::str(class_setting(self, "default_code_template")), self, options);
}

void define_DefaultHandler(pyglue::Module &mod) {
    const char *column = kit.options.column_parameter;
    pyglue::Class<>(mod, "DefaultHandler", {},
                    "The base of the conversion handlers: writes the pandas expression that converts the column to\n"
                    "one target datatype. A subclass sets `default_code_template` (two %s slots: the column and\n"
                    "the options text) or overrides get_code, and names its option panel in\n"
                    "get_options_embeddable.")
        .attr(attrs::default_code_template, py::str(TO_BE_OVERRIDEN))
        .method("__init__", &DefaultHandler_init,
                "Keep what is converted, its current dtype and whether it holds missing values.", py::arg(column),
                py::arg("source_dtype"), py::arg("has_na"))
        .method("kwargs_to_string", &DefaultHandler_kwargs_to_string,
                "The options as code: key=value entries joined by ', ' (booleans and texts only).",
                py::arg("kwargs"))
        .method("get_options_embeddable", &DefaultHandler_get_options_embeddable,
                "The option panel class of this conversion.")
        .method("get_code", &DefaultHandler_get_code,
                "The converting expression, with the options of `option_section`.", py::arg("option_section"))
        .finish();
}

}  // namespace dtype_kit
