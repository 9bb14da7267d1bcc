// The names morvantis.helper.panel_kinds imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace panel_kinds::names {
using pyglue::AtUse;
using pyglue::Global;

// ------------------------------------------------------------ module globals, bound at load
inline Global pd{pyglue::whole_module, "pandas", "pd"};
inline Global np{pyglue::whole_module, "numpy", "np"};
inline Global dedent{"textwrap", "dedent"};
inline Global iskeyword{"keyword", "iskeyword"};

inline Global VBox{"ipywidgets", "VBox"};
inline Global HBox{"ipywidgets", "HBox"};
inline Global HTML{"ipywidgets", "HTML"};
inline Global CallbackDispatcher{"ipywidgets", "CallbackDispatcher"};
// Tests and the notebook rebind `display` and `DEBUG_CODE` in this module.
inline Global display{"IPython.display", "display"};

inline Global DEBUG_CODE{"morvantis.helper.utils", "DEBUG_CODE"};
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global DF_NEW{"morvantis.helper.utils", "DF_NEW"};
inline Global VSpace{"morvantis.helper.utils", "VSpace"};
inline Global log_view{"morvantis.helper.utils", "log_view"};
inline Global log_action{"morvantis.helper.utils", "log_action"};
inline Global replace_code_placeholder{"morvantis.helper.utils", "replace_code_placeholder"};
inline Global exec_code{"morvantis.helper.utils", "exec_code"};
inline Global MorvantisError{"morvantis.helper.error", "MorvantisError"};
inline Global Window{"morvantis.helper.gui_outlets", "Window"};
inline Global TabWindow{"morvantis.helper.gui_outlets", "TabWindow"};
inline Global WindowToBeOverriden{"morvantis.helper.gui_outlets", "WindowToBeOverriden"};
inline Global WindowWithLoaderAndErrorModal{"morvantis.helper.gui_outlets", "WindowWithLoaderAndErrorModal"};
inline Global close_tree{"morvantis.widgets._ownership", "close_tree"};
// Marks each plug-in class with the run of the statement that made it (the registry reads it).
inline Global mark_definition{"morvantis._definition_runs", "mark"};
inline AtUse section_is_closed{"morvantis._ui_builder", "section_is_closed"};
inline AtUse close_interface{"morvantis._ui_builder", "close_interface"};
inline AtUse interface_is_closed{"morvantis._ui_builder", "interface_is_closed"};
inline AtUse close_interface_once_closed{"morvantis._ui_builder", "close_interface_once_closed"};
inline AtUse tree_ids{"morvantis.widgets._ownership", "tree_ids"};
inline AtUse is_closed{"morvantis.widgets._ownership", "is_closed"};
inline Global own{"morvantis.widgets._ownership", "own"};
inline Global own_weakly{"morvantis.widgets._ownership", "own_weakly"};
inline Global view_made{"morvantis.widgets._ownership", "view_made"};
inline Global shown_by_its_outlet{"morvantis.widgets._ownership", "shown_by_its_outlet"};
inline Global handed_to_outlet{"morvantis.widgets._ownership", "handed_to_outlet"};
inline Global show_loader_and_maybe_error_modal{"morvantis.helper.gui_outlets", "show_loader_and_maybe_error_modal"};
inline Global Text{"morvantis.widgets", "Text"};
inline Global Button{"morvantis.widgets", "Button"};
inline Global BrowserCheck{"morvantis.widgets", "BrowserCheck"};
// Python's builtins the views call.
inline Global builtin_dict{"builtins", "dict"};
inline Global builtin_list{"builtins", "list"};
inline Global builtin_exec{"builtins", "exec"};
inline Global builtin_eval{"builtins", "eval"};

// ------------------------------------------------------------ read at each use
// The switch that runs background work in the caller (tests flip it).
inline AtUse DEACTIVATE_ASYNC_CALLS{"morvantis._environment", "DEACTIVATE_ASYNC_CALLS"};
// Imported inside the view framework's functions: these modules import this one.
inline AtUse FrameKeeper{"morvantis.frame_keeper", "FrameKeeper"};
inline AtUse Wrangler{"morvantis.wrangler", "Wrangler"};
inline AtUse get_user_symbols{"morvantis.setup.user_symbols", "get_user_symbols"};
inline AtUse FocusBox{"morvantis.widgets.focus_box", "FocusBox"};
inline AtUse Tab{"morvantis.widgets", "Tab"};
}  // namespace panel_kinds::names
