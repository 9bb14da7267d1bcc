// The drilldowns of a column with many distinct values: the uniques table of
// a category column, whose selected rows open the subset below it, and the
// numeric drilldown, which bins a numeric column into such categories.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

namespace {

py::list pair_of(const py::object &first, const py::object &second) {
    py::list pair;
    pair.append(first);
    pair.append(second);
    return pair;
}

// The pandas filter code of the selected values, or None when a value has
// no literal (a bin of the numeric drilldown, for instance).  The values are
// read through a Series, which gives Timestamps and Python numbers.
py::object filter_code(const py::object &cat300, const py::object &values) {
    std::vector<std::string> literals;
    try {
        for (py::handle value : names::pd.attr("Series")(values)) literals.push_back(pyglue::str(names::string_to_code(value)));
        return py::str("df[df[" + pyglue::str(names::string_to_code(cat300)) + "].isin([" +
                       pyglue::join(literals, ", ") + "])]");
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_TypeError)) throw;
        return py::none();
    }
}

}  // namespace

// ---------------------------------------------------------------- uniques table

// The captures of the selection handler, in this order.
enum SelectionCapture { kDf, kCat300, kYAny, kGrid, kOutlet, kShowCode };

void handle_selection_changed(py::tuple captures, py::object event, py::object /*qgrid_widget*/,
                              py::kwargs kwargs) {
    py::object positions = event["new"];
    if (py::len(positions) == 0) return;  // nothing selected: the last subset stays
    py::object df = captures[kDf], cat300 = captures[kCat300], y_any = captures[kYAny];
    py::object visible_overview_df = captures[kGrid].attr("get_changed_df")();
    py::object selected_overview_df = visible_overview_df.attr("iloc")[positions];
    py::object cat300_uniques = selected_overview_df[cat300].attr("unique")();

    std::string header_html = "<h3>Selected subset:</h3>";
    if (pyglue::truthy(py::list(captures[kShowCode])[0])) {
        py::object code = filter_code(cat300, cat300_uniques);
        if (!code.is_none()) header_html += "<br>" + pyglue::html_escape(code);
    }
    py::object header = names::widgets.attr("HTML")(header_html);

    py::object subset_df = df[df[cat300].attr("isin")(cat300_uniques)];
    subset_df = names::change_df_column_order(subset_df, pair_of(cat300, y_any));

    py::object object_overview = names::generic_summary(names::column_object_distribution, **kwargs);
    py::object lazy = names::new_lazy_widget_decorator;
    py::list tab_contents;
    tab_contents.append(py::dict("title"_a = "Subset " + pyglue::str(y_any),
                                 "content"_a = lazy(object_overview, subset_df, y_any, **kwargs)));
    tab_contents.append(py::dict("title"_a = "Raw data view", "content"_a = lazy(names::preview, subset_df, **kwargs)));
    py::object tabs = names::lazy_tabs(tab_contents);
    // The subset shown before (or the note) is never shown again: it closes.
    names::replace_children(captures[kOutlet], pair_of(header, tabs));
}

py::dict one_entry(const py::object &key, const py::object &value) {
    py::dict mapping;
    mapping[key] = value;
    return mapping;
}

py::tuple cat_to_cat_uniques_table(py::object df, py::object cat300, py::object y_any,
                                   py::object show_df_subset_string, py::kwargs) {
    py::object two_columns = df[pair_of(cat300, y_any)];
    // observed=False: an unused category keeps its row, with 0 in both counts.
    py::object cat300_value_counts = two_columns.attr("groupby")(cat300, "observed"_a = false)
                                         .attr("agg")(one_entry(cat300, py::str("count")))
                                         .attr("rename")("columns"_a = one_entry(cat300, py::str("Subset row count")));
    py::str unique_values_title("Unique values of " + pyglue::str(y_any));
    py::object y_any_nunique = two_columns.attr("groupby")(cat300, "observed"_a = false)
                                   .attr("agg")(one_entry(y_any, py::str("nunique")))
                                   .attr("rename")("columns"_a = one_entry(y_any, unique_values_title));
    py::object overview_df = names::pd.attr("concat")(pair_of(y_any_nunique, cat300_value_counts), "axis"_a = 1)
                                 .attr("reset_index")()
                                 .attr("sort_values")("by"_a = cat300, "ascending"_a = true);
    py::object qwidget = names::qgrid_widget(overview_df);
    py::object filter_outlet = names::widgets.attr("VBox")();
    filter_outlet.attr("children") = py::make_tuple(
        names::notification("Click on a row in the interactive table to see the distribution of " +
                            pyglue::html_escape(y_any) + " in the selected subset."));
    py::list show_df_subset_string_list;
    show_df_subset_string_list.append(show_df_subset_string);
    py::object handler = pyglue::local_function(
        "cat_to_cat_uniques_table", "handle_selection_changed", &handle_selection_changed,
        "Show the header, the filter code and the tabs of the subset of the selected rows.", py::arg("captures"),
        py::arg("event"), py::arg("qgrid_widget"));
    py::tuple captures = py::make_tuple(df, cat300, y_any, qwidget, filter_outlet, show_df_subset_string_list);
    qwidget.attr("on")("selection_changed", with_captures(handler, captures));
    return py::make_tuple(qwidget, filter_outlet);
}

// ---------------------------------------------------------------- numeric drilldown

// The captures of the bin slider's function, in this order.
enum BinCapture { kCopy, kBinSize, kNewName, kPlotOutlet, kX, kY, kKwargs };

void set_bin_size(py::tuple captures, py::object bins) {
    py::list bin_size = captures[kBinSize];
    bin_size[0] = bins;
    py::object df = captures[kCopy], x = captures[kX];
    // pd.cut with a bin count refuses infinite values: those rows, like the
    // missing ones, get no bin.
    py::object values = df[x];
    py::object finite = values.attr("where")(names::np.attr("isfinite")(values));
    py::object binned =
        names::pd.attr("cut")(finite, "bins"_a = bin_size[0], "right"_a = false, "retbins"_a = true)[py::int_(0)];
    df.attr("__setitem__")(captures[kNewName], binned);
    py::dict kwargs = captures[kKwargs];
    py::object table = names::cat_to_cat_uniques_table(df, captures[kNewName], captures[kY],
                                                        "show_df_subset_string"_a = false, **kwargs);
    // The table of the bins before is never shown again: it closes.
    names::replace_children(captures[kPlotOutlet], py::make_tuple(table));
}

py::tuple numeric_to_cat_drilldown(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    df = df.attr("copy")();
    py::object column = df[x];  // a missing column fails here, not inside the slider's first call
    py::list bin_size;
    bin_size.append(10);
    py::str new_x_name("binned " + pyglue::str(x));
    py::object plot_outlet = names::widgets.attr("VBox")();
    py::object function = pyglue::local_function("numeric_to_cat_drilldown", "set_bin_size", &set_bin_size,
                                                 "Bin the column anew and show its uniques table.",
                                                 py::arg("captures"), py::arg("bins") = 10);
    py::object bound = with_captures(function, py::make_tuple(df, bin_size, new_x_name, plot_outlet, x, y, kwargs));
    // interactive calls the function once with the signature's default, 10,
    // which fills plot_outlet before the widgets are shown.
    py::object bin_slider = names::interactive(bound, "bins"_a = py::make_tuple(2, 100, 1));
    return py::make_tuple(bin_slider, plot_outlet);
}

void define_relation_drilldowns(pyglue::Module &mod) {
    mod.def("numeric_to_cat_drilldown", &numeric_to_cat_drilldown,
            "The uniques table of y per bin of the numeric column x, with a slider of the number of bins.",
            py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
    mod.def("cat_to_cat_uniques_table", &cat_to_cat_uniques_table,
            "A grid of the values of cat300 with their row counts and distinct values of y_any; selected rows "
            "open their subset below it.",
            py::arg("df"), py::arg("cat300"), py::arg("y_any"), py::arg("show_df_subset_string") = true)
        .decorate(names::embeddable_plain_blocking);
}

}  // namespace trevik_modules
