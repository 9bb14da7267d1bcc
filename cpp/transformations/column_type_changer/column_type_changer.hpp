// Shared declarations of morvantis.transformations.column_type_changer: the
// change of one column's datatype, split by topic into
//   module.cpp          load order and the names taken from other modules
//   panels.cpp          the help text and the option panels under the target dropdown
//   handlers.cpp        conversion handlers: one pandas expression per target datatype
//   table.cpp           the separator key, the datatype table, its choices and has_na
//   selector.cpp        DtypeSelector: target dropdown, option panel, description
//   transformation.cpp  ColumnTypeChanger: column header, chooser, assignment
//   presets.cpp         the transformations with a fixed target datatype
#pragma once

#include "pyglue/pyglue.hpp"

#include <string>

namespace column_type_changer {

namespace py = pybind11;

// Names taken from other modules when the module loads.
extern pyglue::Ref VBox;
extern pyglue::Ref HTML;
extern pyglue::Ref html_escape;  // html.escape

// Classes of this module, set when each is created.
extern pyglue::Ref NoOptionsEmbeddable;
extern pyglue::Ref HTMLEmbeddable;
extern pyglue::Ref DatetimeOptionsEmbeddable;
extern pyglue::Ref DatetimeToStringOptionsEmbeddable;
extern pyglue::Ref DefaultHandler;
extern pyglue::Ref ToNullableInt;
extern pyglue::Ref AdvancedSection;
extern pyglue::Ref DtypeSelector;
extern pyglue::Ref ColumnTypeChanger;

// A global of this module as it stands now, as a name read inside a function
// body of the module would be.
py::object global(const char *name);

// The text form of a value: str(value).
inline std::string text(py::handle value) { return pyglue::str(value); }

// Python truth of a value: bool(value).
using pyglue::truthy;

// str(value) as text between HTML tags: &, < and > escaped.
std::string escape_html_text(py::handle value);

// The source literal of a value for generated code (string_to_code).
std::string code_literal(py::handle value);

void define_help_text(pyglue::Module &mod);
void define_panels(pyglue::Module &mod);
void define_separator_key(pyglue::Module &mod);
void define_handlers(pyglue::Module &mod, const std::string &df_old);
void define_table(pyglue::Module &mod);
void define_has_na(pyglue::Module &mod);
void define_selector(pyglue::Module &mod);
void define_transformation(pyglue::Module &mod);
void define_presets(pyglue::Module &mod);

}  // namespace column_type_changer
