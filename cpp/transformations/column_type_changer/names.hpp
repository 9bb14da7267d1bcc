// The names morvantis.transformations.column_type_changer imports, each once,
// in the order the module binds them.
#pragma once
#include "dtype_kit/names.hpp"

namespace column_type_changer::names {
using pyglue::Global;
using pyglue::whole_module;

inline Global pd{whole_module, "pandas", "pd"};
inline Global np{whole_module, "numpy", "np"};
inline Global widgets{whole_module, "ipywidgets", "widgets"};
inline Global is_datetime64_any_dtype{"pandas.api.types", "is_datetime64_any_dtype"};
inline Global is_bool_dtype{"pandas.api.types", "is_bool_dtype"};
inline Global Transformation{"morvantis.helper", "Transformation"};
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global log_error{"morvantis.helper", "log_error"};
inline Global MorvantisError{"morvantis.helper", "MorvantisError"};
inline Global notification{"morvantis.helper", "notification"};
inline Global VSpace{"morvantis.helper", "VSpace"};
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global Singleselect{"morvantis.widgets", "Singleselect"};
inline Global Text{"morvantis.widgets", "Text"};

// The format help of the datetime panels (the bulk change shows this very text).
pyglue::py::object datetime_format_help_text();
inline Global DATETIME_FORMAT_HELP_TEXT{pyglue::computed, "DATETIME_FORMAT_HELP_TEXT", &datetime_format_help_text};

// The kit's own imports.
using dtype_kit::names::HTML;
using dtype_kit::names::VBox;
}  // namespace column_type_changer::names
