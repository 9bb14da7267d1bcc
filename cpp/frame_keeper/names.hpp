// The names morvantis.frame_keeper imports, each once.  A `Global` is bound as
// a module global when the module loads (a missing name fails the import); an
// `AtUse` is read from its module at every use.
#pragma once
#include "pyglue/pyglue.hpp"

namespace frame_keeper::names {
using pyglue::AtUse;
using pyglue::Global;
namespace py = pybind11;

inline Global re{pyglue::whole_module, "re"};
inline Global pd{pyglue::whole_module, "pandas", "pd"};
inline Global widgets{pyglue::whole_module, "ipywidgets", "widgets"};
inline Global is_datetime64_any_dtype{"pandas.api.types", "is_datetime64_any_dtype"};
inline Global np{pyglue::whole_module, "numpy", "np"};
inline Global html_unescape{"html", "unescape", "_html_unescape"};

inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global DF_NEW{"morvantis.helper", "DF_NEW"};
inline Global replace_code_placeholder{"morvantis.helper", "replace_code_placeholder"};
inline Global log_action{"morvantis.helper", "log_action"};
inline Global guess_dataframe_name{"morvantis.helper", "guess_dataframe_name"};
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global Button{"morvantis.widgets", "Button"};
inline Global get_option{"morvantis.config", "get_option"};
inline Global in_order{"morvantis.helper.actions", "in_order"};

// Imported inside the constructor, only when it is needed.
inline AtUse get_user_symbols{"morvantis.setup.user_symbols", "get_user_symbols"};
// Read when "Edit last step" opens a step: the interface module imports this one.
inline AtUse interface_is_closed{"morvantis._ui_builder", "interface_is_closed"};

// Made once when the module loads.
inline Global INT64_DTYPE{pyglue::computed, "_INT64_DTYPE", [] { return np.attr("dtype")("int64"); }};
inline Global TAG_PATTERN{pyglue::computed, "_TAG_PATTERN", [] { return re.attr("compile")("<.*?>"); }};
// Every character that ends a line for str.splitlines().
inline Global LINE_BREAK_PATTERN{pyglue::computed, "_LINE_BREAK_PATTERN", [] {
    return re.attr("compile")("[\\n\\r\\x0b\\x0c\\x1c\\x1d\\x1e\\x85\\u2028\\u2029]");
}};

// Whether code uses the module aliases `pd` and `np` (as a name, not as part of one).
inline Global PD_USE{pyglue::computed, "_PD_USE", [] { return re.attr("compile")("(?<![\\w.])pd\\."); }};
inline Global NP_USE{pyglue::computed, "_NP_USE", [] { return re.attr("compile")("(?<![\\w.])np\\."); }};

}  // namespace frame_keeper::names
