// Shared declarations of morvantis.helper.panel_kinds: the tags of its classes,
// small helpers the classes share, and one function per class that defines
// it (module.cpp defines the classes in order, each base before its subclasses).
#pragma once

#include "helper/panel_kinds/names.hpp"
#include "pyglue/pyglue.hpp"
#include "shared/making_for.hpp"
#include "shared/step_record.hpp"

#include <initializer_list>
#include <string>

namespace panel_kinds {

namespace py = pybind11;

// ------------------------------------------------------------ the classes

struct DeferredCall;
struct Viewable;
struct TabViewable;
struct Transformation;
struct Loader;
struct TabSection;
struct OutletManager;

void define_DeferredCall(pyglue::Module &mod);
void define_Viewable(pyglue::Module &mod);
void define_TabViewable(pyglue::Module &mod);
void define_Transformation(pyglue::Module &mod);
void define_Loader(pyglue::Module &mod);
void define_TabSection(pyglue::Module &mod);
void define_OutletManager(pyglue::Module &mod);

// A class of this module as an object (for bases and calls).
template <typename Tag>
py::object class_object() {
    return pyglue::to_object(pyglue::class_of<Tag>());
}

// ------------------------------------------------------------ Python helpers

// For a scope: the widgets made on this thread are made for `view` (see
// shared/making_for.hpp).
using MakingFor = making::For;

using pyglue::is_instance;
using pyglue::not_equal;
using pyglue::truthy;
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
// and as its result record keeps it (see step_code.cpp).
py::object step_code(py::handle code, py::handle old_df_name, py::handle new_df_name);

// A tab section with the main DataFrame tab, for a view displayed on its own.
py::object section_with_main_tab(py::object frame_keeper, py::object &wrangler);

// `execute` and its background path, shared by transformations and loaders.
void execute(py::object self, py::args args, py::kwargs kwargs);
py::object execute_asynchronously_and_with_error_catching(py::object self, py::args args, py::kwargs kwargs);

// Docstrings shared by the two execute paths.
inline constexpr const char *EXECUTE_DOC =
    "Run the view's code (the Execute button): in the background with a loader, and with an error\n"
    "dialog, unless asynchronous calls are switched off (DEACTIVATE_ASYNC_CALLS).";
inline constexpr const char *EXECUTE_IN_BACKGROUND_DOC =
    "Run _execute_internal while a loader shows; an error is shown in a dialog.";

}  // namespace panel_kinds
