// Shared declarations of morvantis.transformation_plugins.multi_column_retype:
// the bulk datatype change, split by topic into
//   module.cpp    load order, imports, constants, datatype table and choices
//   panels.cpp    option panels shown under the target dropdown
//   handlers.cpp  conversion handlers that write one expression for the loop variable
//   selector.cpp  has_na and the datatype selector for several columns
//   plugin.cpp    the MultiColumnRetype plug-in and its generated loop
#pragma once

#include "pyglue/pyglue.hpp"

#include <string>

namespace retype {

namespace py = pybind11;

// Names taken from other modules when the module loads.
extern pyglue::Ref VBox;
extern pyglue::Ref HTML;
extern pyglue::Ref is_datetime64_any_dtype;
extern pyglue::Ref TransformationPlugin;
extern pyglue::Ref Singleselect;
extern pyglue::Ref Text;
extern pyglue::Ref log_error;
extern pyglue::Ref string_to_code;
extern pyglue::Ref MorvantisError;
extern pyglue::Ref ColumnsSelector;
extern pyglue::Ref dedent;       // textwrap.dedent
extern pyglue::Ref html_escape;  // html.escape

// Classes of this module, set when each is created.
extern pyglue::Ref NoOptionsEmbeddable;
extern pyglue::Ref HTMLEmbeddable;
extern pyglue::Ref DatetimeOptionsEmbeddable;
extern pyglue::Ref DatetimeToStringOptionsEmbeddable;
extern pyglue::Ref DefaultHandler;
extern pyglue::Ref ToString;
extern pyglue::Ref ToNullableInt;
extern pyglue::Ref AdvancedSection;
extern pyglue::Ref DtypeSelector;
extern pyglue::Ref MultiColumnRetype;

// A global of this module as it stands now (like a name read inside a Python
// function body).
py::object global(const char *name);

// The text form of a value: str(value).
inline std::string text(py::handle value) { return pyglue::str(value); }

// Python truth of a value (bool(value)).
using pyglue::truthy;

// Text between HTML tags: &, < and > escaped (html.escape with quote=False).
std::string escape_html_text(py::handle value);

// The raw text of the generated loop, before its common indentation and its
// surrounding white space are removed.
std::string raw_loop_code(const std::string &loop_variable, const std::string &columns_code,
                          const std::string &df_old, const std::string &target, const std::string &expression);

// The assignment target inside the loop: the loop variable, or the loop
// variable joined with the suffix literal.
std::string loop_target(const std::string &loop_variable, bool has_suffix, const std::string &suffix_literal);

void define_panels(pyglue::Module &mod);
void define_handlers(pyglue::Module &mod, const std::string &df_old);
void define_has_na(pyglue::Module &mod);
void define_selector(pyglue::Module &mod);
void define_plugin(pyglue::Module &mod);

}  // namespace retype
