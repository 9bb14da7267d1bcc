// Shared declarations of the morvantis.frame_keeper module: the names it binds
// when it loads, small Python helpers, and one function per group of
// FrameKeeper operations (the groups are defined in the class's source order
// by module.cpp).
#pragma once

#include "pyglue/pyglue.hpp"

#include <initializer_list>

namespace frame_keeper {

namespace py = pybind11;

// Names bound when the module loads.
extern pyglue::Ref pd_Series;
extern pyglue::Ref pd_MultiIndex;
extern pyglue::Ref pd_RangeIndex;
extern pyglue::Ref is_datetime64_any_dtype;
extern pyglue::Ref int64_dtype;
extern pyglue::Ref HTML;
extern pyglue::Ref VBox;
extern pyglue::Ref Button;
extern pyglue::Ref DF_OLD;
extern pyglue::Ref DF_NEW;
extern pyglue::Ref replace_code_placeholder;
extern pyglue::Ref log_action;
extern pyglue::Ref guess_dataframe_name;
extern pyglue::Ref string_to_code;
extern pyglue::Ref get_option;
extern pyglue::Ref tag_pattern;         // re.compile("<.*?>")
extern pyglue::Ref line_break_pattern;  // every character that ends a line
extern pyglue::Ref remove_html_tags_function;

// The index of the last entry of a list.
constexpr long LAST_LIST_ITEM = -1;

// ------------------------------------------------------------ Python helpers

// bool(obj), with Python's truth test.
using pyglue::truthy;
// a + b with Python semantics (texts are concatenated without leaving Python).
py::object add(py::handle a, py::handle b);
py::object concat(std::initializer_list<py::handle> parts);
// isinstance(obj, type)
using pyglue::is_instance;
// obj in container
using pyglue::contains;
// A new dict with the same names bound to the same objects.
py::object shallow_copy(py::handle mapping);
// seq[index], accepting negative indices as Python does.
py::object item(py::handle seq, long index);
// The result record of a step.
py::object record_of(py::handle step);
// Whether the step's result DataFrame has been released.
bool is_released(py::handle step);

// The statement that resets the index of the frame called `name`, first
// renaming the index to `index_names` unless that is None.
py::object reset_index_code(py::handle name, py::handle index_names);

// ------------------------------------------------------------ FrameKeeper

void def_construction(pyglue::Class<> &cls);
void def_normalization(pyglue::Class<> &cls);
void def_history_readers(pyglue::Class<> &cls);
void def_steps_view(pyglue::Class<> &cls);
void def_history_changes(pyglue::Class<> &cls);
void def_symbols_update(pyglue::Class<> &cls);
void def_list_move(pyglue::Class<> &cls);
void def_code_export(pyglue::Class<> &cls);
void def_history_accessors(pyglue::Class<> &cls);
void def_symbol_services(pyglue::Class<> &cls);

// Made once at load: the callback that logs a click on "Edit last step".
void make_steps_view_callbacks(pyglue::Module &mod);

}  // namespace frame_keeper
