// The NA test and the datatype selector of the bulk change: one dropdown of the
// module's datatype table, and the option panel of the chosen conversion, for a
// list of columns that share one conversion.
#include "retype.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

pyglue::Ref DtypeSelector;

namespace {

// The datatype shared by `columns` of `df`: the dtype itself when they all have
// the same one, else the text "string". A frame without columns has no
// datatype to share and gets "string" as well.
py::object get_source_dtype(py::handle df, py::handle columns) {
    py::object distinct = df[columns].attr("dtypes").attr("unique")();
    if (py::len(distinct) == 1) return distinct[py::int_(0)];
    return py::str("string");
}

py::object table_entry(py::handle key) { return global("DTYPE_TRANSFORMATION")[key]; }

}  // namespace

void define_has_na(pyglue::Module &mod) {
    mod.def(
        "has_na",
        [](py::object df) { return truthy(df.attr("isnull")().attr("values").attr("any")()); },
        "Whether any value of the DataFrame is missing.", py::arg("df"));
}

void define_selector(pyglue::Module &mod) {
    pyglue::Class cls(mod, "DtypeSelector", {VBox.obj()}, nullptr);
    cls.def(
        "__init__",
        [](py::object self, py::object transformation, py::object df, py::object columns) {
            pyglue::super(DtypeSelector.get(), self).attr("__init__")();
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
            self.attr("has_na") = global("has_na")(df[columns]);
            py::object old_dtype = get_source_dtype(df, columns);
            self.attr("old_column_dtype") = old_dtype;
            py::str old_dtype_text(text(old_dtype));
            if (!global("DTYPE_TRANSFORMATION").contains(old_dtype_text)) {
                log_error.get()("missing feature", self, py::str("unavailable column dtype: " + text(old_dtype)));
            }
            self.attr("dropdown") =
                Singleselect.get()("options"_a = global("DTYPE_CHOICES"), "set_soft_value"_a = true,
                                   "focus_after_init"_a = false, "width"_a = "md",
                                   "on_change"_a = self.attr("_dropdown_did_change"));
            self.attr("_update_options_section")("focus_after_init"_a = false);
        },
        py::arg("self"), py::arg("transformation"), py::arg("df"), py::arg("columns"));
    // The user chose another target: new handler, new panel, and the panel's
    // input takes the focus.
    cls.def(
        "_dropdown_did_change",
        [](py::object self, py::object) { self.attr("_update_options_section")("focus_after_init"_a = true); },
        py::arg("self"), py::arg("dropdown"));
    cls.def(
        "_update_options_section",
        [](py::object self, py::object focus_after_init) {
            py::object handler_class = table_entry(self.attr("dropdown").attr("value"))["handler"];
            py::object handler = handler_class("columns"_a = self.attr("columns"),
                                               "source_dtype"_a = self.attr("old_column_dtype"),
                                               "has_na"_a = self.attr("has_na"));
            self.attr("dtype_change_handler") = handler;
            py::object panel_class = handler.attr("get_options_embeddable")();
            py::dict kwargs;
            kwargs["transformation"] = self.attr("transformation");
            kwargs["focus_after_init"] = focus_after_init;
            for (auto item : py::dict(handler.attr("embeddable_kwargs"))) {
                if (kwargs.contains(item.first)) {
                    pyglue::raise(PyExc_TypeError, "embeddable_kwargs may not hold '" + text(item.first) + "'");
                }
                kwargs[item.first] = item.second;
            }
            self.attr("option_section") = panel_class(**kwargs);
            py::list children;
            children.append(self.attr("dropdown"));
            children.append(self.attr("option_section"));
            self.attr("children") = children;
        },
        py::arg("self"), py::arg("focus_after_init") = py::none());
    cls.def(
        "get_description",
        [](py::object self) {
            py::object label = table_entry(self.attr("dropdown").attr("value"))["name"];
            return "<b>Change data type</b> of " + escape_html_text(self.attr("columns")) + " to " + text(label);
        },
        py::arg("self"));
    cls.def(
        "get_code",
        [](py::object self) { return self.attr("dtype_change_handler").attr("get_code")(self.attr("option_section")); },
        py::arg("self"));
    cls.def(
        "get_metainfos",
        [](py::object self) {
            std::string from = text(self.attr("old_column_dtype"));
            std::string to = text(self.attr("dropdown").attr("value"));
            py::dict infos;
            infos[py::str("dtype_change_from_" + from)] = py::bool_(true);
            infos[py::str("dtype_change_to_" + to)] = py::bool_(true);
            infos["dtype_change_pair"] = py::str(from + " to " + to);
            return infos;
        },
        py::arg("self"));
    // The input DataFrame is held weakly: a step's selector must not keep the
    // previous step's DataFrame alive once it has left the undo window.
    cls.weak_attribute("df");
    cls.finish(&DtypeSelector);
}

}  // namespace retype
