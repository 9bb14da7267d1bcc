// Shared declarations of morvantis.setup.notebook_render_hook.
#pragma once

#include "pyglue/pyglue.hpp"

#include <string>

namespace render_hook {

namespace py = pybind11;

// Names bound when the module loads.
extern pyglue::Ref display;
extern pyglue::Ref widgets;
extern pyglue::Ref pd;
extern pyglue::Ref log_jupyter_action;
extern pyglue::Ref log_action;
extern pyglue::Ref get_dataframe_variable_names;
extern pyglue::Ref notification;
extern pyglue::Ref config_module;  // morvantis.config; switches are read from it at each use
extern pyglue::Ref Button;
extern pyglue::Ref StringIO;
extern pyglue::Ref ToggleRowClass;

extern std::string module_name;

using pyglue::truthy;


// A function of the package's function type that is made at run time (an
// inner function); `qualname` names its place ("outer.<locals>.inner").
template <typename F, typename... Extra>
py::object inner_function(const char *name, const std::string &qualname, F &&f, const Extra &...extra) {
    py::cpp_function fn(std::forward<F>(f), py::name(name), extra...);
    return pyglue::wrap_function(fn, name, qualname, module_name, nullptr);
}

// Defines the class ToggleRow in the module.
void define_toggle_row(pyglue::Module &mod);

}  // namespace render_hook
