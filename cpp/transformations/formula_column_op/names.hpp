// The names morvantis.transformations.formula_column_op imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace formula_column_op::names {
using pyglue::Global;

// The whole ipywidgets module under the name widgets; render takes HTML from it.
inline Global widgets{pyglue::whole_module, "ipywidgets", "widgets"};  // import ipywidgets as widgets
inline Global weakref{pyglue::whole_module, "weakref"};                // import weakref
// The sort key by which column names are ordered, longest first, before the rewrite.
inline Global len{"builtins", "len"};
inline Global Transformation{"morvantis.helper", "Transformation"};
inline Global notification{"morvantis.helper", "notification"};
// The variable name that starts every generated column access and assignment.
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global VSpace{"morvantis.helper", "VSpace"};
inline Global MorvantisError{"morvantis.helper", "MorvantisError"};
// Turns a column name into a code literal, so quotes in the name stay text.
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global Text{"morvantis.widgets", "Text"};
inline Global MvxAutocompleteTextV1{"morvantis.widgets", "MvxAutocompleteTextV1"};
}  // namespace formula_column_op::names
