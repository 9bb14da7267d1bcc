// The names morvantis.setup.notebook_render_hook imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace render_hook::names {
using pyglue::AtUse;
using pyglue::Global;
using pyglue::whole_module;

// Module globals, bound at load in this order.  Every use reads the module's
// namespace, so a caller that rebinds one (a test's monkeypatch) is seen at
// the next call.
inline Global display{"IPython.display", "display"};
inline Global widgets{whole_module, "ipywidgets", "widgets"};
inline Global pd{whole_module, "pandas", "pd"};
inline Global log_jupyter_action{"morvantis.helper", "log_jupyter_action"};
inline Global log_action{"morvantis.helper", "log_action"};
inline Global get_dataframe_variable_names{"morvantis.helper", "get_dataframe_variable_names"};
inline Global config{whole_module, "morvantis.config", "_config"};  // the switches are written through it
inline Global Button{"morvantis.widgets", "Button"};

// Read where they live at each use: the user's switch, names that tests
// replace in their own modules, and helpers the module does not export.
inline AtUse SHOW_MORVANTIS_UI{"morvantis.config", "SHOW_MORVANTIS_UI"};
inline AtUse get_user_symbols{"morvantis.setup.user_symbols", "get_user_symbols"};
inline AtUse create_dataframe_ui{"morvantis.wrangler", "create_dataframe_ui"};
inline AtUse execute_asynchronously{"morvantis.helper", "execute_asynchronously"};
inline AtUse main_thread_priority{"morvantis.helper.background", "main_thread_priority"};
inline AtUse notification{"morvantis.helper", "notification"};  // the row's message when the build failed
inline AtUse close_tree{"morvantis.widgets._ownership", "close_tree"};
inline AtUse StringIO{"io", "StringIO"};
// The output streams and what the kernel's streams are, read at each display.
inline AtUse stdout_stream{"sys", "stdout"};
inline AtUse stderr_stream{"sys", "stderr"};
inline AtUse original_stderr{"sys", "__stderr__"};
inline AtUse loaded_modules{"sys", "modules"};
inline AtUse Event{"threading", "Event"};
inline AtUse get_ident{"threading", "get_ident"};

// What this module defines, looked up in it at each call as Python's global
// lookup does; the module checks when it has loaded that each is bound.
inline pyglue::OwnName ToggleRow{"ToggleRow"};
inline pyglue::OwnName get_df_html_output{"get_df_html_output"};
inline pyglue::OwnName display_rich_df{"display_rich_df"};
inline pyglue::OwnName lazy_load_morvantis_ui{"lazy_load_morvantis_ui"};
inline pyglue::OwnName morvantis_display_df{"morvantis_display_df"};
inline pyglue::OwnName pandas_display_df{"pandas_display_df"};
}  // namespace render_hook::names

namespace render_hook {
// A widget closed (or never shown) has no comm: nothing shows it any more.
inline bool is_closed(pybind11::handle widget) { return pybind11::getattr(widget, "comm", pybind11::none()).is_none(); }
}  // namespace render_hook
