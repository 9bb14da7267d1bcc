// The outline of FrameKeeper, method by method in the order of the class.  The
// bodies live in construction.cpp, normalization.cpp, history.cpp,
// steps_view.cpp and export.cpp.
#include "frame_keeper/frame_keeper.hpp"

namespace py = pybind11;

namespace frame_keeper {

namespace {

// The docstring of the class, which documents the constructor's arguments. An empty symbols map is
// replaced by the notebook namespace in init. setup_code is stripped and given one trailing
// newline there, and None becomes an empty string. df_name, when None, is guessed from the
// caller's own object, not from the normalized copy.
const char *FRAME_KEEPER_DOC =
    "Manages the events on a DataFrame: the code export, the name of the current\n"
    "DataFrame, the DataFrame normalizations and the transformation history.\n"
    "\n"
    "df: the DataFrame to manage (a pandas Series is turned into a DataFrame).\n"
    "symbols: the user's namespace; empty means the notebook namespace.\n"
    "setup_code: code that is put into the code cell when the manager is created\n"
    "    rather than as the result of an execution.\n"
    "df_name: the name of df as found in symbols; guessed when None.\n"
    "initial_user_code: the code that was in the user's cell before the manager\n"
    "    took control; the live code export needs it to know which code to restore.\n";

}  // namespace

// clang-format off
void define_FrameKeeper(pyglue::Module &mod, py::handle updates_live_code_export) {
    using py::arg;
    // Each method binds a function declared in frame_keeper.hpp; a nullptr passes no docstring.
    // The default symbols dict is created once when the class is bound. It is never written to,
    // because init swaps an empty map for the notebook namespace. update_transformation, undo and
    // redo are each followed by decorate with the module's updates_live_code_export.
    // get_symbols_with_masked_df with no argument masks the current DataFrame.
    pyglue::Class<FrameKeeper>(mod, "FrameKeeper", {}, FRAME_KEEPER_DOC)
        .method("__init__", &init, "Take charge of df (see the class for the arguments).", arg("df"),
                arg("symbols") = py::dict(), arg("setup_code") = py::none(), arg("df_name") = py::none(),
                arg("initial_user_code") = py::none())
        .method("register_wrangler", &register_wrangler, "Keep wrangler (the main DataFrame tab), told of every change.",
                arg("wrangler"))
        .method("register_tab_section", &register_tab_section, "Keep tab_section (replacing the one before), told of every change.",
                arg("tab_section"))
        // normalization
        .method("_maybe_normalize_transformation", &maybe_normalize_transformation, nullptr, arg("transformation"))
        .method("_df_needs_normalization", &df_needs_normalization, nullptr, arg("df"))
        .method("_maybe_perform_normalization", &maybe_perform_normalization, nullptr, arg("df"))
        .method("_maybe_convert_series_to_frame_new", &maybe_convert_series_to_frame_new, nullptr, arg("transformation"))
        .method("_maybe_convert_series_to_frame", &maybe_convert_series_to_frame, nullptr, arg("df"))
        .method("_maybe_flatten_columns_new", &maybe_flatten_columns_new, nullptr, arg("transformation"))
        .method("_maybe_flatten_columns", &maybe_flatten_columns, nullptr, arg("df"))
        .method("_is_valid_df_index", &is_valid_df_index, nullptr, arg("df"))
        .method("_maybe_reset_index", &maybe_reset_index, nullptr, arg("df"))
        .method("_maybe_reset_index_new", &maybe_reset_index_new, nullptr, arg("transformation"))
        .method("_all_columns_are_strings", &all_columns_are_strings, nullptr, arg("df"))
        .method("_maybe_turn_column_names_into_strings_new", &maybe_turn_column_names_into_strings_new, nullptr, arg("transformation"))
        .method("_maybe_turn_column_names_into_strings", &maybe_turn_column_names_into_strings, nullptr, arg("df"))
        .method("_maybe_rename_duplicate_column_names_new", &maybe_rename_duplicate_column_names_new, nullptr, arg("transformation"))
        .method("_maybe_rename_duplicate_column_names", &maybe_rename_duplicate_column_names, nullptr, arg("df"))
        .method("has_duplicate_list_entries", &has_duplicate_list_entries, "Whether list_ holds an entry twice (as a set sees it).",
                arg("list_"))
        .method("create_unique_column_names", &create_unique_column_names,
                "The labels of duplicate_columns made unique: later repeats get _2, _3, ...", arg("duplicate_columns"))
        .method("_df_was_normalized", &df_was_normalized, nullptr)
        // history
        .method("_user_added_transformations", &user_added_transformations, nullptr)
        .method("undo_is_possible", &undo_is_possible, "Whether an undo is allowed: a last step, room in the undo window, its input kept.")
        .method("redo_is_possible", &redo_is_possible, "Whether there is an undone step that redo would bring back.")
        .method("get_current_df", &get_current_df, "The current DataFrame: the last step's result, or the initial one.")
        .method("get_penultimate_df", &get_penultimate_df, "The DataFrame before the last step (the input of an edit of it).")
        // steps view
        .method("render_steps", &render_steps, "A widget that lists the normalizations and the steps, with \"Edit last step\".")
        .method("_maybe_add_user_transformation_descriptions", &maybe_add_user_transformation_descriptions, nullptr, arg("descriptions"))
        .method("_open_edit_last_transformation", &open_edit_last_transformation, nullptr)
        .method("_maybe_add_normalization_descriptions", &maybe_add_normalization_descriptions, nullptr, arg("descriptions"))
        // changes
        .method("_notify_df_did_change", &notify_df_did_change, nullptr)
        .method("update_transformation", &update_transformation,
                "Record the executed transformation as the newest step, unless it is the last one already.", arg("transformation"))
        .decorate(updates_live_code_export)
        .method("is_new_transformation", &is_new_transformation, "Whether transformation is not the last step.", arg("transformation"))
        .method("undo", &undo, "Move the last step to the undone steps.").decorate(updates_live_code_export)
        .method("redo", &redo, "Bring back the step undone last.").decorate(updates_live_code_export)
        .method("_maybe_update_user_symbols", &maybe_update_user_symbols, nullptr)
        .method("_try_to_move_last_item_to_another_list", &try_to_move_last_item_to_another_list, nullptr, arg("origin"), arg("target"))
        // code export
        .method("get_transformations_code", &get_transformations_code, "The code of the normalization and of every step, as exported.")
        .method("_maybe_add_initial_normalization_code", &maybe_add_initial_normalization_code, nullptr, arg("code"))
        .method("update_live_code_export", &update_live_code_export,
                "Send the code to the notebook cell and bind the results in the namespace.")
        .method("_update_jupyter_cell", &update_jupyter_cell, nullptr)
        // accessors
        .method("set_initial_user_code", &set_initial_user_code, "Keep code as the cell's code before the manager took over.", arg("code"))
        .method("get_initial_user_code", &get_initial_user_code, "The cell's code before the manager took over.")
        .method("set_preview_columns_selection", &set_preview_columns_selection,
                "Keep selection as the current DataFrame's preview column selection.", arg("selection"))
        .method("get_preview_columns_selection", &get_preview_columns_selection, "The preview column selection of the current DataFrame.")
        .method("get_current_df_name", &get_current_df_name, "The variable name of the current DataFrame.")
        .method("get_penultimate_df_name", &get_penultimate_df_name, "The variable name of the DataFrame before the last step.")
        // namespace services
        .method("user_imported", &user_imported, "Whether symbol is bound (the very object) in the namespace.", arg("symbol"))
        .method("get_symbols_with_masked_df", &get_symbols_with_masked_df,
                "A copy of the namespace with the current name bound to df_mask (None: the current DataFrame).",
                arg("df_mask") = py::none())
        .finish();
}
// clang-format on

}  // namespace frame_keeper
