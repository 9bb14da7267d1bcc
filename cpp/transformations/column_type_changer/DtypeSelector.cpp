// DtypeSelector for one column, with an optional preset target; the methods
// other than __init__ come from dtype_kit.
#include "column_type_changer.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

using dtype_kit::SelectorSelf;

void DtypeSelector_init(SelectorSelf self, py::object transformation, py::object df, py::object column,
                        py::object target_dtype, py::object focus_after_init) {
    self.super().attr("__init__")();
    self.attr("transformation") = transformation;
    self.attr("df") = df;
    self.attr("column") = column;
    self.attr(dtype_kit::attrs::target_dtype) = target_dtype;
    // Read once per selector: every handler built for it gets the same two.
    py::object series = df[column];
    self.attr(dtype_kit::attrs::has_na) = dtype_kit::names::has_na(series);
    py::object old_dtype = series.attr("dtype");
    self.attr("old_column_dtype") = old_dtype;
    dtype_kit::check_source_dtype(self, old_dtype);
    dtype_kit::make_dropdown(self, focus_after_init);
    // Always assigned: None keeps the dropdown's soft value.
    self.attr(dtype_kit::attrs::dropdown).attr("value") = target_dtype;
    // The section shown after construction is never focused.
    self.attr("_update_options_section")("focus_after_init"_a = false);
}

void define_DtypeSelector(pyglue::Module &mod) {
    dtype_kit::define_DtypeSelector_outline(
        mod,
        "The target datatype of one column: a dropdown of the datatype table (or the preset target's label)\n"
        "above the option panel of the chosen conversion.",
        "The expression that converts the column.", &DtypeSelector_init,
        "Selector for `column` of `df`; `target_dtype` presets the target (None: choose in the dropdown).",
        py::arg("transformation"), py::arg("df"), py::arg("column"), py::arg("target_dtype"),
        py::arg("focus_after_init") = true);
}

}  // namespace column_type_changer
