// Shared declarations of morvantis.trevik.__modules__: one definition function
// per section of the module body, and the helpers the sections share.
#pragma once
#include "trevik/__modules__/names.hpp"

namespace trevik_modules {
namespace py = pybind11;
using namespace pybind11::literals;
using pyglue::Own;

// The view bound under `name` in the module now; while no view of that name
// is bound, a stand-in that shows that the view is not available yet.
py::object view_or_notice(const char *name);

// Sections of the module body, in their order.
void define_lazy_containers(pyglue::Module &mod);  // lazy.cpp
void define_dataset_views(pyglue::Module &mod);    // dataset_views.cpp
void define_column_views(pyglue::Module &mod);     // column_views.cpp
void define_column_order(pyglue::Module &mod);     // column_order.cpp (the relation views' helper)
void define_relation_histograms(pyglue::Module &mod);  // relation_histograms.cpp (section 4)
void define_relation_drilldowns(pyglue::Module &mod);  // relation_drilldowns.cpp (section 4)
void define_column_classes(pyglue::Module &mod);   // column_classes.cpp
void define_toggle_output(pyglue::Module &mod);    // toggle.cpp (within the last section)

// An inner function with its captured objects bound as its first argument, as
// a method is bound to its instance: the captures stay visible to the garbage
// collector and to a walk over the widgets' callbacks, which a C++ closure's
// captures are not.  `function` takes the tuple of captures first.
inline py::object with_captures(const py::object &function, py::tuple captures) {
    return function.attr("__get__")(captures);
}

// Classes, each in the file named after it.
void define_GlimpseTable(pyglue::Module &mod);
void define_ColumnsList(pyglue::Module &mod);

// The column-list view, defined within the column views' section.
void define_columns(pyglue::Module &mod);
}  // namespace trevik_modules
