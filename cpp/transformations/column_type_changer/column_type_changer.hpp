// Shared declarations of morvantis.transformations.column_type_changer: the
// change of one column's datatype. The option panels, conversion handlers,
// datatype table and most of DtypeSelector come from dtype_kit (the bulk change
// defines its own from the same source); split by topic into
//   module.cpp          load order, the names taken from other modules, the help text
//   selector.cpp        has_na and DtypeSelector's constructor
//   transformation.cpp  ColumnTypeChanger: column header, chooser, assignment
//   presets.cpp         the transformations with a fixed target datatype
#pragma once

#include "dtype_kit/dtype_kit.hpp"

namespace column_type_changer {

namespace py = pybind11;
using dtype_kit::class_setting;
using dtype_kit::text;
using dtype_kit::truthy;

// This module's options, names and datatype classes.
extern dtype_kit::Kit kit;
extern pyglue::Ref ColumnTypeChanger;

void define_has_na(pyglue::Module &mod);
void define_selector(pyglue::Module &mod);
void define_transformation(pyglue::Module &mod);
void define_presets(pyglue::Module &mod);

}  // namespace column_type_changer
