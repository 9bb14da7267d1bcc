// KernelThreadRelay: a box widget that brings callbacks back to the kernel's
// main thread.
#include "widgets/kernel_thread_relay/names.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace kernel_thread_relay {

// Tag type only, with no definition, used to type the `self` of the methods.
struct KernelThreadRelay;
using RelaySelf = pyglue::Self<KernelThreadRelay>;

namespace relay {

// Becomes the class docstring.
const char *const RELAY_DOC =
    "A widget that runs callbacks on the kernel's main thread.\n"
    "\n"
    "Typical use: update an output widget in JupyterLab after asynchronous work.\n"
    "Register callbacks with `on_trigger(callback)`; each is called with the relay.\n"
    "Calling `trigger()` from any thread sends a message to the relay's view in\n"
    "the browser, which answers; the kernel handles the answer on its main thread\n"
    "and runs the callbacks there. Displaying the relay runs them once, too.\n"
    "\n"
    "Attention: the KernelThreadRelay only works when it is currently displayed "
    "in the Jupyter notebook/lab.";

// A trait synchronised with the front end.
py::object synced(py::object value) { return names::Unicode(value).attr("tag")("sync"_a = true); }

void init(RelaySelf self, py::args args, py::kwargs kwargs) {
    // The Box is initialised first, so the widget is complete before the message handler is
    // registered.
    self.super().attr("__init__")(*args, **kwargs);
    // Must exist before any message can arrive, since the message handler calls it.
    self.attr("_trigger_callbacks") = names::widgets.attr("CallbackDispatcher")();
    // A bound method, so the widget's message dispatcher holds the relay in a
    // way the garbage collector can see.
    self.attr("on_msg")(self.attr("_handle_message_from_js"));
}

// Any message runs every registered callback with the relay, including the one the view sends when
// displayed.
void handle_message_from_js(RelaySelf self, py::object /*widget*/, py::object /*content*/, py::object /*buffers*/) {
    self.attr("_trigger_callbacks")(self);
}

void on_trigger(RelaySelf self, py::object callback, py::object remove) {
    // With `remove` true, the same call unregisters `callback` instead.
    self.attr("_trigger_callbacks").attr("register_callback")(callback, "remove"_a = remove);
}

// The empty message only asks for an answer. The callbacks run when that answer is handled, not
// during this call.
void trigger(RelaySelf self) { self.attr("send")(py::dict()); }

}  // namespace relay

// Subclass of Box whose synced traits name the front-end view and model in the "morvantis" module.
// Both versions are `__widgets_version__`, so they must match what the front end registers.
py::object define_KernelThreadRelay(pyglue::Module &mod) {
    using namespace relay;
    py::object version = names::widgets_version;
    return pyglue::Class<KernelThreadRelay>(mod, "KernelThreadRelay", {names::widgets.attr("Box")}, RELAY_DOC)
        .attr("_view_name", synced(py::str("MvxKernelThreadRelayView")))
        .attr("_model_name", synced(py::str("MvxKernelThreadRelayModel")))
        .attr("_view_module", synced(py::str("morvantis")))
        .attr("_model_module", synced(py::str("morvantis")))
        .attr("_view_module_version", synced(version))
        .attr("_model_module_version", synced(version))
        .method("__init__", &init, "Make the relay; the arguments go to the Box.")
        .method("_handle_message_from_js", &handle_message_from_js,
                "Run the callbacks with the relay when the front end answers; the message itself does not matter.",
                py::arg("widget"), py::arg("content"), py::arg("buffers") = py::none())
        .method("on_trigger", &on_trigger,
                "Register `callback`, called with the relay on the main thread at each answer; with "
                "`remove=True`, unregister it.",
                py::arg("callback"), py::arg("remove") = false)
        .method("trigger", &trigger,
                "Ask the relay's view for an answer, which runs the callbacks on the kernel's main thread. "
                "Callable from any thread.")
        // Entered in the widget registry under its model and view names.
        .finish(names::widgets.attr("register"));
}

}  // namespace kernel_thread_relay
