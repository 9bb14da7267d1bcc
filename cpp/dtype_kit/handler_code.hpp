// What the conversion handlers share to write their pandas expressions. Each
// expression reads the column from the input DataFrame (DF_OLD) and yields it
// converted to one target datatype; the column is written as its code literal,
// or in the bulk module as the bare loop variable COLUMN_NAME_PLACEHOLDER.
#pragma once

#include "dtype_kit.hpp"

namespace dtype_kit {

// The column as the generated code reads it.
inline std::string column_code(py::handle handler) {
    if (kit.names.COLUMN_NAME_PLACEHOLDER) return text(kit.names.COLUMN_NAME_PLACEHOLDER->get());
    return code_literal(handler.attr(kit.options.column_parameter));
}

// The options text of the handler for the panel's current options.
inline std::string options_text(py::handle handler, py::handle option_section) {
    return text(handler.attr("kwargs_to_string")(option_section.attr(attrs::get_kwargs)()));
}

// template % (column, options text), with Python's own formatting (and its
// error for a template without slots).
inline py::object fill(const py::str &template_, py::handle handler, const std::string &options) {
    return template_.attr("__mod__")(py::make_tuple(column_code(handler), options));
}

inline bool is_datetime_source(py::handle handler) {
    return truthy(kit.names.is_datetime64_any_dtype(handler.attr(attrs::source_dtype)));
}

// The text DF_OLD holds now, for the handlers that write their code themselves.
inline std::string df_old() { return text(kit.names.DF_OLD); }

}  // namespace dtype_kit
