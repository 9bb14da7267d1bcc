// The names morvantis.trevik.__modules__ imports, each once, in the order of
// the module body.  The three star imports (morvantis.trevik.base, .constants,
// .plots) run in module.cpp; the views reach their names as module globals.
#pragma once
#include "pyglue/pyglue.hpp"

namespace trevik_modules::names {
using pyglue::AtUse;
using pyglue::Global;
using pyglue::whole_module;

inline Global widgets{whole_module, "ipywidgets", "widgets"};
inline Global ipyslickgrid{whole_module, "morvantis.widgets.preview_grid", "ipyslickgrid"};
inline Global np{whole_module, "numpy", "np"};
inline Global pd{whole_module, "pandas", "pd"};
// `import ppscore as pps` lands here with the predictor views.
inline Global go{whole_module, "plotly.graph_objs", "go"};
inline Global interactive{"ipywidgets", "interactive"};
inline Global is_numeric_dtype{"pandas.api.types", "is_numeric_dtype"};
inline Global is_bool_dtype{"pandas.api.types", "is_bool_dtype"};
inline Global is_datetime64_any_dtype{"pandas.api.types", "is_datetime64_any_dtype"};
// (star imports of morvantis.trevik.base, .constants and .plots: module.cpp)
inline Global return_styled_df_as_widget{"morvantis.helper", "return_styled_df_as_widget"};
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global notification{"morvantis.helper", "notification"};
inline Global VSpace{"morvantis.helper", "VSpace"};
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global get_option{"morvantis.config", "get_option"};
inline Global GlimpseRow{"morvantis.widgets", "GlimpseRow"};
inline Global GlimpseHeader{"morvantis.widgets", "GlimpseHeader"};
inline Global Singleselect{"morvantis.widgets", "Singleselect"};
inline Global Button{"morvantis.widgets", "Button"};
inline Global BinnedChartWidget{"morvantis.trevik.binned_chart_widget", "BinnedChartWidget"};
// `BivariateTimeseriesPlot` joins this import with the relation views.
inline Global UnivariateTimeseriesPlot{"morvantis.trevik.timeseries_plot", "UnivariateTimeseriesPlot"};
// The names of morvantis.trevik.utils land here with the relation views.
// The share, stacked and box plots' helpers, until morvantis.trevik.utils
// offers them (then these three lines go):
inline Global _get_bin_settings{"morvantis.trevik._histogram_utils", "_get_bin_settings"};
inline Global create_bin_slider{"morvantis.trevik._histogram_utils", "create_bin_slider"};
inline Global value_counts{"morvantis.trevik._histogram_utils", "value_counts"};
inline Global is_dtype_timedelta{"morvantis.trevik.data_types", "is_dtype_timedelta"};
inline Global is_binary{"morvantis.trevik.data_types", "is_binary"};
inline Global is_numeric{"morvantis.trevik.data_types", "is_numeric"};
inline Global is_object{"morvantis.trevik.data_types", "is_object"};

// Python's own builtins, read where they are used (not module names).
inline AtUse format{"builtins", "format"};
inline AtUse max{"builtins", "max"};
inline AtUse builtin_int{"builtins", "int"};
inline AtUse builtin_str{"builtins", "str"};
inline AtUse sorted{"builtins", "sorted"};  // the class order of the histograms
}  // namespace trevik_modules::names
