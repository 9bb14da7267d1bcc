// ToString: the conversion to text, astype('string'); a datetime column with a
// typed format is written with strftime instead.
#include "handler_code.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

// Returns a panel class for DtypeSelector to build; the datetime panel reports date_format only
// when text was typed, and the empty panel reports nothing.
py::object ToString_get_options_embeddable(py::object self) {
    return is_datetime_source(self) ? names::DatetimeToStringOptionsEmbeddable.get() : names::NoOptionsEmbeddable.get();
}

py::object ToString_get_code(py::object self, py::object option_section) {
    // A missing key reads as "", so the empty panel and an empty format both fall through to the
    // astype('string') line.
    py::object typed = option_section.attr(attrs::get_kwargs)().attr("get")("date_format", "");
    if (kit.options.strftime_as_string) {
        // The literal is built before the source is checked, so it is also made for a non-datetime
        // column and then dropped.
        py::object literal = kit.names.string_to_code(typed);
        if (is_datetime_source(self) && truthy(typed)) {
            return self.attr("_get_datetime_code")("date_format"_a = literal);
        }
    } else if (is_datetime_source(self) && typed.not_equal(py::str(""))) {
        // Here the raw typed text is passed on, and _get_datetime_code writes the literal itself.
        return self.attr("_get_datetime_code")("date_format"_a = typed);
    }
    return py::str(df_old() + "[" + column_code(self) + "].astype('string')");
}

// With strftime_as_string the format arrives already written as a literal.
std::string ToString_get_datetime_code(py::object self, py::object date_format) {
    bool as_string = kit.options.strftime_as_string;
    // as_string is the same option that get_code branched on, so on either path the format becomes
    // a literal exactly once.
    std::string format = as_string ? text(date_format) : code_literal(date_format);
    return df_old() + "[" + column_code(self) + "].dt.strftime(" + format + ")" +
           (as_string ? ".astype('string')" : "");
}

void define_ToString(pyglue::Module &mod) {
    pyglue::Class<>(mod, "ToString", {mod.get("DefaultHandler")},
                    "Conversion to text; a datetime column may take a format.")
        .method("get_options_embeddable", &ToString_get_options_embeddable,
                "The format panel for a datetime column, else the empty panel.")
        .method("get_code", &ToString_get_code, "The converting expression, with the options of `option_section`.",
                py::arg("option_section"))
        .method("_get_datetime_code", &ToString_get_datetime_code, "The strftime expression for `date_format`.",
                py::arg("date_format"))
        .finish();
}

}  // namespace dtype_kit
