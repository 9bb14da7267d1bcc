// Shared declarations of the morvantis.frame_keeper module: small Python
// helpers, the module functions, and the named functions that FrameKeeper's
// outline (FrameKeeper.cpp) binds as its methods, grouped by the file that
// defines them.
#pragma once

#include "frame_keeper/names.hpp"
#include "shared/step_record.hpp"

#include <initializer_list>

namespace frame_keeper {

namespace py = pybind11;

struct FrameKeeper;  // the tag of the class
using Self = pyglue::Self<FrameKeeper>;

// The index of the last entry of a list.
constexpr long LAST_LIST_ITEM = -1;

// ------------------------------------------------------------ Python helpers (module.cpp)

// bool(obj), with Python's truth test.
using pyglue::truthy;
// Code and descriptions are assembled as C++ strings: code_text reads a Python
// str (anything else raises TypeError), to_str makes one; both keep every
// character, lone surrogates included.
std::string code_text(py::handle text);
py::str to_str(const std::string &text);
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

// ------------------------------------------------------------ module functions (module.cpp)

py::object remove_html_tags(py::object raw_html);
py::object updates_live_code_export(py::object function);

// ------------------------------------------------------------ FrameKeeper

// The outline of the class (FrameKeeper.cpp), given the module's
// decorator updates_live_code_export.
void define_FrameKeeper(pyglue::Module &mod, py::handle updates_live_code_export);

// construction.cpp
void init(Self self, py::object df, py::object symbols, py::object setup_code, py::object df_name,
          py::object initial_user_code);
void register_wrangler(Self self, py::object wrangler);
void register_tab_section(Self self, py::object tab_section);

// normalization.cpp
void maybe_normalize_transformation(Self self, py::object transformation);
bool df_needs_normalization(Self self, py::object df);
py::object maybe_perform_normalization(Self self, py::object df);
bool maybe_convert_series_to_frame_new(Self self, py::object transformation);
py::object maybe_convert_series_to_frame(Self self, py::object df);
bool maybe_flatten_columns_new(Self self, py::object transformation);
py::object maybe_flatten_columns(Self self, py::object df);
bool is_valid_df_index(Self self, py::object df);
py::object maybe_reset_index(Self self, py::object df);
bool maybe_reset_index_new(Self self, py::object transformation);
bool all_columns_are_strings(Self self, py::object df);
bool maybe_turn_column_names_into_strings_new(Self self, py::object transformation);
py::object maybe_turn_column_names_into_strings(Self self, py::object df);
bool maybe_rename_duplicate_column_names_new(Self self, py::object transformation);
py::object maybe_rename_duplicate_column_names(Self self, py::object df);
bool has_duplicate_list_entries(Self self, py::object list_);
py::list create_unique_column_names(Self self, py::object duplicate_columns);
bool df_was_normalized(Self self);
py::object maybe_add_initial_normalization_code(Self self, py::object code);  // of the export
py::object maybe_add_normalization_descriptions(Self self, py::object descriptions);  // of the steps view

// history.cpp
bool user_added_transformations(Self self);
bool undo_is_possible(Self self);
bool redo_is_possible(Self self);
py::object get_current_df(Self self);
py::object get_penultimate_df(Self self);
void notify_df_did_change(Self self);
void update_transformation(Self self, py::object transformation);
bool is_new_transformation(Self self, py::object transformation);
void undo(Self self);
void redo(Self self);
void try_to_move_last_item_to_another_list(Self self, py::object origin, py::object target);
void set_initial_user_code(Self self, py::object code);
py::object get_initial_user_code(Self self);
void set_preview_columns_selection(Self self, py::object selection);
py::object get_preview_columns_selection(Self self);
py::object get_current_df_name(Self self);
py::object get_penultimate_df_name(Self self);
// Whether the last step can be opened for editing: there is one and its
// input (the result of the step before it, or the initial DataFrame) is kept.
bool last_step_is_editable(py::handle self);

// steps_view.cpp
py::object render_steps(Self self);
py::object maybe_add_user_transformation_descriptions(Self self, py::object descriptions);
void open_edit_last_transformation(Self self, py::args args, py::kwargs kwargs);

// export.cpp
void maybe_update_user_symbols(Self self);
py::object get_transformations_code(Self self);
void update_live_code_export(Self self);
void update_jupyter_cell(Self self);
bool user_imported(Self self, py::object symbol);
py::object get_symbols_with_masked_df(Self self, py::object df_mask);

}  // namespace frame_keeper
