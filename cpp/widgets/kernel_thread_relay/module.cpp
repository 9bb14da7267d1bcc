// morvantis.widgets.kernel_thread_relay: KernelThreadRelay, a box widget that
// brings callbacks back to the kernel's main thread.
//
// Messages from the front end are handled by the kernel on its main thread.
// So `trigger` (callable from any thread) asks the relay's front-end view for a
// message, and the arrival of that message runs the registered callbacks.  The
// view also sends one message when it is displayed.
#include "widgets/kernel_thread_relay/names.hpp"

namespace py = pybind11;

namespace kernel_thread_relay {
py::object define_KernelThreadRelay(pyglue::Module &mod);  // KernelThreadRelay.cpp
}

PYBIND11_MODULE(kernel_thread_relay, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    kernel_thread_relay::define_KernelThreadRelay(mod);
}
