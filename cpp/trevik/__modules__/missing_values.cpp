// The missing-values views: how many values of a column are missing, their
// share of all rows, and the rows in which the column is missing.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// The enclosing function's name, under which missing_values_rows makes its three inner functions,
// as lazy_collection does with its own name.
const char *const missing_values_rows_name = "missing_values_rows";

py::str percent_string(py::object ratio, py::kwargs) {
    // The ratio is scaled to percent and shown with two decimals: 0.25 gives "25.00%", 0.0 gives
    // "0.00%".
    return py::str("{:2.2f}%").attr("format")(ratio * py::float_(100.0));
}

// With series_name None the argument is taken as the series itself; otherwise its column of that
// name is checked.
py::bool_ has_missing_values(py::object df_or_series, py::object series_name) {
    py::object series = series_name.is_none() ? df_or_series : df_or_series[series_name];
    return py::bool_(series.attr("isnull")().attr("sum")() > py::int_(0));
}

// Builds the report from the column's count of non-missing values: a message when none is missing,
// otherwise the count, its share and a preview of the missing rows.
py::object missing_values_rows(py::object df, py::object series_name, py::kwargs) {
    py::object percent = pyglue::local_function(missing_values_rows_name, "percent_string", &percent_string,
                                                "The ratio as a percentage with two decimals.", py::arg("ratio"));
    py::object has_missing = pyglue::local_function(missing_values_rows_name, "has_missing_values",
                                                    &has_missing_values, "Whether a value of the column is missing.",
                                                    py::arg("df_or_series"), py::arg("series_name") = py::none());
    py::object has_no_missing = pyglue::local_function(
        missing_values_rows_name, "has_no_missing_values",
        [](py::object has_missing, py::object df_or_series, py::object name) {
            return py::bool_(!pyglue::truthy(has_missing(df_or_series, name)));
        },
        "Whether no value of the column is missing.", pyglue::bound(has_missing), py::arg("df_or_series"),
        py::arg("series_name") = py::none());

    py::object series = df[series_name];
    py::object valid_values_count = series.attr("count")();
    py::int_ total_length(py::len(series));
    // count() leaves out missing values, so the difference is the number missing: 200 rows with
    // 150 valid give 50.
    py::object n_missing = total_length - valid_values_count;
    // Without rows nothing is missing: the share is 0, not a division by 0.
    py::object p_missing = pyglue::truthy(total_length) ? n_missing * py::float_(1.0) / total_length
                                                        : py::object(py::float_(0.0));
    py::object html = names::widgets.attr("HTML");
    py::object content;
    // Called with the series alone, so series_name falls back to None and the series is checked
    // directly.
    if (pyglue::truthy(has_no_missing(series))) {
        content = html(pyglue::html_escape(series_name) + " has no missing values!");
    } else {
        py::object count_text = html("<b>" + pyglue::str(n_missing) + "</b> missing values - " +
                                     pyglue::str(percent(p_missing)) + " of all rows are missing");
        py::list top_columns;
        top_columns.append(series_name);
        // The boolean mask keeps only the rows where the column is missing, and
        // change_df_column_order moves that column to the front.
        py::object rows = names::change_df_column_order(df[series.attr("isnull")()], top_columns);
        content = names::widgets.attr("VBox")(py::make_tuple(count_text, names::preview(rows)));
    }
    return names::widgets.attr("VBox")(py::make_tuple(content));
}

// The outlet first shows a progress bar and the loading widget while the report is built; the
// finished report then takes their place.
py::object missing_values(py::object df, py::object series_name, py::object outlet, py::object loading,
                          py::kwargs kwargs) {
    py::object progress = names::widgets.attr("FloatProgress")("value"_a = 0.0, "min"_a = 0.0, "max"_a = 1.0);
    outlet.attr("children") = py::make_tuple(progress, loading);
    py::object report = names::missing_values_rows(df, series_name, **kwargs);
    // The progress bar is shown no more: it closes once the outlet let go of it.
    names::replace_children(outlet, py::make_tuple(report));
    return outlet;
}

void define_missing_values(pyglue::Module &mod) {
    // Only missing_values is decorated with high_level_function and embeddable_with_outlet_async;
    // missing_values_rows is registered undecorated.
    mod.def("missing_values", &missing_values,
            "The number and share of the column's missing values and the rows in which it is missing.",
            py::arg("df"), py::arg("series_name"), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::high_level_function, names::embeddable_with_outlet_async);
    mod.def("missing_values_rows", &missing_values_rows,
            "The report of the column's missing values: their count and share, and the rows with the column first.",
            py::arg("df"), py::arg("series_name"));
}

}  // namespace trevik_modules
