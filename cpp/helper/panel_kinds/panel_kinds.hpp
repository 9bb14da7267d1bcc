// Shared declarations of morvantis.helper.panel_kinds: the names the module
// binds when it loads, small Python helpers, and one function per class that
// fills the class body (module.cpp creates the classes in source order).
#pragma once

#include "pyglue/pyglue.hpp"

#include <string>

namespace panel_kinds {

namespace py = pybind11;

// ------------------------------------------------------------ names bound at load

extern pyglue::Ref this_module;  // the module itself, for its DEBUG_CODE and display

extern pyglue::Ref pd_module;
extern pyglue::Ref np_module;
extern pyglue::Ref pd_DataFrame;
extern pyglue::Ref pd_Series;
extern pyglue::Ref VBox;
extern pyglue::Ref HBox;
extern pyglue::Ref HTML;
extern pyglue::Ref CallbackDispatcher;
extern pyglue::Ref dedent;
extern pyglue::Ref iskeyword;
extern pyglue::Ref builtin_exec;
extern pyglue::Ref builtin_eval;
extern pyglue::Ref builtin_dict;
extern pyglue::Ref builtin_list;

extern pyglue::Ref DF_OLD;
extern pyglue::Ref DF_NEW;
extern pyglue::Ref VSpace;
extern pyglue::Ref log_view;
extern pyglue::Ref log_action;
extern pyglue::Ref replace_code_placeholder;
extern pyglue::Ref exec_code;
extern pyglue::Ref MorvantisError;
extern pyglue::Ref Window;
extern pyglue::Ref TabWindow;
extern pyglue::Ref WindowToBeOverriden;
extern pyglue::Ref WindowWithLoaderAndErrorModal;
extern pyglue::Ref show_loader_and_maybe_error_modal;
extern pyglue::Ref Text;
extern pyglue::Ref Button;
extern pyglue::Ref BrowserCheck;

// The classes of this module, set when each is created.
extern pyglue::Ref ViewableClass;
extern pyglue::Ref TabViewableClass;
extern pyglue::Ref TransformationClass;
extern pyglue::Ref LoaderClass;
extern pyglue::Ref TabSectionClass;
extern pyglue::Ref OutletManagerClass;
extern pyglue::Ref DeferredCallClass;

// ------------------------------------------------------------ Python helpers

using pyglue::is_instance;
using pyglue::not_equal;
using pyglue::truthy;
// A global of this module, read at the time of use (tests may rebind it).
py::object module_global(const char *name);
// raise ExceptionClass (the class itself, without a message)
[[noreturn]] void raise_bare(PyObject *type);
// A new list of the given objects.
py::list list_of(std::initializer_list<py::handle> items);
// The name of the object's own, most derived class.
std::string class_name_of(py::handle obj);

// A callable that ignores its arguments and calls `target.<name>(*arguments)`,
// looking the operation up at the time of the call.  It is a plain Python
// object, so the garbage collector sees what it holds (widgets keep it).
py::object deferred_call(py::handle target, const char *name, py::tuple arguments = py::tuple());

// The name test shared by transformations and loaders: raises MorvantisError
// when `name` cannot be the name of a Python variable.
void raise_if_invalid_df_name(py::handle name);

// A step's code, dedented and made to bind the new DataFrame name, as it runs
// and as its result record keeps it (see transformation.cpp).
py::object step_code(py::handle code, py::handle old_df_name, py::handle new_df_name);

// ------------------------------------------------------------ class bodies

void def_deferred_call(pyglue::Class<> &cls);
void def_viewable(pyglue::Class<> &cls);
void def_tab_viewable(pyglue::Class<> &cls);
void def_transformation(pyglue::Class<> &cls);
void def_loader(pyglue::Class<> &cls);
void def_tab_section(pyglue::Class<> &cls);
void def_outlet_manager(pyglue::Class<> &cls);

// Made once at load: the did-render callback that refreshes a transformation's
// code preview.
void make_transformation_callbacks(pyglue::Module &mod);

// A tab section with the main DataFrame tab, for a view displayed on its own.
py::object section_with_main_tab(py::object frame_keeper, py::object &wrangler);

// Defines `execute` and `_execute_asynchronously_and_with_error_catching`.
void def_execute_paths(pyglue::Class<> &cls);

}  // namespace panel_kinds
