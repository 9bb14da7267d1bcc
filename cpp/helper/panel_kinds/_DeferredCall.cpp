// _DeferredCall: a click or close handler that calls an operation of its target.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;

namespace panel_kinds {

// The loader's Execute button uses deferred_call(self, "execute") with no arguments, which calls
// self.execute() on each click.
py::object deferred_call(py::handle target, const char *name, py::tuple arguments) {
    return class_object<DeferredCall>()(target, py::str(name), arguments);
}

namespace deferred_call_methods {

void init(py::object self, py::object target, py::str name, py::tuple arguments) {
    self.attr("target") = target;
    self.attr("name") = name;
    self.attr("arguments") = arguments;
}

// The operation is looked up on every call, so whatever the target's attribute is at that moment
// is what runs; the caller's own positional and keyword arguments are dropped.
py::object call(py::object self, py::args, py::kwargs) {
    py::object operation = py::getattr(self.attr("target"), self.attr("name"));
    return operation(*self.attr("arguments"));
}

}  // namespace deferred_call_methods

void define_DeferredCall(pyglue::Module &mod) {
    using namespace deferred_call_methods;
    // Instances carry target, name and arguments as plain attributes set in __init__.
    pyglue::Class<DeferredCall>(mod, "_DeferredCall", {},
                                "Calls an operation of its target, looked up at call time, ignoring the call's own\n"
                                "arguments; handed to widgets as a click or close handler.")
        .method("__init__", &init, "Keep the target, the operation's name and its arguments.", py::arg("target"),
                py::arg("name"), py::arg("arguments"))
        .method("__call__", &call, "Call target.<name>(*arguments), whatever the call's own arguments.")
        .finish();
}

}  // namespace panel_kinds
