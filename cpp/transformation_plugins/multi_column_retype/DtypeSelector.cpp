// DtypeSelector of the bulk change: one dropdown of the module's datatype table
// and the option panel of the chosen conversion, for a list of columns that
// share one conversion; the methods other than __init__ come from dtype_kit.
#include "retype.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

using dtype_kit::SelectorSelf;

namespace {

// The datatype shared by `columns` of `df`: the dtype itself when they all have
// the same one, else the text "string". A frame without columns has no
// datatype to share and gets "string" as well.
py::object get_source_dtype(py::handle df, py::handle columns) {
    py::object distinct = df[columns].attr("dtypes").attr("unique")();
    if (py::len(distinct) == 1) return distinct[py::int_(0)];
    return py::str("string");
}

}  // namespace

void DtypeSelector_init(SelectorSelf self, py::object transformation, py::object df, py::object columns,
                        py::object previous) {
    self.super().attr("__init__")();
    self.attr("transformation") = transformation;
    self.attr("df") = df;
    if (py::len(columns) == 0) {
        // With nothing chosen the first column stands in for the tests.
        py::list first;
        py::object labels = df.attr("columns");
        if (py::len(labels) > 0) first.append(labels[py::int_(0)]);
        columns = first;
    }
    self.attr("columns") = columns;
    self.attr(dtype_kit::attrs::has_na) = dtype_kit::names::has_na(df[columns]);
    py::object old_dtype = get_source_dtype(df, columns);
    self.attr("old_column_dtype") = old_dtype;
    dtype_kit::check_source_dtype(self, old_dtype);
    dtype_kit::make_dropdown(self, py::bool_(false), dtype_kit::kept_target(previous));
    self.attr("_update_options_section")("focus_after_init"_a = false);
    dtype_kit::keep_options(self, previous);
}

void define_DtypeSelector(pyglue::Module &mod) {
    dtype_kit::define_DtypeSelector_outline(
        mod,
        "The one target datatype of several columns: a dropdown of the datatype table above the option panel\n"
        "of the chosen conversion.",
        "The expression that converts one column of the loop.", &DtypeSelector_init,
        "Selector for `columns` of `df` (none chosen: the first column stands in). It keeps the target\n"
        "and options of `previous`, the selector it replaces, while the datatype table offers that target.",
        py::arg("transformation"), py::arg("df"), py::arg("columns"), py::arg("previous") = py::none());
}

}  // namespace retype
