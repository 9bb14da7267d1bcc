// DtypeSelector: the target dropdown of the datatype table (or, for a preset
// target, its label in bold) above the option panel of the chosen conversion.
// It turns the choice into the converting expression, the step description and
// the usage-log details.
#include "column_type_changer.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

pyglue::Ref DtypeSelector;

namespace {

py::object table_entry(py::handle key) { return global("DTYPE_TRANSFORMATION")[key]; }

}  // namespace

void define_selector(pyglue::Module &mod) {
    pyglue::Class cls(mod, "DtypeSelector", {VBox.obj()}, nullptr);
    cls.def(
        "__init__",
        [](py::object self, py::object transformation, py::object df, py::object column, py::object target_dtype,
           py::object focus_after_init) {
            pyglue::super(DtypeSelector.get(), self).attr("__init__")();
            self.attr("transformation") = transformation;
            self.attr("df") = df;
            self.attr("column") = column;
            self.attr("target_dtype") = target_dtype;
            // Read once per selector: every handler built for it gets the same two.
            py::object series = df[column];
            self.attr("has_na") = global("has_na")(series);
            py::object old_dtype = series.attr("dtype");
            self.attr("old_column_dtype") = old_dtype;
            std::string old_dtype_text = text(old_dtype);
            if (!global("DTYPE_TRANSFORMATION").contains(py::str(old_dtype_text))) {
                global("log_error")("missing feature", self, py::str("unavailable column dtype: " + old_dtype_text));
            }
            self.attr("dropdown") =
                global("Singleselect")("options"_a = global("DTYPE_CHOICES"), "set_soft_value"_a = true,
                                       "focus_after_init"_a = focus_after_init, "width"_a = "md",
                                       "on_change"_a = self.attr("_dropdown_did_change"));
            // Always assigned: None keeps the dropdown's soft value.
            self.attr("dropdown").attr("value") = target_dtype;
            // The section shown after construction is never focused.
            self.attr("_update_options_section")("focus_after_init"_a = false);
        },
        py::arg("self"), py::arg("transformation"), py::arg("df"), py::arg("column"), py::arg("target_dtype"),
        py::arg("focus_after_init") = true);
    // Every change of the choice rebuilds handler and panel; the new panel's
    // input takes the focus.
    cls.def(
        "_dropdown_did_change",
        [](py::object self, py::object) { self.attr("_update_options_section")("focus_after_init"_a = true); },
        py::arg("self"), py::arg("dropdown"));
    cls.def(
        "_update_options_section",
        [](py::object self, py::object focus_after_init) {
            py::object handler_class = table_entry(self.attr("dropdown").attr("value"))["handler"];
            py::object handler = handler_class("column"_a = self.attr("column"),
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
            py::object target_dtype = self.attr("target_dtype");
            if (!target_dtype.is_none() && truthy(target_dtype)) {
                std::string label = text(table_entry(target_dtype)["name"]);
                children.append(HTML.get()(py::str("<b>" + label + "</b>")));
            } else {
                children.append(self.attr("dropdown"));
            }
            children.append(self.attr("option_section"));
            self.attr("children") = children;
        },
        py::arg("self"), py::arg("focus_after_init") = py::none());
    cls.def(
        "get_description",
        [](py::object self) {
            std::string label = text(table_entry(self.attr("dropdown").attr("value"))["name"]);
            return "<b>Change data type</b> of " + escape_html_text(self.attr("column")) + " to " + label;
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

}  // namespace column_type_changer
