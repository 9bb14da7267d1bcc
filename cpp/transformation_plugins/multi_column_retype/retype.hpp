// Shared declarations of morvantis.transformation_plugins.multi_column_retype:
// the bulk datatype change. The option panels, conversion handlers, datatype
// table and most of DtypeSelector come from dtype_kit (the single-column change
// defines its own from the same source); split by topic into
//   module.cpp    load order, imports and constants
//   selector.cpp  has_na and the constructor of the selector for several columns
//   plugin.cpp    the MultiColumnRetype plug-in and its generated loop
#pragma once

#include "dtype_kit/dtype_kit.hpp"

#include <string>

namespace retype {

namespace py = pybind11;
using dtype_kit::text;
using dtype_kit::truthy;

// This module's options, names and datatype classes.
extern dtype_kit::Kit kit;

// textwrap.dedent, kept private to the module.
extern pyglue::Ref dedent;

// The raw text of the generated loop, before its common indentation and its
// surrounding white space are removed.
std::string raw_loop_code(const std::string &loop_variable, const std::string &columns_code,
                          const std::string &df_old, const std::string &target, const std::string &expression);

// The assignment target inside the loop: the loop variable, or the loop
// variable joined with the suffix literal.
std::string loop_target(const std::string &loop_variable, bool has_suffix, const std::string &suffix_literal);

void define_has_na(pyglue::Module &mod);
void define_selector(pyglue::Module &mod);
void define_plugin(pyglue::Module &mod);

}  // namespace retype
