// Shared declarations of morvantis.transformation_plugins.text_column_ops: the
// transformation plug-ins on text columns.
//   module.cpp                      load order and the code of the simple operations
//   StringTransformation.cpp        the base that shows a form only for text columns
//   SimpleStringTransformation.cpp  the six one-method operations, from rows
//   SplitString.cpp, FindAndReplaceText.cpp, ExtractText.cpp
//   form_checks.cpp                 argument checks, refusals and escaped texts
#pragma once

#include "transformation_plugins/text_column_ops/names.hpp"

#include <string>

namespace text_column_ops {

namespace py = pybind11;

// The class tags, for Self<...> and for reading a finished class.
struct StringTransformation;
struct SimpleStringTransformation;
struct SplitString;
struct FindAndReplaceText;
struct ExtractText;

// The `description` of a plug-in class: the module's prefix, `middle` and the
// module's suffix, as the constants read now.
py::str plugin_description(const char *middle);

// The code lines of a simple operation (the module function of that name).
py::object get_simple_string_transformation_code(py::object string_transformation_object,
                                                 py::object string_function_name);

// ---- form_checks.cpp

// str(value), HTML-escaped, for the descriptions (quotes stay as typed: the
// descriptions are element text, never attribute values).
std::string escaped(py::handle value);

// Refuses with TypeError unless `value` is a `type_name` (an instance of `type`),
// or None where `none_allowed`.
void require(py::handle value, py::handle type, const char *parameter, const char *type_name,
             bool none_allowed = false);
py::handle text_type();
py::handle list_type();

// The dropdown's choice as a column name for the framework's input: the empty
// text while nothing is chosen (the text input takes no None).
py::object column_or_empty(py::handle column);

// The refusals of a step that writes one chosen column into a named column:
// nothing chosen, or an empty new column name.
void refuse_without_column_or_name(py::handle self);

// The change handler of a column dropdown: calls `method` of the view with the
// dropdown's value.  It holds the view weakly, so the dropdown (which the view
// owns) keeps no hidden reference to it.
py::object column_change_handler(py::handle view, const char *outer_qualname, const char *method);

void define_StringTransformation(pyglue::Module &mod);
void define_SplitString(pyglue::Module &mod);
void define_SimpleStringTransformation(pyglue::Module &mod);
void define_simple_operations(pyglue::Module &mod);
void define_FindAndReplaceText(pyglue::Module &mod);
void define_ExtractText(pyglue::Module &mod);

}  // namespace text_column_ops
