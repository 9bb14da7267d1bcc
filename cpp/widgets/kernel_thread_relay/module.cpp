// morvantis.widgets.kernel_thread_relay: KernelThreadRelay, a box widget that
// brings callbacks back to the kernel's main thread.
//
// Messages from the front end are handled by the kernel on its main thread.
// So `trigger` (callable from any thread) asks the relay's front-end view for a
// message, and the arrival of that message runs the registered callbacks.  The
// view also sends one message when it is displayed.
#include "pyglue/pyglue.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

pyglue::Ref KernelThreadRelayClass;
pyglue::Ref widgets_module;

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

}  // namespace

PYBIND11_MODULE(kernel_thread_relay, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    py::object widgets = py::module_::import("ipywidgets");
    mod.set("widgets", widgets);
    py::object Unicode = mod.from_import("traitlets", "Unicode");
    mod.set("Unicode", Unicode);
    py::object widgets_version = mod.from_import("morvantis", "__widgets_version__");
    mod.set("__widgets_version__", widgets_version);

    widgets_module.set(widgets);

    pyglue::Class relay(mod, "KernelThreadRelay", {widgets.attr("Box")}, RELAY_DOC);

    auto synced = [&](py::object value) { return Unicode(value).attr("tag")("sync"_a = true); };
    relay.attr("_view_name", synced(py::str("MvxKernelThreadRelayView")));
    relay.attr("_model_name", synced(py::str("MvxKernelThreadRelayModel")));
    relay.attr("_view_module", synced(py::str("morvantis")));
    relay.attr("_model_module", synced(py::str("morvantis")));
    relay.attr("_view_module_version", synced(widgets_version));
    relay.attr("_model_module_version", synced(widgets_version));

    relay.def(
        "__init__",
        [](py::object self, py::args args, py::kwargs kwargs) {
            pyglue::super(KernelThreadRelayClass.get(), self).attr("__init__")(*args, **kwargs);
            self.attr("_trigger_callbacks") = widgets_module.obj().attr("CallbackDispatcher")();
            // A bound method, so the widget's message dispatcher holds the relay
            // in a way the garbage collector can see.
            self.attr("on_msg")(self.attr("_handle_message_from_js"));
        },
        py::arg("self"));

    relay.def(
        "_handle_message_from_js",
        [](py::object self, py::object /*widget*/, py::object /*content*/, py::object /*buffers*/) {
            self.attr("_trigger_callbacks")(self);
        },
        py::arg("self"), py::arg("widget"), py::arg("content"), py::arg("buffers") = py::none());

    relay.def(
        "on_trigger",
        [](py::object self, py::object callback, py::object remove) {
            self.attr("_trigger_callbacks").attr("register_callback")(callback, "remove"_a = remove);
        },
        py::arg("self"), py::arg("callback"), py::arg("remove") = false);

    relay.def(
        "trigger", [](py::object self) { self.attr("send")(py::dict()); }, py::arg("self"));

    py::object cls = relay.finish(&KernelThreadRelayClass);

    // Entered in the widget registry under its model and view names.  The
    // registration decorator of ipywidgets 8 takes the class itself.
    mod.set("KernelThreadRelay", widgets.attr("register")(cls));
}
