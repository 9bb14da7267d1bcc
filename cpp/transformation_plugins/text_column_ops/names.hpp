// The names morvantis.transformation_plugins.text_column_ops imports, each
// once, and its module constants.
#pragma once
#include "pyglue/pyglue.hpp"

namespace text_column_ops::names {
using pyglue::computed;
using pyglue::Global;
namespace py = pybind11;

// Each Global names a module and an attribute to take from it. The plug-in base and the three
// input widgets all come from one module.
inline Global TransformationPlugin{"morvantis.plugins", "TransformationPlugin"};
inline Global Text{"morvantis.plugins", "Text"};
inline Global Singleselect{"morvantis.plugins", "Singleselect"};
inline Global Multiselect{"morvantis.plugins", "Multiselect"};

// DF_OLD is the name of the DataFrame variable that the generated code reads and assigns, as in
// df[col] = df[col].str.lower().
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global Transformation{"morvantis.helper", "Transformation"};
inline Global safe_cast{"morvantis.helper", "safe_cast"};
inline Global notification{"morvantis.helper", "notification"};
inline Global list_to_string{"morvantis.helper", "list_to_string"};
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global MorvantisError{"morvantis.helper", "MorvantisError"};

// whole_module binds the ipywidgets module itself, under the name widgets, rather than one of its
// attributes.
inline Global widgets{pyglue::whole_module, "ipywidgets", "widgets"};

// A computed entry is built by its lambda and exposed under the given name as a module constant.
// plugin_description places this prefix and the suffix below around each plug-in's middle text.
inline Global STRING_TRANSFORMATION_DESCRIPTION_PREFIX{
    computed, "STRING_TRANSFORMATION_DESCRIPTION_PREFIX", [] { return py::object(py::str("Change text")); }};
inline Global STRING_TRANSFORMATION_DESCRIPTION_SUFFIX{
    computed, "STRING_TRANSFORMATION_DESCRIPTION_SUFFIX",
    [] { return py::object(py::str("(string transformation)")); }};
// Its wording matches get_simple_string_transformation_code, where an empty suffix writes the
// result back over the column itself.
inline Global NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION{
    computed, "NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION",
    [] { return py::object(py::str("Suffix of new column name - empty for overwriting column(s)")); }};
inline Global NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER{
    computed, "NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER",
    [] { return py::object(py::str("Suffix of new column name(s)")); }};
}  // namespace text_column_ops::names

// Attribute names that several files of the module read or set, each written once.
namespace text_column_ops::attrs {
// string_columns is filled once, in StringTransformation's constructor, and read by the column
// choosers and by has_string_columns.
inline constexpr const char *string_columns = "string_columns";
// column_input is the single-column chooser that SplitString builds and
// refuse_without_column_or_name reads. columns_input is the multi-column chooser of the simple
// operations.
inline constexpr const char *column_input = "column_input";
inline constexpr const char *new_column_name_input = "new_column_name_input";
inline constexpr const char *set_column = "set_column";
inline constexpr const char *rename_column_group = "rename_column_group";
inline constexpr const char *selected_column_name = "selected_column_name";
inline constexpr const char *use_regular_expression = "use_regular_expression";
inline constexpr const char *new_column_name_suffix_input = "new_column_name_suffix_input";
inline constexpr const char *columns_input = "columns_input";
inline constexpr const char *focus_after_init = "focus_after_init";
}  // namespace text_column_ops::attrs
