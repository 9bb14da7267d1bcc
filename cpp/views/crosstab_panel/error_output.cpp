// What the view shows for a failed evaluation: guidance for three failures
// that come from how the form is filled, otherwise a panel with advice, the
// exception, the code and the full traceback.
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

const char *const STACKTRACE_ADVICE =
    "There was an error.\n"
    "\n"
    "In case you cannot achieve the result that you want with the Pivot Table, there is a trick:\n"
    "a CrosstabPanel is just a combination of two single transformations, so you can usually achieve the same "
    "result as follows.\n"
    "\n"
    "First, you use the 'Groupby and aggregate' transformation and afterwards, the 'Pivot' transformation. This "
    "combination is more stable and will give you the same result.";
// Four newlines, so each section of the panel is followed by three blank lines.
const char *const GAP = "\n\n\n\n";
// Placed under each section heading ("Code that produced the error:", "Full stack trace:").
const char *const RULE = "-----------------------------\n";

// Matches a substring of the exception's text as `str()` gives it, which is its message without
// the type name, so a phrase is found anywhere in the message.
bool text_contains(py::handle exception, const char *part) {
    return pyglue::str(exception).find(part) != std::string::npos;
}

// Action of the "Reset UI" button; the weak click handler calls it only while the view is still
// alive.
void call_reset_view(py::object view) { view.attr("reset_view")(); }

}  // namespace

// The cases are tried in order: the non-numeric message first, whatever the exception type, then
// KeyError, then ValueError. Anything that matches none of them falls through to the stack-trace
// panel, including a KeyError when the columns did not change.
py::object error_output(ViewSelf self, py::object exception) {
    py::object result = py::none();
    if (text_contains(exception, "No numeric types to aggregate")) {
        result = names::notification(names::ERROR_MESSAGE_NONNUMERIC_AGGREGATION.get(), "type"_a = "error");
    } else if (pyglue::is_instance(exception, PyExc_KeyError)) {
        // A KeyError counts as a vanished column only when the DataFrame's columns changed since
        // the rows were chosen; otherwise the full traceback is shown.
        if (pyglue::truthy(self.attr("_df_columns_did_change")())) {
            py::list parts;
            parts.append(names::notification(names::ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE.get(), "type"_a = "info"));
            // The handler holds the view weakly, so this button does not keep the view alive.
            parts.append(names::Button("Reset UI", "on_click"_a = weak_click_handler(
                                                       self, "CrosstabPanel._get_error_output", "reset_view",
                                                       "Reset the view.", &call_reset_view)));
            result = names::widgets.attr("VBox")(parts);
        }
    } else if (pyglue::is_instance(exception, PyExc_ValueError)) {
        // Both phrases must appear in the message; a ValueError with only one of them gets the
        // traceback panel.
        if (text_contains(exception, "Grouper for") && text_contains(exception, "not 1-dimensional")) {
            result = names::notification(names::ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS.get(), "type"_a = "error");
        }
    }
    // Called through the view's `_get_stacktrace` attribute rather than directly.
    if (result.is_none()) result = self.attr("_get_stacktrace")(exception);
    return result;
}

// Output widget with a wrapping style class; its sections go to the stderr stream in order:
// advice, "Type: message", the code if it can be rebuilt, then the traceback.
py::object stacktrace_panel(ViewSelf self, py::object exception) {
    py::object output = names::widgets.attr("Output")();
    output.attr("add_class")("morvantis-output-wrap-text");
    py::object append = output.attr("append_stderr");
    append(STACKTRACE_ADVICE);
    append(GAP);
    // For example, KeyError('x') is written as "KeyError: 'x'".
    append(py::str(pyglue::str(py::type::of(exception).attr("__name__")) + ": " + pyglue::str(exception)));
    append(GAP);
    // `get_code` runs before the heading is appended, so a failure leaves no heading without code.
    // Only Exception subclasses are swallowed; others are raised again.
    try {
        py::object code = self.attr("get_code")();
        append("Code that produced the error:\n");
        append(RULE);
        append(code);
        append(GAP);
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_Exception)) throw;
        // The code cannot be rebuilt (the same failure, say): the panel goes on without it.
    }
    append("Full stack trace:\n");
    append(RULE);
    // Formats the traceback carried in the exception's `__traceback__`, joined into one text.
    append(py::str("").attr("join")(names::traceback.attr("format_exception")(exception)));
    return output;
}

}  // namespace crosstab_panel
