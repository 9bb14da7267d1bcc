// Shared declarations of morvantis.transformations.column_type_changer: the
// change of one column's datatype. The option panels, conversion handlers,
// datatype table and most of DtypeSelector come from dtype_kit (the bulk change
// defines its own from the same source); split into
//   names.hpp              the names the module imports
//   module.cpp             load order, the kit's options, the help text, has_na
//   DtypeSelector.cpp      the selector for one column, with an optional preset target
//   ColumnTypeChanger.cpp  the step: column header, chooser, assignment
//   presets.cpp            the steps with a fixed target datatype
#pragma once

#include "dtype_kit/dtype_kit.hpp"
#include "transformations/column_type_changer/names.hpp"

namespace column_type_changer {

namespace py = pybind11;
using dtype_kit::class_setting;
using dtype_kit::text;
using dtype_kit::truthy;

struct ColumnTypeChanger;

void define_DtypeSelector(pyglue::Module &mod);
void define_ColumnTypeChanger(pyglue::Module &mod);
void define_presets(pyglue::Module &mod);

}  // namespace column_type_changer
