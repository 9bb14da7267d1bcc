// The small helpers of the figure options: statement records, inputs that ask
// for a figure update, and the item tests of list and dictionary inputs.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings::figure_options {

// The statement goes into figure_adjustments of a new Code record.
py::object statement_code(const std::string &statement) { return names::Code("figure_adjustments"_a = py::str(statement)); }

std::string on_figure(const std::string &rest) { return pyglue::str(names::FIGURE.get()) + rest; }

// Each such check box asks the plot creator for a figure update on every change of its value,
// through the weakly held callback.
py::object update_checkbox(py::handle block, bool value, const char *description, const std::string &qualname) {
    py::object box = names::widgets.attr("Checkbox")("value"_a = value, "description"_a = description);
    box.attr("add_class")("morvantis-checkbox");
    box.attr("observe")(request_update_callback(block, qualname), "names"_a = "value");
    return box;
}

// on_submit is written into the caller's dict, and the whole dict is then passed to Text as
// keyword arguments.
py::object update_text(py::handle block, const std::string &qualname, py::dict extra) {
    extra["on_submit"] = request_update_callback(block, qualname);
    return names::Text(**extra);
}

namespace {
// Only an empty str fails, while None, numbers and other types pass.
bool is_not_empty_text(py::object value) { return !(PyUnicode_Check(value.ptr()) && py::len(value) == 0); }
bool accept_all(py::object) { return true; }
}  // namespace

py::object not_empty_test(const std::string &outer_qualname, const char *parameter) {
    return pyglue::local_function(outer_qualname, "<lambda>", &is_not_empty_text,
                                  "Whether the value is not the empty text.", py::arg(parameter));
}

py::object accept_all_test(const std::string &outer_qualname, const char *parameter) {
    return pyglue::local_function(outer_qualname, "<lambda>", &accept_all, "Every value passes.", py::arg(parameter));
}

// Any Exception, whether from reading value or from number_literal, counts as no number, and other
// BaseExceptions propagate.
std::optional<double> typed_number(py::handle widget, bool integer_only) {
    try {
        return number_literal(widget.attr("value"), integer_only);
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_Exception)) throw;
        return std::nullopt;
    }
}

}  // namespace chart_maker_settings::figure_options
