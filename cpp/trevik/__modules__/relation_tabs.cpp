// The tab sets of the score views: for each pair of the plain classes, the
// tabs shown under the predictive-power sentence, their titles and the view
// that fills each.  The tabs load lazily; only the first is built at once.
// The views are looked up by name when the tab set is built.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

namespace {

// One tab: its title and the view that fills it.  In a title, "{n}" stands for
// the number of most common values a high-cardinality column is cut down to,
// read when the tab set is built.
struct TabRow {
    const char *title;
    Own view;
};

// One tab set: its name in the module, whether its views run on the rows of
// x's most common values only, its tabs in order and the names of its two
// column parameters.
struct TabSetRow {
    const char *name;
    bool downsampled;
    std::vector<TabRow> tabs;
    const char *x = "x";
    const char *y = "y";
};

const std::vector<TabSetRow> &tab_set_rows() {
    static const std::vector<TabSetRow> rows = {
        {"_relation_numeric_to_numeric", false,
         {{"Density plot", names::hexbin},
          {"Predictive Power Plot", names::numeric_to_numeric_ppplot},
          {"Scatter", names::scatter}}},
        {"_relation_cat2_to_numeric", false, {{"Box Plot", names::boxplot}}},
        {"_relation_numeric_to_cat10", false, {{"Stacked Histogram", names::stacked_histogram}}},
        {"_relation_numeric_to_cat2", false,
         {{"Stacked Histogram", names::stacked_histogram},
          {"Predictive Power Plot", names::numeric_to_cat2_ppplot}}},
        {"_relation_cat10_to_numeric", false, {{"Boxplot", names::boxplot}}},
        {"_relation_cat2_to_cat2", false, {{"Mosaic", names::mosaic_plot}}},
        {"_relation_cat2_to_cat10", false, {{"Predictive Power Plot", names::cat2_to_cat10_ppplot}}},
        {"_relation_cat10_to_cat2", false,
         {{"Stacked Bar Chart", names::stacked_bar_chart_sorted_by_x},
          {"Predictive Power Plot", names::cat10_to_cat2_ppplot}}},
        {"_relation_cat10_to_cat10", false,
         {{"Stacked Bar Chart", names::stacked_bar_chart_sorted_by_x},
          {"Predictive Power Plot", names::cat10_to_cat10_ppplot}}},
        {"_relation_numeric_to_cat300", false, {{"Drilldown", names::numeric_to_cat_drilldown}}},
        {"_relation_cat300_to_numeric", true, {{"Top{n}", names::boxplot}}},
        {"_relation_cat2_to_cat300", false, {{"Drilldown", names::cat_to_cat_uniques_table}}},
        {"_relation_cat300_to_cat2", true,
         {{"Stacked Bar Chart", names::stacked_bar_chart_sorted_by_x},
          {"Top {n} PP Plot", names::cat10_to_cat2_ppplot}}},
        {"_relation_cat300_to_cat10", true, {{"Top{n}", names::cat10_to_cat10_ppplot}}},
        {"_relation_cat300_to_cat300", true, {{"Drilldown", names::cat_to_cat_uniques_table}}, "cat300_a", "cat300_b"},
        {"_relation_cat10_to_cat300", false, {{"Drilldown", names::cat_to_cat_uniques_table}}},
    };
    return rows;
}

std::string tab_title(const char *title) {
    std::string text = title;
    const size_t at = text.find("{n}");
    if (at != std::string::npos)
        text.replace(at, 3, pyglue::str(names::builtin_str(names::CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT)));
    return text;
}

// The lazy tabs of one row: `view(df, x, y, **kwargs)` runs when its tab is
// first selected; a downsampled row's view runs through
// `cat300_downsample_cat10_plot`.
py::object build_tab_set(const TabSetRow &row, py::object df, py::object x, py::object y, py::kwargs kwargs) {
    py::list tab_contents;
    for (const TabRow &tab : row.tabs) {
        py::object content = row.downsampled
                                 ? names::new_lazy_widget_decorator(names::cat300_downsample_cat10_plot, tab.view,
                                                                    df, x, y, **kwargs)
                                 : names::new_lazy_widget_decorator(tab.view, df, x, y, **kwargs);
        tab_contents.append(py::dict("title"_a = tab_title(tab.title), "content"_a = content));
    }
    return names::lazy_tabs(tab_contents);
}

// The module function of one row.
struct TabSet {
    const TabSetRow *row;
    py::object operator()(py::object df, py::object x, py::object y, py::kwargs kwargs) const {
        return build_tab_set(*row, df, x, y, kwargs);
    }
};

py::object cat2_to_cat2_ppplot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return names::cat10_to_cat10_ppplot(df, x, y, **kwargs);
}

}  // namespace

void define_relation_tab_sets(pyglue::Module &mod) {
    for (const TabSetRow &row : tab_set_rows()) {
        mod.def(row.name, TabSet{&row}, "The lazily loaded tabs of the pair's plots.", py::arg("df"),
                py::arg(row.x), py::arg(row.y))
            .decorate(names::embeddable_plain_blocking);
    }
    mod.def("cat2_to_cat2_ppplot", &cat2_to_cat2_ppplot, "The predictive power plot of two two-class columns.",
            py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
}

}  // namespace trevik_modules
