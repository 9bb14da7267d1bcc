// Shared declarations of morvantis.transformation_plugins.multi_column_retype:
// the bulk datatype change. The option panels, conversion handlers, datatype
// table and most of DtypeSelector come from dtype_kit (the single-column change
// defines its own from the same source); split into
//   names.hpp              the names the module imports
//   module.cpp             load order, the kit's options, has_na
//   DtypeSelector.cpp      the selector for several columns that share one conversion
//   MultiColumnRetype.cpp  the plug-in and its generated loop
#pragma once

#include "dtype_kit/dtype_kit.hpp"
#include "transformation_plugins/multi_column_retype/names.hpp"

namespace retype {

namespace py = pybind11;
using dtype_kit::text;
using dtype_kit::truthy;

struct MultiColumnRetype;

void define_DtypeSelector(pyglue::Module &mod);
void define_MultiColumnRetype(pyglue::Module &mod);

}  // namespace retype
