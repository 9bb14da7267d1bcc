// The names morvantis.transformation_plugins.multi_column_retype imports, each
// once, in the order the module binds them.
#pragma once
#include "dtype_kit/names.hpp"

namespace retype::names {
using pyglue::Global;
using pyglue::whole_module;

inline Global widgets{whole_module, "ipywidgets", "widgets"};
inline Global is_datetime64_any_dtype{"pandas.api.types", "is_datetime64_any_dtype"};
inline Global TransformationPlugin{"morvantis.plugins", "TransformationPlugin"};
inline Global Singleselect{"morvantis.plugins", "Singleselect"};
inline Global Text{"morvantis.plugins", "Text"};
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global log_error{"morvantis.helper", "log_error"};
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global MorvantisError{"morvantis.helper", "MorvantisError"};
inline Global ColumnsSelector{"morvantis.transformations.columns_selector", "ColumnsSelector"};
// The very text object of column_type_changer; loading it runs that module.
inline Global DATETIME_FORMAT_HELP_TEXT{"morvantis.transformations.column_type_changer", "DATETIME_FORMAT_HELP_TEXT"};
inline Global dedent{"textwrap", "dedent"};

// The loop variable of the generated code.
inline Global COLUMN_NAME_PLACEHOLDER{pyglue::computed, "COLUMN_NAME_PLACEHOLDER",
                                      [] { return pyglue::py::object(pyglue::py::str("column_name")); }};

// The kit's own imports.
using dtype_kit::names::HTML;
using dtype_kit::names::VBox;
}  // namespace retype::names
