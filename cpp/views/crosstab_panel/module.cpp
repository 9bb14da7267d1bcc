// morvantis.views.crosstab_panel: the pivot table view.  A user builds a
// pandas pivot table of the current DataFrame from property rows; the view
// evaluates it in the background, shows the styled table beside its code and
// changes no DataFrame.
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace crosstab_panel;

PYBIND11_MODULE(crosstab_panel, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);  // the imports, then the constants and guidance texts
    define_ConfigItem(mod);
    define_TextfieldKwargsItem(mod);
    define_text_rows(mod);
    define_TextfieldMethodItem(mod);
    define_method_rows(mod);
    define_MultipleColumnsKwargsItem(mod);
    define_column_rows(mod);
    define_SingleChoiceKwargsItem(mod);
    define_BooleanKwargsItem(mod);
    define_boolean_rows(mod);
    define_string_choice_kind(mod);
    define_aggregation_row(mod);
    define_SingleColumnNameKwargsItem(mod);
    define_values_row(mod);
    py::list configs;
    for (const char *name : {"Columns", "Rows", "Values", "AggFunc_AggregationFunction", "Margins", "MarginsName",
                             "FillValue", "Dropna", "SetPrecision"}) {
        configs.append(mod.get(name));
    }
    mod.set("PIVOT_CONFIGS", configs);
    define_CrosstabPanel(mod);
}
