// The NA test and DtypeSelector's constructor: the selector for one column,
// with an optional preset target; its other methods come from dtype_kit.
#include "column_type_changer.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

void define_has_na(pyglue::Module &mod) {
    // A numpy boolean, as the mask's any() gives it; a DataFrame counts all its
    // columns together.
    mod.def(
        "has_na",
        [](py::object series) { return kit.global("pd").attr("isnull")(series).attr("values").attr("any")(); },
        "Whether the Series or DataFrame holds any missing value.", py::arg("series"));
}

void define_selector(pyglue::Module &mod) {
    pyglue::Class cls(mod, "DtypeSelector", {kit.VBox.obj()}, nullptr);
    cls.def(
        "__init__",
        [](py::object self, py::object transformation, py::object df, py::object column, py::object target_dtype,
           py::object focus_after_init) {
            pyglue::super(kit.DtypeSelector.get(), self).attr("__init__")();
            self.attr("transformation") = transformation;
            self.attr("df") = df;
            self.attr("column") = column;
            self.attr("target_dtype") = target_dtype;
            // Read once per selector: every handler built for it gets the same two.
            py::object series = df[column];
            self.attr("has_na") = kit.global("has_na")(series);
            py::object old_dtype = series.attr("dtype");
            self.attr("old_column_dtype") = old_dtype;
            dtype_kit::check_source_dtype(kit, self, old_dtype);
            dtype_kit::make_dropdown(kit, self, focus_after_init);
            // Always assigned: None keeps the dropdown's soft value.
            self.attr("dropdown").attr("value") = target_dtype;
            // The section shown after construction is never focused.
            self.attr("_update_options_section")("focus_after_init"_a = false);
        },
        py::arg("self"), py::arg("transformation"), py::arg("df"), py::arg("column"), py::arg("target_dtype"),
        py::arg("focus_after_init") = true);
    dtype_kit::define_selector_methods(cls, kit);
    cls.finish(&kit.DtypeSelector);
}

}  // namespace column_type_changer
