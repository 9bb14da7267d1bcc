// Argument checks of the test_set_ operations, the refusals of the steps that
// write into a named column, and the escaping of texts in descriptions.
#include "transformation_plugins/text_column_ops/text_column_ops.hpp"

namespace text_column_ops {

namespace {

// Shown when no column is chosen; the framework shows it as HTML.
const char *const NO_COLUMN_MESSAGE =
    "\n                You haven't specified the column in which you want to replace text."
    "\n                Please select a column.\n            ";
// Raised only when the new-name input holds exactly "", so a name made only of spaces passes. The
// <br> is read as HTML.
const char *const EMPTY_NAME_MESSAGE = "The name for the new column is empty.<br>Please enter a 'New column name'";

// Holds the view only through a weak reference, so a dropdown handler does not keep the view
// alive. Once the view is gone, a change does nothing.
void call_view_method(const py::weakref &view_ref, const std::string &method, py::handle dropdown) {
    py::object view = view_ref();
    if (view.is_none()) return;
    view.attr(method.c_str())(dropdown.attr("value"));
}

}  // namespace

std::string escaped(py::handle value) { return pyglue::html_escape(value, /*quote=*/false); }

py::handle text_type() { return py::handle(reinterpret_cast<PyObject *>(&PyUnicode_Type)); }
py::handle list_type() { return py::handle(reinterpret_cast<PyObject *>(&PyList_Type)); }

// Returns quietly on a match; otherwise it raises, for example, "suffix must be str, not int".
// With none_allowed, the message reads "str or None" and None itself is accepted.
void require(py::handle value, py::handle type, const char *parameter, const char *type_name, bool none_allowed) {
    if (none_allowed && value.is_none()) return;
    if (pyglue::is_instance(value, type)) return;
    pyglue::raise(PyExc_TypeError, std::string(parameter) + " must be " + type_name + (none_allowed ? " or None" : "") +
                                       ", not " + pyglue::str(py::type::of(value).attr("__name__")));
}

// Turns an unchosen column (None) into "" and returns any other value unchanged.
py::object column_or_empty(py::handle column) {
    if (column.is_none()) return py::str("");
    return py::reinterpret_borrow<py::object>(column);
}

// The column is checked first, so when neither input is set, only the column message is raised.
void refuse_without_column_or_name(py::handle self) {
    if (self.attr(attrs::column_input).attr("value").is_none()) {
        pyglue::raise(names::MorvantisError.get(), NO_COLUMN_MESSAGE);
    }
    if (py::object(self.attr(attrs::new_column_name_input).attr("value")).equal(py::str(""))) {
        pyglue::raise(names::MorvantisError.get(), EMPTY_NAME_MESSAGE);
    }
}

// Builds a function named column_changed, nested under outer_qualname, with the weak view
// reference and the method name bound in front. A dropdown change then calls
// view.<method>(dropdown.value).
py::object column_change_handler(py::handle view, const char *outer_qualname, const char *method) {
    return pyglue::local_function(
        outer_qualname, "column_changed",
        [](py::weakref view_ref, const std::string &method_name, py::object dropdown) {
            call_view_method(view_ref, method_name, dropdown);
        },
        "Hand the dropdown's new column to the view.", pyglue::bound(py::weakref(view), std::string(method)),
        py::arg("dropdown"));
}

}  // namespace text_column_ops
