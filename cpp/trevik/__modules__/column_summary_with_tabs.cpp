// column_summary_with_tabs: the summary of one column, its one-line call
// above the lazy tabs of its views.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// Shows the summary of one DataFrame column as a widget class whose init_embeddable sets its
// content. If the column is missing from the frame, the content is only an error notification.
// Otherwise the content is a call hint above the tabbed layout from generic_column_summary_tabbed.
// That layout's overview tab wraps a distribution view that distribution_view_for picks from the
// column's values and dtype. A ColumnCountsScope stays open while the views are picked and built,
// so repeated value counts of the same series object in this thread are taken once.
struct column_summary_with_tabs;
using ColumnSummarySelf = pyglue::Self<column_summary_with_tabs>;

// The distribution view of the column's overview, chosen by its dtype.
py::object distribution_view_for(const py::object &series) {
    // The limit of 3 lets the count stop at a third value, so a result of 2 means exactly two
    // values. Checking this before the numeric test sends a 0/1 numeric column to the boolean
    // view.
    if (distinct_count_up_to(series, 3) == 2 || pyglue::truthy(names::is_bool_dtype(series)))
        return names::column_boolean_distribution;
    if (pyglue::truthy(names::is_datetime64_any_dtype(series))) return names::datetime_column_distribution;
    if (pyglue::truthy(names::is_numeric(series))) return names::column_numeric_distribution;
    if (pyglue::truthy(names::is_object(series)) || pyglue::truthy(names::is_dtype_timedelta(series)))
        return names::column_object_distribution;
    return names::unsupported_dtype_distribution;
}

void column_summary_with_tabs_init_embeddable(ColumnSummarySelf self, py::object df, py::object column,
                                              py::object target, py::kwargs kwargs) {
    py::list columns_list;
    columns_list.append(column);
    // The check and the error are made before any hint is built, so a missing column shows only
    // the error.
    if (pyglue::truthy(names::columns_do_not_exist(df, columns_list))) {
        py::object error =
            names::columns_missing_error(df, columns_list, "Error when trying to show the Column Summary:");
        self.attr("set_content")(error);
        return;
    }
    // Only None means "no target": a column labelled 0 is a target too.
    std::string target_function_hint =
        target.is_none() ? "" : ", target=" + pyglue::str(names::string_to_code(target));
    py::object function_hint = names::get_function_hint("mvx.plot(" + pyglue::str(names::DF_OLD) + ", " +
                                                            pyglue::str(names::string_to_code(column)) +
                                                            target_function_hint + ")",
                                                        **kwargs);
    // The views of the overview count the column's values once.
    ColumnCountsScope counts_scope;
    // The scope's counts are matched by object identity, so only this same series object reuses
    // them.
    py::object series = df[column];
    py::object summary_function = names::generic_summary(distribution_view_for(series), **kwargs);
    py::object tabbed_layout =
        names::generic_column_summary_tabbed(df, column, summary_function, target, **kwargs);
    self.attr("set_content")(function_hint, tabbed_layout);
}

void define_column_summary_with_tabs(pyglue::Module &mod) {
    pyglue::Class<column_summary_with_tabs>(mod, "column_summary_with_tabs", {names::Embeddable}, nullptr)
        .method("init_embeddable", &column_summary_with_tabs_init_embeddable,
                "Show the call hint above the tabs of the column's views.", py::arg("df"), py::arg("column"),
                py::arg("target") = py::none())
        .finish();
}

}  // namespace trevik_modules
