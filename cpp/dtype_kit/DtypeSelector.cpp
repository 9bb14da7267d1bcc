// DtypeSelector: the target dropdown of the datatype table (or, for a preset
// target, its label in bold) above the option panel of the chosen conversion.
// It turns the choice into the converting expression, the step description and
// the usage-log details. Each module defines the class with its own __init__
// through define_DtypeSelector_outline; these are the methods both share.
#include "dtype_kit.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

namespace {

py::object table_entry(py::handle key) { return names::DTYPE_TRANSFORMATION.get()[key]; }

}  // namespace

void check_source_dtype(py::handle selector, py::handle source_dtype) {
    std::string source_text = text(source_dtype);
    if (!names::DTYPE_TRANSFORMATION.get().contains(py::str(source_text))) {
        kit.names.log_error("missing feature", selector, py::str("unavailable column dtype: " + source_text));
    }
}

void make_dropdown(py::handle selector, py::object focus_after_init, py::object value) {
    selector.attr(attrs::dropdown) =
        kit.names.Singleselect("options"_a = names::DTYPE_CHOICES.get(), "value"_a = value, "set_soft_value"_a = true,
                               "focus_after_init"_a = focus_after_init, "width"_a = "md",
                               "on_change"_a = selector.attr("_dropdown_did_change"));
}

py::object kept_target(py::handle previous) {
    if (previous.is_none()) return py::none();
    py::object chosen = previous.attr(attrs::dropdown).attr("value");
    for (auto choice : names::DTYPE_CHOICES.get()) {
        if (py::object(choice[py::int_(1)]).equal(chosen)) return chosen;
    }
    return py::none();
}

// The only option the panels hold is the format text of the datetime panels.
void keep_options(py::handle selector, py::handle previous) {
    if (previous.is_none()) return;
    py::object old_panel = previous.attr(attrs::option_section);
    py::object new_panel = selector.attr(attrs::option_section);
    if (!py::type::of(old_panel).is(py::type::of(new_panel))) return;
    if (!py::hasattr(old_panel, attrs::string_format_text)) return;
    new_panel.attr(attrs::string_format_text).attr("value") = old_panel.attr(attrs::string_format_text).attr("value");
}

// Every change of the choice rebuilds handler and panel; the new panel's input
// takes the focus.
void DtypeSelector_dropdown_did_change(SelectorSelf self, py::object) {
    self.attr("_update_options_section")("focus_after_init"_a = true);
}

void DtypeSelector_update_options_section(SelectorSelf self, py::object focus_after_init) {
    const char *column_parameter = kit.options.column_parameter;
    py::object handler_class = table_entry(self.attr(attrs::dropdown).attr("value"))["handler"];
    py::object handler =
        handler_class(py::arg(column_parameter) = self.attr(column_parameter),
                      "source_dtype"_a = self.attr("old_column_dtype"), "has_na"_a = self.attr(attrs::has_na));
    self.attr("dtype_change_handler") = handler;
    py::object panel_class = handler.attr("get_options_embeddable")();
    py::dict kwargs("transformation"_a = self.attr("transformation"), "focus_after_init"_a = focus_after_init);
    for (auto item : py::dict(handler.attr(attrs::embeddable_kwargs))) {
        if (kwargs.contains(item.first)) {
            pyglue::raise(PyExc_TypeError, "embeddable_kwargs may not hold '" + text(item.first) + "'");
        }
        kwargs[item.first] = item.second;
    }
    self.attr(attrs::option_section) = panel_class(**kwargs);

    py::list children;
    py::object target_dtype = kit.options.preset_target ? py::object(self.attr(attrs::target_dtype)) : py::none();
    if (!target_dtype.is_none() && truthy(target_dtype)) {
        std::string label = text(table_entry(target_dtype)["name"]);
        children.append(names::HTML(py::str("<b>" + label + "</b>")));
    } else {
        children.append(self.attr(attrs::dropdown));
    }
    children.append(self.attr(attrs::option_section));
    // The panel of the choice before is shown no more: it closes.
    names::replace_children(self, children);
}

std::string DtypeSelector_get_description(SelectorSelf self) {
    std::string label = text(table_entry(self.attr(attrs::dropdown).attr("value"))["name"]);
    return "<b>Change data type</b> of " + escape_html_text(self.attr(kit.options.column_parameter)) + " to " + label;
}

py::object DtypeSelector_get_code(SelectorSelf self) {
    return self.attr("dtype_change_handler").attr("get_code")(self.attr(attrs::option_section));
}

py::dict DtypeSelector_get_metainfos(SelectorSelf self) {
    std::string from = text(self.attr("old_column_dtype"));
    std::string to = text(self.attr(attrs::dropdown).attr("value"));
    py::dict infos;
    infos[py::str("dtype_change_from_" + from)] = py::bool_(true);
    infos[py::str("dtype_change_to_" + to)] = py::bool_(true);
    infos["dtype_change_pair"] = py::str(from + " to " + to);
    return infos;
}

}  // namespace dtype_kit
