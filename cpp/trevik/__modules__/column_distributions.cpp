// The distribution views of a single column (boolean, numeric, text-like,
// datetime and unsupported dtypes), its statistics tables and the small
// summary table that heads every column overview.
#include "trevik/__modules__/modules.hpp"

#include <algorithm>
#include <cmath>

namespace trevik_modules {

namespace {

// Spread into set_properties so that every table cell gets a white background.
py::dict white_background() { return py::dict("background-color"_a = "white"); }

// Drops the row numbers from the rendered table.
py::object hide_index(py::object styler) { return styler.attr("hide")("axis"_a = "index"); }

// A table of the counted values (in the column `value_label`) and "Count".
py::object value_count_table(const py::object &counts, const py::object &value_label) {
    // The insertion order of the dict gives the column order: the counted values first, then
    // Count.
    py::dict columns;
    columns[value_label] = counts.attr("index");
    columns["Count"] = counts.attr("to_numpy")();
    return names::pd.attr("DataFrame")(columns);
}

}  // namespace

// --- numeric columns -----------------------------------------------------------------

py::object column_numeric_distribution(py::object df, py::object series_name, py::object /*target*/,
                                       py::object outlet, py::object /*loading*/, py::kwargs kwargs) {
    // The statistics tables sit to the right of the histogram in one HBox.
    py::object stats = names::numeric_stats_dense(df, series_name);
    py::object histogram = names::BinnedChartWidget(df, series_name, **kwargs);
    py::list row;
    row.append(names::widgets.attr("HBox")("children"_a = py::make_tuple(histogram, stats)));
    // The views replace the children of the outlet they are given and return that same outlet.
    outlet.attr("children") = row;
    return outlet;
}

namespace {

// Whether the bars can measure `values`: a bar spans from the lowest value (or
// 0) to the highest (or 0), a distance that must stay a finite float. Missing
// values draw no bar and do not count.
bool bars_fit(const py::list &values) {
    // Both ends start at 0, so the span always includes zero, as bars aligned at "mid" do: values
    // [5, 7] give low 0 and high 7.
    double low = 0, high = 0;
    for (py::handle value : values) {
        // PyNumber_Float returns a new reference, or null with a Python error set.
        PyObject *number = PyNumber_Float(value.ptr());
        if (!number) {
            PyErr_Clear();  // pd.NA and the like: no bar
            continue;
        }
        double x = PyFloat_AS_DOUBLE(number);
        // The double is read before the reference is released.
        Py_DECREF(number);
        if (std::isnan(x)) continue;
        // An infinite value cannot be measured, so bars are refused at once.
        if (std::isinf(x)) return false;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    // Two finite ends can still give an infinite span when their distance exceeds the largest
    // double.
    return std::isfinite(high - low);
}

}  // namespace

// Builds a two-column table of bold labels and values, draws bars in the value column only when
// bars_fit allows them, and hides the index.
py::object styled_statistics(py::list labels, py::list values, const char *value_column) {
    // The unnamed Series becomes column 0 and reset_index moves the labels into a column named
    // "index"; the rename gives that column a blank header and names the values value_column.
    py::object table = names::pd.attr("Series")(values, "index"_a = labels).attr("to_frame")().attr("reset_index")();
    py::dict mapping;
    mapping[py::str("index")] = py::str("");
    mapping[py::int_(0)] = py::str(value_column);
    table = table.attr("rename")("columns"_a = mapping);
    py::list value_subset;
    value_subset.append(value_column);
    py::list label_subset;
    label_subset.append("");
    py::object styler = table.attr("style");
    // Values near the largest float (a column of +-1e308) keep their table
    // without bars.
    if (bars_fit(values))
        styler = styler.attr("bar")("subset"_a = value_subset, "color"_a = names::COLOR_BLUE_LIGHT.get(),
                                    "align"_a = "mid");
    styler = styler.attr("format")("<b>{}</b>", "subset"_a = label_subset).attr("set_properties")(**white_background());
    return hide_index(styler);
}

py::object numeric_dist_stats_df(py::object df, py::object series_name, py::kwargs) {
    py::object series = df[series_name];
    py::list labels, values;
    // The labels must keep the order of the values appended below; pandas skips missing values in
    // these statistics by default.
    for (const char *label : {"Min", "Q1", "Median", "Q3", "Max", "Mean", "StdDev"}) labels.append(label);
    values.append(series.attr("min")());
    values.append(series.attr("quantile")(0.25));
    values.append(series.attr("median")());
    values.append(series.attr("quantile")(0.75));
    values.append(series.attr("max")());
    values.append(series.attr("mean")());
    // pandas std is the sample deviation with ddof 1, so a single value gives NaN.
    values.append(series.attr("std")());
    return styled_statistics(labels, values, "Statistics");
}

py::object numeric_pos_neg_stats_df(py::object df, py::object series_name, py::kwargs) {
    py::object series = df[series_name];
    py::object loc = series.attr("loc");
    // eq, lt and gt are false for NaN, so missing values land in none of the three counts.
    py::object zero = loc[series.attr("eq")(0)].attr("count")();
    py::object negative = loc[series.attr("lt")(0)].attr("count")();
    py::object positive = loc[series.attr("gt")(0)].attr("count")();
    py::list labels, values;
    for (const char *label : {"Positive values", "Zero values", "Negative values"}) labels.append(label);
    values.append(positive);
    values.append(zero);
    values.append(negative);
    return styled_statistics(labels, values, "Value counts");
}

py::object numeric_stats_dense(py::object df, py::object series_name, py::object outlet, py::object /*loading*/,
                               py::kwargs) {
    // Each table is displayed in its own Output widget, and the two are then stacked in the
    // outlet.
    py::object output = names::widgets.attr("Output");
    py::object dist_stats = output();
    names::append_display_data(dist_stats, names::numeric_dist_stats_df(df, series_name));
    py::object pos_neg_stats = output();
    names::append_display_data(pos_neg_stats, names::numeric_pos_neg_stats_df(df, series_name));
    outlet.attr("children") = py::make_tuple(dist_stats, pos_neg_stats);
    return outlet;
}

// --- boolean, datetime and unsupported dtypes ------------------------------------------

py::object column_boolean_distribution(py::object df, py::object series_name, py::object /*target*/,
                                       py::object outlet, py::object /*loading*/, py::kwargs) {
    py::object series = df[series_name];
    // count leaves out missing values, so the shares are of the valid rows only.
    py::object count = series.attr("count")();
    std::string value_label = "'" + pyglue::str(series_name) + "' value";
    py::object table = value_count_table(occurring_value_counts(series), py::str(value_label));
    // Example: 30 True values among 40 valid rows give 75.0.
    table["%"] = py::object(table["Count"]) * py::float_(100.0) / count;
    py::list count_subset;
    count_subset.append("Count");
    py::object styler = table.attr("style")
                            .attr("bar")("subset"_a = count_subset, "color"_a = names::COLOR_BLUE_LIGHT.get(),
                                         "align"_a = "mid")
                            .attr("set_properties")(**white_background());
    py::list children;
    children.append(names::return_styled_df_as_widget(hide_index(styler)));
    outlet.attr("children") = children;
    return outlet;
}

py::object datetime_column_distribution(py::object df, py::object series_name, py::kwargs kwargs) {
    // content keeps series_name and the keyword arguments bound and takes only the rows; on_render
    // passes the rows handed to it on to content.
    py::object content = pyglue::local_function(
        "datetime_column_distribution", "content",
        [](py::object series_name, py::dict kwargs, py::object shown) {
            return names::UnivariateTimeseriesPlot(shown, series_name, **kwargs);
        },
        "The time-series plot of the column in the given rows.", pyglue::bound(series_name, py::dict(kwargs)),
        py::arg("df"));
    py::object on_render = pyglue::local_function(
        "datetime_column_distribution", "<lambda>", [](py::object content, py::object shown) { return content(shown); },
        "Draw the rows the sampler hands over.", pyglue::bound(content), py::arg("df"));
    // The sampler gets the whole df and a row cap read from the plotly.row_limit option.
    return names::RowsSampler("df"_a = df, "max_rows"_a = names::get_option("plotly.row_limit"),
                              "on_render"_a = on_render);
}

py::object unsupported_dtype_distribution(py::object df, py::object series_name, py::object /*target*/,
                                          py::object outlet, py::object /*loading*/, py::kwargs) {
    // The raw dtype text goes into the mail link and the escaped text into the visible HTML.
    std::string dtype = pyglue::str(df[series_name].attr("dtype"));
    std::string shown_dtype = pyglue::html_escape(dtype);
    // The link's subject and body are URL-encoded; the whole address is then
    // escaped for the attribute.
    auto url_part = [](const std::string &text) { return pyglue::str(names::url_quote(text, "safe"_a = "")); };
    // With safe set to "", url_quote also encodes "/", so no dtype text can end the subject or
    // body early.
    std::string href = "mailto:" + pyglue::str(names::SUPPORT_EMAIL) + "?subject=" +
                       url_part("Support of " + dtype) + "&body=" +
                       url_part("Please add support for " + dtype + ". For data type " + dtype +
                                ", I'd like to see [what would you like to see?]");
    // The column name is escaped as well, since it is placed in markup.
    std::string message = "Column <b>" + pyglue::html_escape(series_name) + "</b> is of data type <b>" +
                          shown_dtype + "</b>.\n            We currently don't support the data type <b>" +
                          shown_dtype + "</b>. If you'd\n            like us to support it, please\n            <a href=\"" +
                          pyglue::html_escape(href) + "\">\n                send us an email\n            </a>.";
    py::list children;
    children.append(names::notification(message, "type"_a = "error"));
    outlet.attr("children") = children;
    return outlet;
}

// --- text-like columns -----------------------------------------------------------------

py::object column_object_distribution(py::object df, py::object series_name, py::object /*target*/,
                                      py::object outlet, py::object /*loading*/, py::kwargs kwargs) {
    py::object series = df[series_name];
    // At most ten values are shown in the first table; the count also picks its header.
    long categories_count = names::category_count(series).cast<long>();
    long shown_categories = categories_count > 10 ? 10 : categories_count;
    // The header text becomes the name of the values column in the table.
    std::string header = categories_count > 10 ? "Top " + std::to_string(shown_categories) + " values of column"
                                               : "All value counts of column";
    py::object count = series.attr("count")();
    py::object values_df = value_count_table(occurring_value_counts(series), py::str(header));
    values_df["%"] = py::object(values_df["Count"]) * py::float_(100.0) / count;
    // The running sums follow the row order of the counted values, so Cum. % nears 100 at the last
    // row.
    values_df["Cum. count"] = values_df["Count"].attr("cumsum")();
    values_df["Cum. %"] = values_df["%"].attr("cumsum")();
    py::object blue = names::COLOR_BLUE_LIGHT;
    py::list count_subset, cum_subset;
    count_subset.append("Count");
    cum_subset.append("Cum. %");
    // Only the first ten rows are styled and shown; the full table goes behind a toggle below.
    py::object styler = values_df.attr("head")(10).attr("style").attr("bar")("subset"_a = count_subset,
                                                                             "color"_a = blue, "align"_a = "mid");
    // The running sum of shares may pass 100 by a rounding error; a bar is at
    // most the whole cell.
    double reached = values_df["Cum. %"].attr("iloc")[py::int_(shown_categories - 1)].cast<double>();
    double width = reached > 100.0 ? 100.0 : reached;
    py::dict formats("%"_a = "{:.1f}", "Cum. %"_a = "{:.1f}");
    // Styler.bar scales the largest shown value to width percent of the cell, so when width equals
    // that value the cumulative bars read on a 0 to 100 scale.
    styler = styler.attr("bar")("subset"_a = cum_subset, "width"_a = width, "color"_a = blue, "align"_a = "mid")
                 .attr("format")(formats)
                 .attr("set_properties")(**white_background());
    py::list children;
    children.append(names::return_styled_df_as_widget(hide_index(styler)));
    if (categories_count > 10) {
        // The whole counts table is handed to preview through the lazy decorator and placed behind
        // the toggle.
        py::object lazy = names::new_lazy_widget_decorator(names::preview, values_df, **kwargs);
        py::object toggle = names::create_toggle_output("all value counts", lazy);
        children.append(names::widgets.attr("VBox")("children"_a = toggle));
    }
    outlet.attr("children") = children;
    return outlet;
}

// --- the small summary -----------------------------------------------------------------

py::list fill_background(py::object data, py::object color, py::kwargs) {
    // apply with axis 1 passes one row at a time, so data.shape[0] is the number of cells in that
    // row and each cell gets the same CSS text.
    py::str style("background-color: " + pyglue::str(names::format(color, "")));
    py::list styles;
    long n = py::object(data.attr("shape")[py::int_(0)]).cast<long>();
    for (long i = 0; i < n; ++i) styles.append(style);
    return styles;
}

py::object column_small_summary(py::object df, py::object series_name, py::object outlet, py::object /*loading*/,
                                py::kwargs kwargs) {
    // A local function for the apply below, with "yellow" as the default color; the call below
    // always passes its own.
    py::object fill = pyglue::local_function("column_small_summary", "fill_background", &fill_background,
                                             "The background colour for every cell of data.", py::arg("data"),
                                             py::arg("color") = "yellow");
    py::object header =
        names::widgets.attr("HTML")("<h4>\"" + pyglue::html_escape(series_name) + "\"</h4>");
    py::object series = df[series_name];
    py::object dtype = series.attr("dtype");
    py::object unique_n = names::category_count(series);
    py::object missing_count = names::missing_values_count(df, series_name);
    // rows counts every row, missing ones included, so the valid count is rows minus missing.
    py::object rows = py::int_(py::len(df.attr("index")));
    py::object valid_count = rows - missing_count;

    const char *missing_name = "Missing values", *uniques_name = "Uniques";
    py::list labels, values;
    for (const char *label : {"Pandas dtype", "Valid", uniques_name, missing_name}) labels.append(label);
    values.append(dtype);
    values.append(valid_count);
    values.append(unique_n);
    values.append(missing_count);
    py::dict renamed;
    renamed[py::int_(0)] = py::str(pyglue::str(series_name));
    // The transpose turns the one-column frame into a single row named after the column, with the
    // labels as its columns.
    py::object summary = names::pd.attr("Series")(values, "index"_a = labels)
                             .attr("to_frame")()
                             .attr("rename")("columns"_a = renamed)
                             .attr("T");
    // The counts as numbers: in the object-typed row a Python 0 would make
    // the bar divide 0 by 0.
    py::list counts;
    for (const char *label : {"Valid", uniques_name, missing_name}) counts.append(label);
    py::dict as_float;
    for (py::handle label : counts) as_float[label] = names::builtin_float.get();
    // The dict form of astype converts only the three count columns, to float.
    summary = summary.attr("astype")(as_float);

    bool has_rows = pyglue::truthy(rows);
    py::list missing_list;
    missing_list.append(missing_count);
    // With no rows, percent_of_max is not called and the missing bar's width becomes 100.
    py::object p = has_rows ? names::percent_of_max(missing_list, rows) : py::object(py::int_(0));
    bool none_missing = missing_count.equal(py::int_(0));
    py::list missing_subset, uniques_subset;
    missing_subset.append(missing_name);
    uniques_subset.append(uniques_name);
    // {:.0f} prints the float counts without decimals.
    py::object styler = hide_index(summary.attr("style")).attr("format")("{:.0f}", "subset"_a = counts);
    // A count of 0 draws no bar (the bar of a 0 would divide 0 by 0).
    if (!none_missing)
        styler = styler.attr("bar")("subset"_a = missing_subset, "color"_a = names::COLOR_GREEN.get(),
                                    "align"_a = "mid", "width"_a = py::int_(100) - p);
    // The missing cell is green when nothing is missing and red otherwise; the uniques bar below
    // is as wide as distinct over valid values times 100: 50 distinct of 200 valid give 25.
    styler = styler.attr("set_properties")(**white_background())
                            .attr("apply")(fill, "axis"_a = 1, "subset"_a = missing_subset,
                                           "color"_a = none_missing ? names::COLOR_GREEN.get() : names::COLOR_RED.get());
    // Without valid values there is no share of distinct values to draw.
    if (pyglue::truthy(unique_n))
        styler = styler.attr("bar")("subset"_a = uniques_subset, "color"_a = names::COLOR_BLUE_LIGHT.get(),
                                    "align"_a = "mid", "width"_a = unique_n / valid_count * py::int_(100));

    py::list children;
    children.append(header);
    children.append(names::VSpace("sm"));
    children.append(names::return_styled_df_as_widget(styler));
    // The missing-values view is offered behind a toggle only when some value is missing.
    if (!none_missing) {
        py::object lazy = names::new_lazy_widget_decorator(names::missing_values, df, series_name, **kwargs);
        py::object toggle = names::create_toggle_output("missing values", lazy);
        children.append(names::widgets.attr("VBox")("children"_a = toggle));
    }
    outlet.attr("children") = children;
    return outlet;
}

void define_column_distributions(pyglue::Module &mod) {
    // Each distribution view is registered with the same decorator, and target, outlet and loading
    // default to None in its signature.
    mod.def("column_numeric_distribution", &column_numeric_distribution,
            "The histogram of the column beside its statistics tables.", py::arg("df"), py::arg("series_name"),
            py::arg("target") = py::none(), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("numeric_dist_stats_df", &numeric_dist_stats_df,
            "The styled table of the column's minimum, quartiles, median, maximum, mean and deviation.",
            py::arg("df"), py::arg("series_name"));
    mod.def("numeric_pos_neg_stats_df", &numeric_pos_neg_stats_df,
            "The styled table of the column's numbers of positive, zero and negative values.", py::arg("df"),
            py::arg("series_name"));
    mod.def("column_object_distribution", &column_object_distribution,
            "The counts of the column's most frequent values; all of them behind a toggle.", py::arg("df"),
            py::arg("series_name"), py::arg("target") = py::none(), py::arg("outlet") = py::none(),
            py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("column_small_summary", &column_small_summary,
            "The column's name and a one-row table of its dtype and its valid, distinct and missing values.",
            py::arg("df"), py::arg("series_name"), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("column_boolean_distribution", &column_boolean_distribution,
            "The counts and shares of the column's two values.", py::arg("df"), py::arg("series_name"),
            py::arg("target") = py::none(), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("unsupported_dtype_distribution", &unsupported_dtype_distribution,
            "The notice that the column's dtype has no distribution view.", py::arg("df"), py::arg("series_name"),
            py::arg("target") = py::none(), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("numeric_stats_dense", &numeric_stats_dense, "The two statistics tables of the column, one above the other.",
            py::arg("df"), py::arg("series_name"), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
}

void define_datetime_column_distribution(pyglue::Module &mod) {
    // This view takes no outlet argument and returns the sampler itself, so it is registered with
    // the plain decorator.
    mod.def("datetime_column_distribution", &datetime_column_distribution,
            "The rows per point in time of the datetime column, on a sample of at most the plot row limit.",
            py::arg("df"), py::arg("series_name"))
        .decorate(names::embeddable_plain_blocking);
}

}  // namespace trevik_modules
