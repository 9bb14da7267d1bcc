// ToInt64 with numeric downcast (the single-column change): nullable Int64
// with missing values, int for a boolean column, otherwise a numeric parse to
// the smallest fitting integer type. Without downcast ToInt64 is the
// ToNullableInt of 64 bits (handlers.cpp).
#include "handler_code.hpp"

namespace py = pybind11;

namespace dtype_kit {

py::object ToInt64_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    std::string options = options_text(self, option_section);
    std::string d = df_old();
    std::string template_;
    if (truthy(self.attr(attrs::has_na))) {
        template_ = d + "[%s].astype('Int64'%s)";
    } else if (truthy((*kit.names.is_bool_dtype)(self.attr(attrs::source_dtype)))) {
        template_ = d + "[%s].astype(int%s)";
    } else {
        template_ = "pd.to_numeric(" + d + "[%s], downcast='integer', errors='coerce'%s)";
    }
    return fill(py::str(template_), self, options);
}

void define_ToInt64(pyglue::Module &mod) {
    pyglue::Class<>(mod, "ToInt64", {mod.get("DefaultHandler")},
                    "Conversion to integers: Int64 with missing values, int for booleans, else the smallest fitting "
                    "integer type.")
        .method("get_code", &ToInt64_get_code, "The converting expression, with the options of `option_section`.",
                py::arg("option_section"))
        .finish();
}

}  // namespace dtype_kit
