// DtypeSelector: the target dropdown of the datatype table (or, for a preset
// target, its label in bold) above the option panel of the chosen conversion.
// It turns the choice into the converting expression, the step description and
// the usage-log details. Also what the two steps that own a selector share.
#include "dtype_kit.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

namespace {

// Looks up key in the module's DTYPE_TRANSFORMATION table and returns that row. A key that the
// table lacks fails with the table's own lookup error, not with a message from this code.
py::object table_entry(const Kit &k, py::handle key) { return k.global("DTYPE_TRANSFORMATION")[key]; }

}  // namespace

// Only logs the problem as a "missing feature" against the selector and returns normally. The
// lookup uses the text of source_dtype, so a dtype object and its name give the same answer.
void check_source_dtype(const Kit &kit, py::handle selector, py::handle source_dtype) {
    std::string source_text = text(source_dtype);
    if (!kit.global("DTYPE_TRANSFORMATION").contains(py::str(source_text))) {
        kit.global("log_error")("missing feature", selector, py::str("unavailable column dtype: " + source_text));
    }
}

// on_change is bound to the selector's _dropdown_did_change. The selector's class must therefore
// get define_selector_methods before any call to this.
void make_dropdown(const Kit &kit, py::handle selector, py::object focus_after_init) {
    selector.attr("dropdown") =
        kit.global("Singleselect")("options"_a = kit.global("DTYPE_CHOICES"), "set_soft_value"_a = true,
                                   "focus_after_init"_a = focus_after_init, "width"_a = "md",
                                   "on_change"_a = selector.attr("_dropdown_did_change"));
}

// The lambdas keep a pointer to kit, not a copy, so the Kit must outlive every call of these
// methods.
void define_selector_methods(pyglue::Class<> &cls, const Kit &kit) {
    const Kit *k = &kit;
    // Every change of the choice rebuilds handler and panel; the new panel's
    // input takes the focus.
    cls.def(
        "_dropdown_did_change",
        [](py::object self, py::object) { self.attr("_update_options_section")("focus_after_init"_a = true); },
        py::arg("self"), py::arg("dropdown"));
    // Rebuilds the handler first, because the handler chooses the panel class and its extra
    // arguments. The panel is rebuilt next, then the children. Each call replaces
    // dtype_change_handler and option_section together. The dropdown, the column attribute,
    // old_column_dtype, has_na and transformation must already be set on self.
    cls.def(
        "_update_options_section",
        [k](py::object self, py::object focus_after_init) {
            const char *column_parameter = k->options.column_parameter;
            py::object handler_class = table_entry(*k, self.attr("dropdown").attr("value"))["handler"];
            // The column goes in under the keyword that options.column_parameter names, read from
            // self's attribute of that same name. With "column", for example, this is
            // handler_class(column=self.column, source_dtype=..., has_na=...).
            py::object handler = handler_class(py::arg(column_parameter) = self.attr(column_parameter),
                                               "source_dtype"_a = self.attr("old_column_dtype"),
                                               "has_na"_a = self.attr("has_na"));
            self.attr("dtype_change_handler") = handler;
            py::object panel_class = handler.attr("get_options_embeddable")();
            py::dict kwargs;
            kwargs["transformation"] = self.attr("transformation");
            kwargs["focus_after_init"] = focus_after_init;
            // The handler's extra arguments may not replace the two that the selector sets. A
            // clash raises TypeError instead of silently overriding transformation or
            // focus_after_init.
            for (auto item : py::dict(handler.attr("embeddable_kwargs"))) {
                if (kwargs.contains(item.first)) {
                    pyglue::raise(PyExc_TypeError, "embeddable_kwargs may not hold '" + text(item.first) + "'");
                }
                kwargs[item.first] = item.second;
            }
            self.attr("option_section") = panel_class(**kwargs);

            py::list children;
            // A preset target counts only when the kit's options allow one. A None or falsy
            // target_dtype falls back to the dropdown.
            py::object target_dtype = k->options.preset_target ? py::object(self.attr("target_dtype")) : py::none();
            if (!target_dtype.is_none() && truthy(target_dtype)) {
                std::string label = text(table_entry(*k, target_dtype)["name"]);
                children.append(k->HTML.get()(py::str("<b>" + label + "</b>")));
            } else {
                children.append(self.attr("dropdown"));
            }
            children.append(self.attr("option_section"));
            // The target, as bold label or dropdown, always comes first, with the option panel
            // below it.
            self.attr("children") = children;
        },
        py::arg("self"), py::arg("focus_after_init") = py::none());
    cls.def(
        "get_description",
        [k](py::object self) {
            // Reads the dropdown's value at call time, not the value the current handler was built
            // for.
            std::string label = text(table_entry(*k, self.attr("dropdown").attr("value"))["name"]);
            return "<b>Change data type</b> of " + k->escape_html_text(self.attr(k->options.column_parameter)) +
                   " to " + label;
        },
        py::arg("self"));
    // Needs a prior _update_options_section, since it passes the panel to the handler that was
    // built together with it.
    cls.def(
        "get_code",
        [](py::object self) { return self.attr("dtype_change_handler").attr("get_code")(self.attr("option_section")); },
        py::arg("self"));
    // Keys come from the text of both dtypes. For example, int64 to float64 gives
    // dtype_change_from_int64 and dtype_change_to_float64, both True, plus dtype_change_pair
    // "int64 to float64".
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
}

// The new selector becomes the wrapper's only child, so any earlier selector is dropped from view.
void show_selector(py::handle owner, py::object selector) {
    owner.attr("dtype_selector") = selector;
    py::list children;
    children.append(owner.attr("dtype_selector"));
    owner.attr("dtype_selector_wrapper").attr("children") = children;
}

bool separator_chosen(const Kit &kit, py::handle owner) {
    py::object chosen = owner.attr("dtype_selector").attr("dropdown").attr("value");
    // Compares with Python equality, not identity.
    return chosen.equal(kit.global("ADVANCED_SECTION_SEPARATOR"));
}

// The method takes no arguments. name is captured as a pointer, so it must stay valid as long as
// the class, as a string literal does.
void delegate_to_selector(pyglue::Class<> &cls, const char *name) {
    cls.def(
        name, [name](py::object self) { return self.attr("dtype_selector").attr(name)(); }, py::arg("self"));
}

void define_selector_test_hooks(pyglue::Class<> &cls) {
    cls.def(
        "test_set_target_dtype",
        [](py::object self, py::object target_dtype) {
            self.attr("dtype_selector").attr("dropdown").attr("value") = target_dtype;
        },
        py::arg("self"), py::arg("target_dtype"));
    cls.def(
        "test_set_string_format",
        [](py::object self, py::object string_format) {
            // Works only while the current panel has a string_format_text field.
            self.attr("dtype_selector").attr("option_section").attr("string_format_text").attr("value") =
                string_format;
        },
        py::arg("self"), py::arg("string_format"));
}

}  // namespace dtype_kit
