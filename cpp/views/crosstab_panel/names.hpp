// The names morvantis.views.crosstab_panel imports, each once, and its module
// constants, in the order in which the module binds them.
#pragma once
#include "pyglue/pyglue.hpp"

namespace crosstab_panel::names {
using pyglue::computed;
using pyglue::Global;
using pyglue::whole_module;
namespace py = pybind11;

// Globals marked `whole_module` import a whole module, bound under the third argument when one is
// given (pandas as `pd`).
inline Global pd{whole_module, "pandas", "pd"};
inline Global traceback{whole_module, "traceback"};
inline Global textwrap{whole_module, "textwrap"};
inline Global widgets{whole_module, "ipywidgets", "widgets"};
// The others take one attribute from the named module.
inline Global Markdown{"IPython.display", "Markdown"};
inline Global HTML{"IPython.display", "HTML"};
inline Global display{"IPython.display", "display"};

// Helpers: `string_to_code` writes literals for `value_text`, `execute_asynchronously` runs the
// background evaluation, and `notification` builds the notices.
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global TabViewable{"morvantis.helper", "TabViewable"};
inline Global log_action{"morvantis.helper", "log_action"};
inline Global log_error{"morvantis.helper", "log_error"};
inline Global execute_asynchronously{"morvantis.helper", "execute_asynchronously"};
inline Global notification{"morvantis.helper", "notification"};
inline Global return_styled_df_as_widget{"morvantis.helper", "return_styled_df_as_widget"};
// Used by QuietPandasNotices with the FutureWarning category below.
inline Global quiet_warnings{"morvantis.helper.utils", "quiet_warnings"};
inline Global FutureWarning{"builtins", "FutureWarning"};  // the pandas notices the view keeps quiet

inline Global Multiselect{"morvantis.widgets", "Multiselect"};
inline Global Singleselect{"morvantis.widgets", "Singleselect"};
inline Global Text{"morvantis.widgets", "Text"};
// CloseButton and Button receive their click handlers from `weak_click_handler`.
inline Global CloseButton{"morvantis.widgets", "CloseButton"};
inline Global CopyButton{"morvantis.widgets", "CopyButton"};
inline Global Button{"morvantis.widgets", "Button"};
inline Global append_display_data{"morvantis.views.display_output", "append_display_data"};

// Computed Globals are module constants whose value is made by the lambda when the module binds
// them.
inline Global CONFIG_TYPE_KWARGS{computed, "CONFIG_TYPE_KWARGS", [] { return py::object(py::str("kwargs")); }};
inline Global CONFIG_TYPE_METHOD{computed, "CONFIG_TYPE_METHOD", [] { return py::object(py::str("code")); }};
// The CSS width of every row label, so that the rows' value widgets line up.
inline Global LABEL_WIDTH{computed, "LABEL_WIDTH", [] { return py::object(py::str("180px")); }};
// Whether the code panels show the code: one flag for the whole process,
// flipped by the show or hide button of any pivot view.
inline Global SHOW_CODE{computed, "SHOW_CODE", [] { return py::object(py::bool_(true)); }};

// A guidance text as written in the module: indentation and the white space
// at both ends removed.
inline py::object guidance(const char *text) { return textwrap.attr("dedent")(text).attr("strip")(); }

// Guidance texts contain HTML line breaks and are shown through `notification`. `dedent` removes
// the raw string's shared indentation, and `strip` removes its leading newline and trailing
// spaces.
inline Global ERROR_MESSAGE_NONNUMERIC_AGGREGATION{computed, "ERROR_MESSAGE_NONNUMERIC_AGGREGATION", [] {
    return guidance(R"(
        You have selected a non-numeric column for the 'Values' property.<br>
        <br>
        Please add the property 'Aggregation Function' to the UI and specify an aggregation function that can be applied to non-numeric columns, e.g. 'Count/Size', 'First Value', or 'Last Value'.
        )");
}};
// Shown as an info notice above the "Reset UI" button for a KeyError after the columns changed;
// its last line points at that button.
inline Global ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE{computed, "ERROR_MESSAGE_COLUMN_DOES_NOT_EXIST_ANYMORE", [] {
    return guidance(R"(
        One of the columns that you use does not exist in the dataframe any more.<br>
        This usually happens when you changed the dataframe and then switched back to the Pivot Table view.<br>
        <br>
        Now, you have 2 options:<br>
        1) Undo your dataframe changes<br>
        2) Reset the Pivot Table UI with the button below:
        )");
}};
// Shown for a ValueError whose message has both "Grouper for" and "not 1-dimensional".
inline Global ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS{computed, "ERROR_MESSAGE_COLUMN_IN_MULTIPLE_DIMENSIONS", [] {
    return guidance(R"(
        You have selected a column for multiple dimensions e.g. for 'Columns', 'Rows' or 'Values'.<br>
        This is (usually) not allowed because columns should only be used in 1 dimension.<br>
        <br>
        Please remove the column that is used in multiple dimensions from at least 1 dimension.
        )");
}};
}  // namespace crosstab_panel::names
