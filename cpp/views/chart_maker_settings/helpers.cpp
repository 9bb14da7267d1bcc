// Small helpers shared by the blocks: the update callback, the test of typed
// numbers and the one-keyword code record.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

#include <cmath>

namespace chart_maker_settings {

// The block is held through a weak reference, so this callback, kept by the block's own inputs,
// does not keep the block alive. Once the block is gone, a call does nothing. The one argument
// passed to the callback is ignored.
py::object request_update_callback(py::handle block, const std::string &outer_qualname) {
    py::weakref ref(block);
    return pyglue::local_function(
        outer_qualname, "request_update",
        [](py::weakref ref, py::object) {
            py::object self = ref();
            if (!self.is_none()) self.attr(attrs::plot_creator).attr(attrs::request_figure_update)();
        },
        nullptr, pyglue::bound(ref), py::arg("_"));
}

namespace {

// The constant of a literal node, with its sign: `5`, `-0.5`, `+1e3`.
std::optional<py::object> signed_constant(py::handle node) {
    py::object ast = py::module_::import("ast");
    double sign = 1.0;
    py::object target = py::reinterpret_borrow<py::object>(node);
    // Only a leading minus or plus is accepted. Any other unary operator, such as `not 5` or `~5`,
    // makes the text no number.
    if (pyglue::is_instance(target, ast.attr("UnaryOp"))) {
        py::object op = target.attr("op");
        if (!pyglue::is_instance(op, ast.attr("USub")) && !pyglue::is_instance(op, ast.attr("UAdd"))) return std::nullopt;
        if (pyglue::is_instance(op, ast.attr("USub"))) sign = -1.0;
        target = target.attr("operand");
    }
    if (!pyglue::is_instance(target, ast.attr("Constant"))) return std::nullopt;
    py::object value = target.attr("value");
    // The sign is applied to the Python value itself, so `-0.5` yields -0.5 and `+1e3` yields
    // 1000.0.
    if (sign < 0) value = -value;
    return value;
}

}  // namespace

std::optional<double> number_literal(py::handle text, bool integer_only) {
    try {
        if (!PyUnicode_Check(text.ptr())) return std::nullopt;
        std::string typed = pyglue::str(text);
        // A comment would swallow the rest of the generated call.
        if (typed.find('#') != std::string::npos) return std::nullopt;
        py::object stripped = text.attr("strip")();
        // Eval mode accepts a single expression only. Text that is no valid expression raises
        // SyntaxError, which the handler below turns into no number.
        py::object tree = py::module_::import("ast").attr("parse")(stripped, "mode"_a = "eval");
        std::optional<py::object> value = signed_constant(tree.attr("body"));
        if (!value) return std::nullopt;
        PyObject *v = value->ptr();
        const bool is_int = PyLong_CheckExact(v);
        const bool is_float = PyFloat_CheckExact(v);
        // Exact type checks also reject bool constants. With integer_only, "3" gives 3.0 but "2.5"
        // gives nothing. Without it, both pass.
        if (!is_int && !(is_float && !integer_only)) return std::nullopt;
        const double number = py::cast<double>(py::float_(*value));
        // A literal such as `1e999` parses to infinity and is rejected here.
        if (!std::isfinite(number)) return std::nullopt;
        return number;
    } catch (py::error_already_set &e) {
        // Only Exception subclasses mean "not a number". Anything else, such as KeyboardInterrupt,
        // propagates.
        if (!e.matches(PyExc_Exception)) throw;
        return std::nullopt;
    }
}

void raise_not_implemented() {
    PyErr_SetNone(PyExc_NotImplementedError);
    throw py::error_already_set();
}

// The keyword and the value text are joined as they are. For example, "y" and "'a'" give the
// kwargs text y='a'.
py::object keyword_code(const std::string &keyword, const std::string &value_text) {
    return names::Code("kwargs"_a = py::str(keyword + "=" + value_text));
}

std::string kwarg_of(py::handle block) { return pyglue::str(block.attr(attrs::kwarg)); }

}  // namespace chart_maker_settings
