// The dataset views: the overview with its lazy tabs, the glimpse of all
// columns, the grid preview and the helpers of the column summaries.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// The text of names::DF_OLD, written into the hints as the frame's name.
std::string df_old() { return pyglue::str(names::DF_OLD); }

// `with_preview` is accepted for compatibility with earlier callers and not used.
py::tuple overview(py::object df, py::object /*with_preview*/, py::object target, py::kwargs kwargs) {
    // The hint names mvx.plot, since plot without columns shows this overview.
    py::object hint = names::get_function_hint("mvx.plot(" + df_old() + ")", **kwargs);
    py::object lazy = names::new_lazy_widget_decorator;
    py::list contents;
    // Each of the three tabs holds a lazy widget of its view with the frame and the keywords.
    contents.append(py::dict("title"_a = "Glimpse", "content"_a = lazy(names::glimpse, df, **kwargs)));
    contents.append(
        py::dict("title"_a = "Predictor patterns", "content"_a = lazy(names::patterns, df, **kwargs)));
    // Only the correlation tab gets target.
    contents.append(py::dict("title"_a = "Correlation Matrix",
                             "content"_a = lazy(names::correlations, df, target, **kwargs)));
    py::object tabs = names::lazy_tabs(contents, **kwargs);
    return py::make_tuple(hint, tabs);
}

py::object missing_values_count(py::object df, py::object series_name, py::kwargs) {
    // The row count minus the non-missing count: 10 rows with 7 values gives 3.
    return py::object(df.attr("shape")[py::int_(0)]) - df[series_name].attr("count")();
}

py::object percent_of_max(py::object value_list, py::object max_value, py::kwargs) {
    // Nothing is a share of nothing: a maximum of 0 (a frame without rows) gives 0.
    if (!pyglue::truthy(max_value)) return py::int_(0);
    // The largest value is taken through true division, then truncated: [3, 7] with max 20 gives 7
    // / 20 × 100 = 35. A result of 35.9 would give 35.
    return names::builtin_int(names::max(value_list) / max_value * py::int_(100));
}

py::object open_summary(const py::object &column_summary, const py::object &column, const py::object &frame_keeper,
                        const py::object &parent_tabs) {
    // A click after the interface closed builds nothing.
    if (!parent_tabs.is_none() && pyglue::truthy(names::section_is_closed(parent_tabs))) return py::none();
    // The summary is built with keywords only and then rendered into parent_tabs.
    py::object view = column_summary("column"_a = column, "frame_keeper"_a = frame_keeper, "parent_tabs"_a = parent_tabs);
    return view.attr("render_in")(parent_tabs);
}

py::object open_univariate_summary_callback(py::object column, py::object frame_keeper, py::object parent_tabs) {
    // ColumnSummary is fetched when the callback is built and bound into it.
    py::object column_summary = pyglue::attr_now("morvantis.viz", "ColumnSummary");
    // The handler takes one argument, which it ignores, and opens the summary bound at creation.
    return pyglue::local_function(
        "open_univariate_summary_callback", "<lambda>",
        [](py::object column_summary, py::object column, py::object frame_keeper, py::object parent_tabs, py::object) {
            return open_summary(column_summary, column, frame_keeper, parent_tabs);
        },
        "Open the summary of the column in parent_tabs.", pyglue::bound(column_summary, column, frame_keeper, parent_tabs),
        py::arg("_"));
}

// Fills the given outlet and returns it, so a caller can show it as it fills.
py::object glimpse(py::object df, py::object outlet, py::object /*loading*/, py::kwargs kwargs) {
    py::object function_hint = names::get_function_hint("mvx.glimpse(" + df_old() + ")", **kwargs);
    py::object spacer = names::VSpace("md");
    py::object shape = df.attr("shape");
    // The "," format adds thousands separators: 12345 rows read "12,345".
    std::string rows = pyglue::str(names::format(shape[py::int_(0)], ","));
    std::string columns = pyglue::str(names::format(shape[py::int_(1)], ","));
    py::object shape_line = names::widgets.attr("HTML")("<h4>" + rows + " rows and " + columns + " columns</h4>");
    // The reducer calls this with the indices of the columns it chose.
    py::object on_render = pyglue::local_function(
        "glimpse", "<lambda>",
        [](py::object df, py::dict kwargs, py::object df_column_indices) {
            return names::GlimpseTable(df, "df_column_indices"_a = df_column_indices, **kwargs);
        },
        "The glimpse table of the chosen columns.", pyglue::bound(df, py::dict(kwargs)), py::arg("df_column_indices"));
    // The reducer receives the full frame and a limit of 100 columns, and hands its chosen columns
    // to on_render.
    py::object glimpse_table =
        names::ColumnsReducer("df"_a = df, "max_columns"_a = 100, "on_render"_a = on_render, **kwargs);
    py::object notification_to_user = names::notification("Click on a row for column details.", "type"_a = "info");
    // The same spacer widget appears both above and below the table.
    outlet.attr("children") =
        py::make_tuple(function_hint, shape_line, spacer, glimpse_table, spacer, notification_to_user);
    return outlet;
}

py::object qgrid_widget(py::object df, py::object show_rows, py::kwargs) {
    py::object shown_rows = show_rows;
    // Without show_rows, the grid shows at most 10 rows: a 4-row frame gives 4, a 500-row frame
    // gives 10.
    if (shown_rows.is_none()) shown_rows = py::int_(std::min<size_t>(py::len(df.attr("index")), 10));
    py::object visible_rows = shown_rows + py::int_(2);
    py::dict grid_options;
    grid_options["forceFitColumns"] = false;
    grid_options["editable"] = false;  // the views show data, they never edit it
    grid_options["enableColumnReorder"] = true;
    // The minimum and maximum are set to the same value, so the grid keeps one height.
    grid_options["minVisibleRows"] = visible_rows;
    grid_options["maxVisibleRows"] = visible_rows;
    return names::ipyslickgrid.attr("show_grid")(df, "show_toolbar"_a = false, "grid_options"_a = grid_options);
}

// Calls qgrid_widget with no show_rows, so it uses that default of at most 10 rows.
py::object preview(py::object df, py::kwargs) { return names::qgrid_widget(df); }

void define_dataset_views(pyglue::Module &mod) {
    mod.def("overview", &overview,
            "The code hint and lazy tabs: glimpse, predictor patterns, correlations. with_preview is accepted "
            "for compatibility and not used.",
            py::arg("df"), py::arg("with_preview") = false, py::arg("target") = py::none())
        .decorate(names::high_level_function, names::embeddable_plain_blocking);
    mod.def("missing_values_count", &missing_values_count, "The number of missing values of the column.",
            py::arg("df"), py::arg("series_name"));
    mod.def("percent_of_max", &percent_of_max, "The largest value as whole percent of max_value, truncated.",
            py::arg("value_list"), py::arg("max_value"));
    mod.def("open_univariate_summary_callback", &open_univariate_summary_callback,
            "A click handler that opens the summary of column in parent_tabs.", py::arg("column"),
            py::arg("frame_keeper"), py::arg("parent_tabs"));
    // GlimpseTable is registered before glimpse, which builds it in its renderer.
    define_GlimpseTable(mod);
    mod.def("glimpse", &glimpse, "The shape of the DataFrame and a table of its columns.", py::arg("df"),
            py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::high_level_function, names::user_exposed_function, names::catch_empty_df,
                  names::embeddable_with_outlet_async);
    mod.def("qgrid_widget", &qgrid_widget, "The DataFrame in a grid of a fixed height.", py::arg("df"),
            py::arg("show_rows") = py::none());
    mod.def("preview", &preview, "The DataFrame in a grid.", py::arg("df"))
        .decorate(names::high_level_function, names::embeddable_plain_async);
    // The missing-values views close this section.
    define_missing_values(mod);
}

}  // namespace trevik_modules
