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
inline Global pps{whole_module, "ppscore", "pps"};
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
inline Global UnivariateTimeseriesPlot{"morvantis.trevik.timeseries_plot", "UnivariateTimeseriesPlot"};
inline Global BivariateTimeseriesPlot{"morvantis.trevik.timeseries_plot", "BivariateTimeseriesPlot"};
inline Global _get_bin_settings{"morvantis.trevik.utils", "_get_bin_settings"};
inline Global _user_info_when_one_column_is_id{"morvantis.trevik.utils", "_user_info_when_one_column_is_id"};
inline Global _update_count_figure_data{"morvantis.trevik.utils", "_update_count_figure_data"};
inline Global _update_heatmap_figure_data{"morvantis.trevik.utils", "_update_heatmap_figure_data"};
inline Global _without_nan{"morvantis.trevik.utils", "_without_nan"};
inline Global create_bin_slider{"morvantis.trevik.utils", "create_bin_slider"};
inline Global create_marginal_density_bar_chart{"morvantis.trevik.utils", "create_marginal_density_bar_chart"};
inline Global create_numeric_heatmap_layout_with_marginal_densities{
    "morvantis.trevik.utils", "create_numeric_heatmap_layout_with_marginal_densities"};
inline Global compute_numeric_to_cat_heatmap_data{"morvantis.trevik.utils", "compute_numeric_to_cat_heatmap_data"};
inline Global compute_numeric_to_numeric_heatmap_data{"morvantis.trevik.utils",
                                                      "compute_numeric_to_numeric_heatmap_data"};
inline Global get_lower_bounds_of_bins{"morvantis.trevik.utils", "get_lower_bounds_of_bins"};
inline Global heatmap_hovertext{"morvantis.trevik.utils", "heatmap_hovertext"};
inline Global link{"morvantis.trevik.utils", "link"};
inline Global set_zero_to_nan{"morvantis.trevik.utils", "set_zero_to_nan"};
inline Global value_counts{"morvantis.trevik.utils", "value_counts"};
inline Global is_dtype_timedelta{"morvantis.trevik.data_types", "is_dtype_timedelta"};
inline Global is_binary{"morvantis.trevik.data_types", "is_binary"};
inline Global is_numeric{"morvantis.trevik.data_types", "is_numeric"};
inline Global is_object{"morvantis.trevik.data_types", "is_object"};

// Python's own builtins, read where they are used (not module names).
inline AtUse itemgetter{"operator", "itemgetter"};
inline AtUse format{"builtins", "format"};
inline AtUse max{"builtins", "max"};
inline AtUse builtin_int{"builtins", "int"};
inline AtUse builtin_str{"builtins", "str"};
inline AtUse builtin_float{"builtins", "float"};
inline AtUse url_quote{"urllib.parse", "quote"};
// Observers hold their state through a partial, which the collector sees.
inline AtUse partial{"functools", "partial"};
// The package's contact address, read where a message names it.
inline AtUse CONTACT_ADDRESS{"morvantis._contact", "CONTACT_ADDRESS"};
inline AtUse sorted{"builtins", "sorted"};  // the class order of the histograms
}  // namespace trevik_modules::names
