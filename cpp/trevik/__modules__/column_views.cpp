// The column views: the single-column summaries, their distributions and
// tables, the column list and the view of a column over time.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

py::object columns(py::object df, py::object target, py::object outlet, py::object /*loading*/, py::kwargs kwargs) {
    // Only None means "no target": a column labelled 0 or "" is a target too.
    bool has_target = !target.is_none();
    std::string call = "mvx.columns(" + pyglue::str(names::DF_OLD);
    if (has_target) call += ", target=" + pyglue::str(names::string_to_code(target));
    py::object function_hint = Own("get_function_hint")(call + ")", **kwargs);
    if (has_target && !pyglue::contains(df.attr("columns"), target))
        pyglue::raise(PyExc_Exception, "Target column " + pyglue::str(target) +
                                           " is not included in the dataframe columns " +
                                           pyglue::str(df.attr("columns")));
    py::object on_render = pyglue::local_function(
        "columns", "<lambda>",
        [df, kwargs](py::object df_column_indices) {
            return Own("ColumnsList")(df, "df_column_indices"_a = df_column_indices, **kwargs);
        },
        "The list of buttons of the chosen columns.", py::arg("df_column_indices"));
    py::object reducer = Own("ColumnsReducer")("df"_a = df, "max_columns"_a = 100, "on_render"_a = on_render, **kwargs);
    outlet.attr("children") = py::make_tuple(function_hint, reducer);
    return outlet;
}

py::int_ category_count(py::object series, py::kwargs) {
    // Values that occur: the counts of a category column also list its
    // unused categories, with 0.
    py::object counts = series.attr("value_counts")();
    return py::int_(counts[counts.attr("gt")(0)].attr("count")());
}

void define_columns(pyglue::Module &mod) {
    mod.def("columns", &columns, "One button per column; a click opens the column's summary.", py::arg("df"),
            py::arg("target") = py::none(), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(Own("high_level_function"), Own("user_exposed_function"), Own("catch_empty_df"),
                  Own("embeddable_with_outlet_async"));
}

void define_column_views(pyglue::Module &mod) {
    // From column_numeric_distribution to the column summaries' helpers: the
    // single-column views (column_summary_with_tabs before
    // datetime_column_distribution) are defined here.
    mod.def("category_count", &category_count, "The number of distinct non-missing values of the Series.",
            py::arg("series"));
    define_columns(mod);
    define_ColumnsList(mod);
    // over_time (the view of a column over time) closes this section.
}

}  // namespace trevik_modules
