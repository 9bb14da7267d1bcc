// The semantic column classes: the kind of a column ("empty", "only_nans",
// "constant", "datetime", "cat2", "numeric", "cat10", "id" or "cat300") by
// the number of its distinct values and its dtype.  The comparison views pick
// their relation views by it; the column overview shows its own texts for
// the special classes.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

py::bool_ is_cat2_for_plot(py::object /*series*/, py::object category_count, py::kwargs) {
    return py::bool_(category_count <= py::int_(2));
}

py::bool_ is_cat10_for_plot(py::object /*series*/, py::object category_count, py::kwargs) {
    return py::bool_(category_count <= py::object(names::CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT));
}

py::bool_ is_id_for_plot(py::object series, py::object category_count, py::kwargs) {
    if (pyglue::truthy(names::EXCLUDE_ID_TYPE)) return py::bool_(false);
    // The not-missing mask has no missing entries: its count is the number
    // of rows, so a column with a missing value is never an id column.
    return py::bool_(category_count >= series.attr("notna")().attr("count")());
}

py::object is_datetime_for_plot(py::object series) { return names::is_datetime64_any_dtype(series); }

py::str semantic_column_class(py::object series, py::object exclude_numeric, py::kwargs) {
    bool numeric_test = !pyglue::truthy(exclude_numeric);
    // Empty, constant, datetime, boolean and numeric columns are told apart
    // by their first two values; only the other classes need the count.
    long first_values = distinct_count_up_to(series, 2);
    if (first_values == 0) return py::str(py::len(series) > 0 ? "only_nans" : "empty");
    if (first_values == 1) return py::str("constant");
    if (pyglue::truthy(names::is_datetime64_any_dtype(series))) return py::str("datetime");
    if (pyglue::truthy(names::is_bool_dtype(series))) return py::str("cat2");
    if (numeric_test && pyglue::truthy(names::is_numeric_dtype(series))) return py::str("numeric");
    py::object n = names::category_count(series);
    if (pyglue::truthy(names::is_cat2_for_plot(series, n))) return py::str("cat2");
    if (pyglue::truthy(names::is_cat10_for_plot(series, n))) return py::str("cat10");
    if (pyglue::truthy(names::is_id_for_plot(series, n))) return py::str("id");
    return py::str("cat300");
}

void define_column_classes(pyglue::Module &mod) {
    mod.def("is_cat2_for_plot", &is_cat2_for_plot, "Whether a column of category_count distinct values has at most two.",
            py::arg("series"), py::arg("category_count"));
    mod.def("is_cat10_for_plot", &is_cat10_for_plot,
            "Whether category_count is at most CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT.", py::arg("series"),
            py::arg("category_count"));
    mod.def("is_id_for_plot", &is_id_for_plot,
            "Whether every row of the column holds its own value (never while EXCLUDE_ID_TYPE is true).",
            py::arg("series"), py::arg("category_count"));
    mod.def("is_datetime_for_plot", &is_datetime_for_plot, "Whether the column has a datetime64 dtype.",
            py::arg("series"));
    mod.def("semantic_column_class", &semantic_column_class,
            "The semantic class of the column: empty, only_nans, constant, datetime, cat2, numeric, cat10, id or "
            "cat300.",
            py::arg("series"), py::arg("exclude_numeric") = false);
}

}  // namespace trevik_modules
