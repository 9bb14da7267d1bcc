// ToNullableInt: the base of the sized integer conversions. The nullable type
// ('Int<n>') when the column holds a missing value, the plain one ('int<n>')
// otherwise; without numeric downcast 64 bits are written as the platform
// integer 'int'.
#include "handler_code.hpp"

namespace py = pybind11;

namespace dtype_kit {

std::string ToNullableInt_get_code(py::object self, py::object option_section, py::args, py::kwargs) {
    std::string options = options_text(self, option_section);
    py::object bit_size = class_setting(self, "bit_size");
    std::string size = text(bit_size);
    std::string type_name;
    if (truthy(self.attr(attrs::has_na))) {
        type_name = "Int" + size;
    } else if (!kit.options.numeric_downcast && bit_size.equal(py::int_(64))) {
        type_name = "int";
    } else {
        type_name = "int" + size;
    }
    return df_old() + "[" + column_code(self) + "].astype('" + type_name + "'" + options + ")";
}

void define_ToNullableInt(pyglue::Module &mod) {
    pyglue::Class<>(mod, "ToNullableInt", {mod.get("DefaultHandler")},
                    "The base of the sized integer conversions; a subclass sets `bit_size`.")
        .attr("bit_size", py::str("TO BE OVERRIDDEN"))
        .method("get_code", &ToNullableInt_get_code,
                "The astype expression: the nullable type with missing values, else the plain one.",
                py::arg("option_section"))
        .finish();
}

}  // namespace dtype_kit
