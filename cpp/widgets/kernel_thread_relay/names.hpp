// The names morvantis.widgets.kernel_thread_relay imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace kernel_thread_relay::names {
using pyglue::Global;
using pyglue::whole_module;

// Module globals, bound at load in this order and read from the module's
// namespace at each use.
inline Global widgets{whole_module, "ipywidgets", "widgets"};
inline Global Unicode{"traitlets", "Unicode"};
inline Global widgets_version{"morvantis", "__widgets_version__"};
}  // namespace kernel_thread_relay::names
