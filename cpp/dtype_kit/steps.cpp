// What the two steps that own a DtypeSelector share: the selector is shown
// inside dtype_selector_wrapper and answers for the step.
#include "dtype_kit.hpp"

namespace py = pybind11;

namespace dtype_kit {

void show_selector(py::handle step, py::object selector) {
    step.attr(attrs::dtype_selector) = selector;
    py::list children;
    children.append(step.attr(attrs::dtype_selector));
    // The selector for the column or choice before is shown no more: it closes.
    names::replace_children(step.attr(attrs::dtype_selector_wrapper), children);
}

bool separator_chosen(py::handle step) {
    py::object chosen = step.attr(attrs::dtype_selector).attr(attrs::dropdown).attr("value");
    return chosen.equal(names::ADVANCED_SECTION_SEPARATOR.get());
}

py::object step_get_description(py::object self) { return self.attr(attrs::dtype_selector).attr("get_description")(); }

py::object step_get_metainfos(py::object self) { return self.attr(attrs::dtype_selector).attr("get_metainfos")(); }

void step_test_set_target_dtype(py::object self, py::object target_dtype) {
    self.attr(attrs::dtype_selector).attr(attrs::dropdown).attr("value") = target_dtype;
}

void step_test_set_string_format(py::object self, py::object string_format) {
    self.attr(attrs::dtype_selector).attr(attrs::option_section).attr(attrs::string_format_text).attr("value") = string_format;
}

}  // namespace dtype_kit
