// The tab sets of the score views: for each pair of the plain classes, the
// tabs shown under the predictive-power sentence, their titles and the view
// that fills each.  The tabs load lazily; only the first is built at once.
// The views are looked up by name when the tab set is built.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// One lazy tab: `view(df, x, y, **kwargs)` runs when the tab is first selected.
py::dict tab(const char *title, py::object view, py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return py::dict("title"_a = title,
                    "content"_a = Own("new_lazy_widget_decorator")(view, df, x, y, **kwargs));
}

py::dict tab(const std::string &title, py::object view, py::object df, py::object x, py::object y,
             py::kwargs kwargs) {
    return tab(title.c_str(), view, df, x, y, kwargs);
}

// One lazy tab of `base_view` on the rows of x's most common values.
py::dict downsampled_tab(const std::string &title, py::object base_view, py::object df, py::object x, py::object y,
                         py::kwargs kwargs) {
    return py::dict("title"_a = title, "content"_a = Own("new_lazy_widget_decorator")(
                                           Own("cat300_downsample_cat10_plot"), base_view, df, x, y, **kwargs));
}

std::string top_n() { return pyglue::str(names::builtin_str(Own("CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT"))); }
std::string top_n_title() { return "Top" + top_n(); }
std::string top_n_pp_plot_title() { return "Top " + top_n() + " PP Plot"; }

py::object tabs_of(std::initializer_list<py::dict> entries) {
    py::list tab_contents;
    for (const py::dict &entry : entries) tab_contents.append(entry);
    return Own("lazy_tabs")(tab_contents);
}

py::object numeric_to_numeric_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Density plot", Own("hexbin"), df, x, y, kwargs),
                    tab("Predictive Power Plot", Own("numeric_to_numeric_ppplot"), df, x, y, kwargs),
                    tab("Scatter", Own("scatter"), df, x, y, kwargs)});
}

py::object numeric_to_cat2_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Stacked Histogram", Own("stacked_histogram"), df, x, y, kwargs),
                    tab("Predictive Power Plot", Own("numeric_to_cat2_ppplot"), df, x, y, kwargs)});
}

py::object numeric_to_cat10_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Stacked Histogram", Own("stacked_histogram"), df, x, y, kwargs)});
}

py::object numeric_to_cat300_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Drilldown", Own("numeric_to_cat_drilldown"), df, x, y, kwargs)});
}

py::object cat2_to_numeric_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Box Plot", Own("boxplot"), df, x, y, kwargs)});
}

py::object cat2_to_cat2_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Mosaic", Own("mosaic_plot"), df, x, y, kwargs)});
}

py::object cat2_to_cat10_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Predictive Power Plot", Own("cat2_to_cat10_ppplot"), df, x, y, kwargs)});
}

py::object cat2_to_cat300_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Drilldown", Own("cat_to_cat_uniques_table"), df, x, y, kwargs)});
}

py::object cat10_to_numeric_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Boxplot", Own("boxplot"), df, x, y, kwargs)});
}

py::object cat10_to_cat2_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Stacked Bar Chart", Own("stacked_bar_chart_sorted_by_x"), df, x, y, kwargs),
                    tab("Predictive Power Plot", Own("cat10_to_cat2_ppplot"), df, x, y, kwargs)});
}

py::object cat10_to_cat10_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Stacked Bar Chart", Own("stacked_bar_chart_sorted_by_x"), df, x, y, kwargs),
                    tab("Predictive Power Plot", Own("cat10_to_cat10_ppplot"), df, x, y, kwargs)});
}

py::object cat10_to_cat300_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({tab("Drilldown", Own("cat_to_cat_uniques_table"), df, x, y, kwargs)});
}

py::object cat300_to_numeric_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({downsampled_tab(top_n_title(), Own("boxplot"), df, x, y, kwargs)});
}

py::object cat300_to_cat2_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of(
        {downsampled_tab("Stacked Bar Chart", Own("stacked_bar_chart_sorted_by_x"), df, x, y, kwargs),
         downsampled_tab(top_n_pp_plot_title(), Own("cat10_to_cat2_ppplot"), df, x, y, kwargs)});
}

py::object cat300_to_cat10_tabs(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return tabs_of({downsampled_tab(top_n_title(), Own("cat10_to_cat10_ppplot"), df, x, y, kwargs)});
}

py::object cat300_to_cat300_tabs(py::object df, py::object cat300_a, py::object cat300_b, py::kwargs kwargs) {
    return tabs_of(
        {downsampled_tab("Drilldown", Own("cat_to_cat_uniques_table"), df, cat300_a, cat300_b, kwargs)});
}

py::object cat2_to_cat2_ppplot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    return Own("cat10_to_cat10_ppplot")(df, x, y, **kwargs);
}

using TabSet = py::object (*)(py::object, py::object, py::object, py::kwargs);

void define_tab_set(pyglue::Module &mod, const char *name, TabSet tab_set, const char *x = "x",
                    const char *y = "y") {
    mod.def(name, tab_set, "The lazily loaded tabs of the pair's plots.", py::arg("df"), py::arg(x), py::arg(y))
        .decorate(Own("embeddable_plain_blocking"));
}

void define_relation_tab_sets(pyglue::Module &mod) {
    define_tab_set(mod, "_relation_numeric_to_numeric", &numeric_to_numeric_tabs);
    define_tab_set(mod, "_relation_cat2_to_numeric", &cat2_to_numeric_tabs);
    define_tab_set(mod, "_relation_numeric_to_cat10", &numeric_to_cat10_tabs);
    define_tab_set(mod, "_relation_numeric_to_cat2", &numeric_to_cat2_tabs);
    define_tab_set(mod, "_relation_cat10_to_numeric", &cat10_to_numeric_tabs);
    define_tab_set(mod, "_relation_cat2_to_cat2", &cat2_to_cat2_tabs);
    mod.def("cat2_to_cat2_ppplot", &cat2_to_cat2_ppplot, "The predictive power plot of two two-class columns.",
            py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(Own("embeddable_plain_blocking"));
    define_tab_set(mod, "_relation_cat2_to_cat10", &cat2_to_cat10_tabs);
    define_tab_set(mod, "_relation_cat10_to_cat2", &cat10_to_cat2_tabs);
    define_tab_set(mod, "_relation_cat10_to_cat10", &cat10_to_cat10_tabs);
    define_tab_set(mod, "_relation_numeric_to_cat300", &numeric_to_cat300_tabs);
    define_tab_set(mod, "_relation_cat300_to_numeric", &cat300_to_numeric_tabs);
    define_tab_set(mod, "_relation_cat2_to_cat300", &cat2_to_cat300_tabs);
    define_tab_set(mod, "_relation_cat300_to_cat2", &cat300_to_cat2_tabs);
    define_tab_set(mod, "_relation_cat300_to_cat10", &cat300_to_cat10_tabs);
    define_tab_set(mod, "_relation_cat300_to_cat300", &cat300_to_cat300_tabs, "cat300_a", "cat300_b");
    define_tab_set(mod, "_relation_cat10_to_cat300", &cat10_to_cat300_tabs);
}

}  // namespace trevik_modules
