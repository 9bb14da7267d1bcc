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
// The package's own read-only grid under the name of the grid package the
// views were written for, which cannot be installed beside ipywidgets 8.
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
inline Global replace_children{"morvantis.widgets._ownership", "replace_children"};
inline Global own{"morvantis.widgets._ownership", "own"};
inline AtUse section_is_closed{"morvantis._ui_builder", "section_is_closed"};
// Loaded at the first use: its module loads the panel kinds, which make widgets.
inline AtUse append_display_data{"morvantis.views.display_output", "append_display_data"};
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
inline Global figure_widget{"morvantis.trevik.utils", "figure_widget"};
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

// Python's builtins and the standard library's helpers, bound once with the
// module's other imports.
inline Global format{"builtins", "format"};
inline Global max{"builtins", "max"};
inline Global builtin_int{"builtins", "int"};
inline Global builtin_str{"builtins", "str"};
inline Global builtin_float{"builtins", "float"};
inline Global sorted{"builtins", "sorted"};  // the class order of the histograms
inline Global itemgetter{"operator", "itemgetter"};
inline Global url_quote{"urllib.parse", "quote"};
// Observers hold their state through a partial, which the collector sees.
inline Global partial{"functools", "partial"};

// The package's contact address, read where a message names it.
inline AtUse CONTACT_ADDRESS{"morvantis._contact", "CONTACT_ADDRESS"};
}  // namespace trevik_modules::names

// The names the module binds itself (the star imports of module.cpp and its
// body's definitions), read from the module's namespace at every use, as
// Python's global lookup does: a caller that rebinds one is seen at the next
// call.  The module checks when it has loaded that each is bound, so a
// misspelt name fails the import.
namespace trevik_modules::names {
using pyglue::OwnName;

// From the star import of morvantis.trevik.base: the embeddable classes, decorators and helpers.
inline OwnName AsyncEmbeddable{"AsyncEmbeddable"};
inline OwnName ColumnsReducer{"ColumnsReducer"};
inline OwnName Embeddable{"Embeddable"};
inline OwnName RowsSampler{"RowsSampler"};
inline OwnName catch_empty_df{"catch_empty_df"};
inline OwnName embeddable_plain_async{"embeddable_plain_async"};
inline OwnName embeddable_plain_blocking{"embeddable_plain_blocking"};
inline OwnName embeddable_with_outlet_async{"embeddable_with_outlet_async"};
inline OwnName embeddable_with_outlet_blocking{"embeddable_with_outlet_blocking"};
inline OwnName get_function_hint{"get_function_hint"};
inline OwnName get_loading_widget{"get_loading_widget"};
inline OwnName high_level_function{"high_level_function"};
inline OwnName lazy_widget_old{"lazy_widget_old"};
inline OwnName log_function{"log_function"};
inline OwnName maybe_show_notifications{"maybe_show_notifications"};
inline OwnName new_lazy_widget_decorator{"new_lazy_widget_decorator"};
inline OwnName silenced_warnings{"silenced_warnings"};
inline OwnName user_exposed_function{"user_exposed_function"};

// From the star import of morvantis.trevik.constants.
inline OwnName BAR_OPACITY{"BAR_OPACITY"};
inline OwnName CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT{"CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT"};
inline OwnName COLOR_BLUE_LIGHT{"COLOR_BLUE_LIGHT"};
inline OwnName COLOR_GREEN{"COLOR_GREEN"};
inline OwnName COLOR_RED{"COLOR_RED"};
inline OwnName CORRELATION_HEATMAP_COLORSCALE{"CORRELATION_HEATMAP_COLORSCALE"};
inline OwnName DEFAULT_N_BINS{"DEFAULT_N_BINS"};
inline OwnName HEATMAP_TILE_PADDING{"HEATMAP_TILE_PADDING"};
inline OwnName MARGINAL_DENSITY_COLOR{"MARGINAL_DENSITY_COLOR"};
inline OwnName MAX_N_BINS{"MAX_N_BINS"};
inline OwnName MIN_N_BINS{"MIN_N_BINS"};
inline OwnName MULTIPLOT_FIGURE_HEIGHT{"MULTIPLOT_FIGURE_HEIGHT"};
inline OwnName PATTERNS_HEATMAP_COLORSCALE{"PATTERNS_HEATMAP_COLORSCALE"};
inline OwnName PLOTLY_BACKGROUND{"PLOTLY_BACKGROUND"};
inline OwnName PPSCORE_REPO_LINK{"PPSCORE_REPO_LINK"};
inline OwnName SUPPORT_EMAIL{"SUPPORT_EMAIL"};

// From the star import of morvantis.trevik.plots.
inline OwnName cat10_to_cat10_ppplot{"cat10_to_cat10_ppplot"};
inline OwnName cat10_to_cat2_ppplot{"cat10_to_cat2_ppplot"};
inline OwnName cat2_to_cat10_ppplot{"cat2_to_cat10_ppplot"};
inline OwnName mosaic_plot{"mosaic_plot"};
inline OwnName stacked_bar_chart_sorted_by_x{"stacked_bar_chart_sorted_by_x"};

// The constants the module body sets (module.cpp).
inline OwnName SAMPLE_FOR_SCORES{"SAMPLE_FOR_SCORES"};
inline OwnName PREDICTIVE_POWER_ERROR_SCORE{"PREDICTIVE_POWER_ERROR_SCORE"};
inline OwnName EXCLUDE_ID_TYPE{"EXCLUDE_ID_TYPE"};

// Defined in lazy.cpp.
inline OwnName lazy_collection{"lazy_collection"};
inline OwnName lazy_tabs{"lazy_tabs"};

// Defined in dataset_views.cpp.
inline OwnName overview{"overview"};
inline OwnName missing_values_count{"missing_values_count"};
inline OwnName percent_of_max{"percent_of_max"};
inline OwnName open_univariate_summary_callback{"open_univariate_summary_callback"};
inline OwnName glimpse{"glimpse"};
inline OwnName qgrid_widget{"qgrid_widget"};
inline OwnName preview{"preview"};

// Defined in column_views.cpp.
inline OwnName generic_summary{"generic_summary"};
inline OwnName generic_column_summary_tabbed{"generic_column_summary_tabbed"};
inline OwnName category_count{"category_count"};
inline OwnName series_column_summary{"series_column_summary"};
inline OwnName columns_do_not_exist{"columns_do_not_exist"};
inline OwnName columns_missing_error{"columns_missing_error"};
inline OwnName df_column_summary{"df_column_summary"};
inline OwnName _column_summary{"_column_summary"};
inline OwnName over_time{"over_time"};

// Defined in column_distributions.cpp.
inline OwnName column_numeric_distribution{"column_numeric_distribution"};
inline OwnName numeric_dist_stats_df{"numeric_dist_stats_df"};
inline OwnName numeric_pos_neg_stats_df{"numeric_pos_neg_stats_df"};
inline OwnName column_object_distribution{"column_object_distribution"};
inline OwnName column_small_summary{"column_small_summary"};
inline OwnName column_boolean_distribution{"column_boolean_distribution"};
inline OwnName unsupported_dtype_distribution{"unsupported_dtype_distribution"};
inline OwnName numeric_stats_dense{"numeric_stats_dense"};
inline OwnName datetime_column_distribution{"datetime_column_distribution"};

// Defined in missing_values.cpp.
inline OwnName missing_values{"missing_values"};
inline OwnName missing_values_rows{"missing_values_rows"};

// Defined in column_summary_with_tabs.cpp.
inline OwnName column_summary_with_tabs{"column_summary_with_tabs"};

// Defined in GlimpseTable.cpp.
inline OwnName GlimpseTable{"GlimpseTable"};

// Defined in ColumnsList.cpp.
inline OwnName ColumnsList{"ColumnsList"};

// Defined in relations.cpp.
inline OwnName cat300_downsample_cat10_plot{"cat300_downsample_cat10_plot"};

// Defined in relation_heatmaps.cpp.
inline OwnName hexbin{"hexbin"};
inline OwnName numeric_to_numeric_ppplot{"numeric_to_numeric_ppplot"};
inline OwnName scatter{"scatter"};

// Defined in column_order.cpp.
inline OwnName change_df_column_order{"change_df_column_order"};

// Defined in relation_histograms.cpp.
inline OwnName numeric_to_cat2_ppplot{"numeric_to_cat2_ppplot"};
inline OwnName box_or_violin_plot{"box_or_violin_plot"};
inline OwnName boxplot{"boxplot"};
inline OwnName stacked_histogram{"stacked_histogram"};

// Defined in relation_drilldowns.cpp.
inline OwnName numeric_to_cat_drilldown{"numeric_to_cat_drilldown"};
inline OwnName cat_to_cat_uniques_table{"cat_to_cat_uniques_table"};

// Defined in column_classes.cpp.
inline OwnName is_cat2_for_plot{"is_cat2_for_plot"};
inline OwnName is_cat10_for_plot{"is_cat10_for_plot"};
inline OwnName is_id_for_plot{"is_id_for_plot"};
inline OwnName semantic_column_class{"semantic_column_class"};

// Defined in comparison.cpp.
inline OwnName plot{"plot"};
inline OwnName compare{"compare"};
inline OwnName get_compare_functions{"get_compare_functions"};
inline OwnName _datetime_bivariate_plot{"_datetime_bivariate_plot"};
inline OwnName bivariate_plot{"bivariate_plot"};

// Defined in scores.cpp.
inline OwnName pp_score_features{"pp_score_features"};
inline OwnName model_score_sentence{"model_score_sentence"};
inline OwnName _model_score_html_statement{"_model_score_html_statement"};
inline OwnName predictors{"predictors"};
inline OwnName create_dt_score_focus_row{"create_dt_score_focus_row"};

// Defined in toggle.cpp.
inline OwnName create_toggle_output{"create_toggle_output"};

// Defined in heatmaps.cpp.
inline OwnName _scores_for_pp_scores_heatmap_{"_scores_for_pp_scores_heatmap_"};
inline OwnName _coordinates_for_pp_scores_heatmap_{"_coordinates_for_pp_scores_heatmap_"};
inline OwnName patterns{"patterns"};
inline OwnName bivariate_scores_heatmap{"bivariate_scores_heatmap"};
inline OwnName correlation_heatmap{"correlation_heatmap"};
inline OwnName correlations{"correlations"};

// Defined in PredictorsList.cpp.
inline OwnName PredictorsList{"PredictorsList"};

// Defined in PPScoreHeatmap.cpp.
inline OwnName PPScoreHeatmap{"PPScoreHeatmap"};
}  // namespace trevik_modules::names
