// The NA test and the constructor of the bulk change's datatype selector: one
// dropdown of the module's datatype table, and the option panel of the chosen
// conversion, for a list of columns that share one conversion; its other
// methods come from dtype_kit.
#include "retype.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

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

void define_has_na(pyglue::Module &mod) {
    mod.def(
        "has_na",
        [](py::object df) { return truthy(df.attr("isnull")().attr("values").attr("any")()); },
        "Whether any value of the DataFrame is missing.", py::arg("df"));
}

void define_selector(pyglue::Module &mod) {
    pyglue::Class cls(mod, "DtypeSelector", {kit.VBox.obj()}, nullptr);
    cls.def(
        "__init__",
        [](py::object self, py::object transformation, py::object df, py::object columns) {
            pyglue::super(kit.DtypeSelector.get(), self).attr("__init__")();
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
            self.attr("has_na") = kit.global("has_na")(df[columns]);
            py::object old_dtype = get_source_dtype(df, columns);
            self.attr("old_column_dtype") = old_dtype;
            dtype_kit::check_source_dtype(kit, self, old_dtype);
            dtype_kit::make_dropdown(kit, self, py::bool_(false));
            self.attr("_update_options_section")("focus_after_init"_a = false);
        },
        py::arg("self"), py::arg("transformation"), py::arg("df"), py::arg("columns"));
    dtype_kit::define_selector_methods(cls, kit);
    cls.finish(&kit.DtypeSelector);
}

}  // namespace retype
