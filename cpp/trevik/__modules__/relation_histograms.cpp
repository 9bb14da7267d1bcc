// The histograms and box plots of a numeric column against a class column:
// the paired histograms of two classes, the share histogram, the box and
// violin plots, the split histogram overlay and the stacked histogram.
#include "trevik/__modules__/modules.hpp"

#include <utility>
#include <vector>

namespace trevik_modules {

// Plotly turns entities such as &lt; and &#39; back into characters, but not
// &quot;: quotes stay as they are (without < and > no markup can form).
py::str figure_text(const py::object &value) { return py::str(pyglue::html_escape(value, false)); }

// Builds a new list in which only the str items are escaped through figure_text. Numbers and other
// values pass through unchanged, so an axis built from them keeps its numeric values, while a text
// label comes out escaped just as trace names are.
py::list shown_values(const py::object &values) {
    py::list shown;
    for (py::handle value : values)
        shown.append(py::isinstance<py::str>(value) ? py::object(figure_text(py::reinterpret_borrow<py::object>(value)))
                                                    : py::reinterpret_borrow<py::object>(value));
    return shown;
}

namespace {

// One class of a class column: its value, and whether it stands for the
// missing values (which it selects by isna(), since no value equals them).
struct ClassValue {
    // For the missing class this holds the column's first missing value, used only to name the
    // trace; rows are selected by the missing flag through class_mask.
    py::object value;
    bool missing;
};

// The is_scalar test runs first and && stops there for list-likes, so isna is called only on
// single values, whose result has a plain truth value.
bool is_missing_value(const py::object &value) {
    py::object types = names::pd.attr("api").attr("types");
    return pyglue::truthy(types.attr("is_scalar")(value)) && pyglue::truthy(names::pd.attr("isna")(value));
}

// The present classes in ascending order, the missing class (named by the
// column's first missing value) last.  A sort that fails raises.
std::vector<ClassValue> sorted_classes(const py::object &series) {
    // Missing values are dropped before unique and sorting, so NaN and None never take part in the
    // comparison. For example, [3, NaN, 1, 3] gives the classes 1 and 3, then the missing class.
    std::vector<ClassValue> classes;
    for (py::handle value : names::sorted(series.attr("dropna")().attr("unique")()))
        classes.push_back({py::reinterpret_borrow<py::object>(value), false});
    // Boolean indexing keeps only the missing entries; when there is at least one, the first of
    // them becomes the label of the one missing class appended at the end.
    py::object missing = series[series.attr("isna")()];
    if (py::len(missing) > 0) classes.push_back({missing.attr("iloc")[py::int_(0)], true});
    return classes;
}

// The distinct values in the order of their first appearance, the missing
// ones as one class at the place of the first.
std::vector<ClassValue> classes_in_appearance_order(const py::object &series) {
    // Set after the first missing value, so that later missing kinds, such as None and NaN in one
    // object column, which unique keeps apart, add no second missing class.
    std::vector<ClassValue> classes;
    bool missing_seen = false;
    // unique keeps the order of first appearance. For example, ["b", None, "a", NaN] gives b, None
    // (the missing class) and a, and the NaN is skipped.
    for (py::handle item : series.attr("unique")()) {
        py::object value = py::reinterpret_borrow<py::object>(item);
        bool missing = is_missing_value(value);
        if (missing && missing_seen) continue;
        missing_seen = missing_seen || missing;
        classes.push_back({value, missing});
    }
    return classes;
}

// eq is false on every row for NaN, so the missing class is selected by isna instead; each present
// class is selected by eq against its value.
py::object class_mask(const py::object &series, const ClassValue &cls) {
    return cls.missing ? series.attr("isna")() : series.attr("eq")(cls.value);
}

// "<column> <class>": a trace's name.
py::str column_and_class(const py::object &column, const py::object &value) {
    // Both parts are turned into text before joining, so a numeric class works: column "sex" and
    // class 1 give "sex 1", which is then escaped as a whole.
    return figure_text(py::str(pyglue::str(column) + " " + pyglue::str(value)));
}

// A py::dict copy refers to the same Python dict, so the caller's dict is also changed and
// returned. Keys that PLOTLY_BACKGROUND shares with the layout are overwritten by the background
// settings.
py::dict with_background(py::dict layout) {
    for (auto item : py::dict(names::PLOTLY_BACKGROUND)) layout[item.first] = item.second;
    return layout;
}

// The title is escaped here, so callers pass raw column or class values; domain is the axis's
// [from, to] fraction of the figure.
py::dict axis(py::object title, py::list domain) { return py::dict("title"_a = figure_text(title), "domain"_a = domain); }

// A two-item list [from, to], the form a plotly axis domain takes, with both ends as fractions
// between 0 and 1.
py::list span(double from, double to) {
    py::list domain;
    domain.append(from);
    domain.append(to);
    return domain;
}

// One colour for every marginal count trace, built as a new dict for each call.
py::dict marginal_marker() { return py::dict("color"_a = names::MARGINAL_DENSITY_COLOR); }

// The complete rows of two columns: the pair (first, second) without every
// row that misses a value in either.  Positional, so a column given twice works.
std::pair<py::object, py::object> complete_rows(const py::object &df, const py::object &first,
                                                const py::object &second) {
    // Selecting with a list keeps a column that is named twice as two columns, and dropna removes
    // each row that misses either value.
    py::list pair;
    pair.append(first);
    pair.append(second);
    py::object complete = df[pair].attr("dropna")();
    // The columns are picked by position 0 and 1, not by name, so the pair comes apart even when
    // both names are the same; both series keep the original row index.
    py::object columns = complete.attr("iloc");
    return {columns[py::make_tuple(py::slice(py::none(), py::none(), py::none()), 0)],
            columns[py::make_tuple(py::slice(py::none(), py::none(), py::none()), 1)]};
}

// Each class is expected among the values' value_counts index; the output follows the order of
// classes, so it pairs item by item with a bar's category list.
py::list counts_in_order(const py::object &class_values, const py::list &classes) {
    py::object counts = class_values.attr("value_counts")();
    py::list ordered;
    for (py::handle cls : classes) ordered.append(counts[cls]);
    return ordered;
}

}  // namespace

// ---------------------------------------------------------------- paired histograms

void rebin_paired_histograms(py::tuple captures, py::object change) {
    // The captured values are the complete numeric values all bins are computed from; left and
    // right are the widget's two histogram traces.
    py::object values = captures[0], left = captures[1], right = captures[2];
    // Both traces get bins from the same values and the slider's new count (change["new"]), so
    // their bars keep the same edges.
    left.attr("ybins") = names::_get_bin_settings(values, change["new"]);
    right.attr("ybins") = names::_get_bin_settings(values, change["new"]);
}

py::object cat2_to_numeric_ppplot(py::object df, py::object cat2, py::object numeric, py::object same_y_axis,
                                  py::kwargs) {
    // Only rows with both a class and a numeric value take part, in the histograms and in the
    // counts.
    auto [class_values, values] = complete_rows(df, cat2, numeric);
    // The two smallest classes of the sorted list are shown and any further ones are ignored. With
    // fewer than two classes the indexing below raises.
    py::list classes = names::sorted(class_values.attr("unique")());
    py::object left = classes[py::int_(0)], right = classes[py::int_(1)];
    // Bins come from the values of both classes together and autobiny is off, so the two
    // histograms share one set of edges and their bars can be compared row by row.
    py::object bins = names::_get_bin_settings(values, names::DEFAULT_N_BINS);
    py::object opacity = names::BAR_OPACITY;
    py::list data;
    // Horizontal orientation: the numeric values run up the y axis and counts grow along x, so the
    // two histograms sit side by side over one numeric scale.
    data.append(names::go.attr("Histogram")("y"_a = values[class_values.attr("eq")(left)], "ybins"_a = bins,
                                            "autobiny"_a = false, "orientation"_a = "h", "hoverinfo"_a = "none",
                                            "opacity"_a = opacity, "name"_a = figure_text(left)));
    data.append(names::go.attr("Histogram")("y"_a = values[class_values.attr("eq")(right)], "ybins"_a = bins,
                                            "autobiny"_a = false, "orientation"_a = "h", "hoverinfo"_a = "none",
                                            "name"_a = figure_text(right), "xaxis"_a = "x2",
                                            "opacity"_a = opacity));
    // Count of each class in a bar above the histograms, on its own axes x3 and y2. The class
    // labels go through shown_values so that text classes are escaped like the trace names.
    data.append(names::go.attr("Bar")("x"_a = shown_values(classes), "y"_a = counts_in_order(class_values, classes),
                                      "yaxis"_a = "y2", "xaxis"_a = "x3", "opacity"_a = opacity, "hoverinfo"_a = "y",
                                      "marker"_a = marginal_marker(), "name"_a = ""));
    py::dict left_axis = axis(left, span(0, 0.5));
    // Reversing the left x axis makes its bars grow leftward, so the two classes mirror each other
    // about the middle of the figure.
    if (pyglue::truthy(same_y_axis)) left_axis["autorange"] = "reversed";
    // The count panel takes the top band (0.73 to 1) over the histograms, which span 0 to 0.7.
    py::dict y_axis2 = axis(py::str("Count"), span(0.73, 1));
    y_axis2["anchor"] = "x3";
    py::dict x_axis3 = py::dict("title"_a = figure_text(cat2), "side"_a = "top", "domain"_a = span(0, 1),
                                "anchor"_a = "y2", "tickvals"_a = py::make_tuple("", ""));
    py::dict layout("xaxis"_a = left_axis, "yaxis"_a = axis(numeric, span(0, 0.7)),
                    "xaxis2"_a = axis(right, span(0.5, 1)), "yaxis2"_a = y_axis2, "xaxis3"_a = x_axis3,
                    "bargap"_a = 0.1, "showlegend"_a = false, "height"_a = names::MULTIPLOT_FIGURE_HEIGHT);
    py::object figure =
        names::figure_widget("data"_a = data, "layout"_a = names::go.attr("Layout")(**with_background(layout)));
    // The callback changes these traces held by the widget, not the dicts in data.
    py::object traces = figure.attr("data");
    // The slider starts at 10 bins and ranges from 2 to 100 in steps of 1.
    py::object slider = names::create_bin_slider("n_bins"_a = 10, "n_min_bins"_a = 2, "n_max_bins"_a = 100,
                                                 "step"_a = 1, "description"_a = "Bins", "readout"_a = true,
                                                 "readout_format"_a = "d", "orientation"_a = "vertical");
    // The callback receives the captured tuple as its first argument; observe supplies the change
    // dict.
    py::object set_bin_size = pyglue::local_function("cat2_to_numeric_ppplot", "set_bin_size", &rebin_paired_histograms,
                                                     "Re-bin both histograms to the new number of bins.",
                                                     py::arg("captures"), py::arg("change"));
    // names="value" limits the callback to changes of the slider's value.
    slider.attr("observe")(with_captures(set_bin_size, py::make_tuple(values, traces[py::int_(0)], traces[py::int_(1)])),
                           "names"_a = "value");
    // The slider is vertical and sits to the left of the figure.
    return names::widgets.attr("HBox")(py::make_tuple(slider, figure));
}

// ---------------------------------------------------------------- share histogram

void rebin_share_histogram(py::tuple captures, py::object change) {
    py::object values = captures[0];
    // Every captured trace gets bins from the same values and the new count, so the share
    // histograms and the count histogram stay aligned.
    for (py::handle trace : captures[1]) trace.attr("xbins") = names::_get_bin_settings(values, change["new"]);
}

py::object numeric_to_cat2_ppplot(py::object df, py::object numeric, py::object cat, py::kwargs) {
    // Keeps only the rows that have both values, so every share is taken over the same rows as the
    // counts.
    auto [values, class_values] = complete_rows(df, numeric, cat);
    py::list classes = names::sorted(class_values.attr("unique")());
    py::object bins = names::_get_bin_settings(values, names::DEFAULT_N_BINS);
    py::object opacity = names::BAR_OPACITY;
    py::list data;
    for (py::handle cls : classes) {
        pyglue::stopping_point();
        // 100 for a row of this class and 0 for any other. With histfunc "avg", a bin of 4 rows
        // with 1 of this class gives (100+0+0+0)/4 = 25, that class's share in percent, and the
        // stacked shares of all classes in a bin add up to 100.
        py::object share = class_values.attr("eq")(cls).attr("astype")("int64") * py::int_(100);
        data.append(names::go.attr("Histogram")("histfunc"_a = "avg", "x"_a = values, "y"_a = share,
                                                "name"_a = figure_text(py::reinterpret_borrow<py::object>(cls)), "xbins"_a = bins,
                                                "orientation"_a = "v", "opacity"_a = opacity));
    }
    // The count histogram of all values sits above the shares on y2 and uses the same bins.
    data.append(names::go.attr("Histogram")("x"_a = values, "xbins"_a = bins, "yaxis"_a = "y2",
                                            "name"_a = figure_text(numeric), "hoverinfo"_a = "x",
                                            "opacity"_a = opacity, "showlegend"_a = false,
                                            "marker"_a = marginal_marker()));
    // Horizontal bars of each class's size at the right, on x3 and y3, in the order of classes.
    data.append(names::go.attr("Bar")("y"_a = shown_values(classes), "x"_a = counts_in_order(class_values, classes),
                                      "orientation"_a = "h", "yaxis"_a = "y3", "xaxis"_a = "x3",
                                      "opacity"_a = opacity, "name"_a = figure_text(cat),
                                      "showlegend"_a = false, "hoverinfo"_a = "none", "marker"_a = marginal_marker()));
    // The title is built raw here because axis escapes it.
    py::dict y_axis = axis(py::str(pyglue::str(cat) + " (share in %)"), span(0, 0.73));
    y_axis["ticksuffix"] = "%";
    y_axis["hoverformat"] = ".1f";
    py::dict y_axis2 = py::dict("title"_a = "Count", "anchor"_a = "x2", "domain"_a = span(0.75, 1));
    py::dict x_axis3 = py::dict("title"_a = "Count", "domain"_a = span(0.73, 1), "anchor"_a = "y3");
    py::dict y_axis3 = axis(cat, span(0, 0.7));
    y_axis3["anchor"] = "x3";
    y_axis3["side"] = "right";
    // Category type, so numeric class labels are spaced as categories rather than on a number
    // line.
    y_axis3["type"] = "category";
    // barmode "stack" piles the share traces of a bin on top of each other, up to 100%.
    py::dict layout("yaxis"_a = y_axis, "xaxis"_a = axis(numeric, span(0, 0.7)), "yaxis2"_a = y_axis2,
                    "xaxis3"_a = x_axis3, "yaxis3"_a = y_axis3, "barmode"_a = "stack", "bargap"_a = 0.1,
                    "legend"_a = py::dict("orientation"_a = "h"), "height"_a = names::MULTIPLOT_FIGURE_HEIGHT,
                    "margin"_a = names::go.attr("layout").attr("Margin")("t"_a = 30));
    py::object figure =
        names::figure_widget("data"_a = data, "layout"_a = names::go.attr("Layout")(**with_background(layout)));
    py::object traces = figure.attr("data");
    // Every trace but the last one, the class count bar, whose categories have no bins; this
    // leaves the share histograms and the count histogram.
    py::tuple rebinnable = traces[py::slice(0, static_cast<py::ssize_t>(py::len(traces)) - 1, 1)];
    // The slider starts at 10 bins, reaches up to MAX_N_BINS, and lies under the figure.
    py::object slider = names::create_bin_slider("n_bins"_a = 10, "n_min_bins"_a = 2,
                                                 "n_max_bins"_a = names::MAX_N_BINS, "step"_a = 1,
                                                 "description"_a = "Bins", "orientation"_a = "horizontal",
                                                 "readout"_a = true, "readout_format"_a = "d");
    py::object set_bin_size = pyglue::local_function(
        "numeric_to_cat2_ppplot", "set_bin_size", &rebin_share_histogram,
        "Re-bin the share traces and the count histogram to the new number of bins.", py::arg("captures"),
        py::arg("change"));
    slider.attr("observe")(with_captures(set_bin_size, py::make_tuple(values, rebinnable)), "names"_a = "value");
    return names::widgets.attr("VBox")(py::make_tuple(figure, slider));
}

// ---------------------------------------------------------------- box and violin plots

namespace {

// What hides a trace's single points: violins name it `points`, boxes `boxpoints`.
void add_point_and_violin_keys(py::dict &trace, const py::object &plot_type) {
    // Only the exact text "violin" selects the violin keys; any other plot_type is given the box
    // keys.
    bool violin = py::str(plot_type).equal(py::str("violin"));
    // Setting the key to false draws no single points.
    trace[violin ? "points" : "boxpoints"] = false;
    if (!violin) return;
    // A violin also draws its inner box and its mean line.
    trace["box"] = py::dict("visible"_a = true);
    trace["meanline"] = py::dict("visible"_a = true);
}

}  // namespace

py::object box_or_violin_plot(py::object df, py::object x, py::object y, py::object plot_type, py::kwargs) {
    auto [x_series, y_series] = complete_rows(df, x, y);
    // One trace is made per entry of x_counts' index, in that order, and the same entries label
    // the count bar.
    py::object x_counts = names::value_counts(x_series);
    py::list data;
    for (py::handle cls : x_counts.attr("index")) {
        pyglue::stopping_point();
        // The mask compares x with the class, within the complete rows only.
        py::object mask = x_series.attr("eq")(cls);
        py::object class_values = x_series[mask];
        // Every x of the box is its class: a text is escaped once, not per row.
        py::object xs = py::isinstance<py::str>(cls)
                            ? names::np.attr("full")(py::len(class_values), figure_text(py::reinterpret_borrow<py::object>(cls)),
                                                     "dtype"_a = "object")
                            : class_values;
        py::dict trace("type"_a = plot_type, "x"_a = xs, "y"_a = y_series[mask],
                       "name"_a = figure_text(py::reinterpret_borrow<py::object>(cls)));
        add_point_and_violin_keys(trace, plot_type);
        data.append(trace);
    }
    // This bar has no xaxis key, so it shares the category x axis of the boxes and each count
    // stands above its class.
    data.append(names::go.attr("Bar")("x"_a = shown_values(x_counts.attr("index")), "y"_a = x_counts, "yaxis"_a = "y2",
                                      "hoverinfo"_a = "y", "showlegend"_a = false, "marker"_a = marginal_marker(),
                                      "opacity"_a = names::BAR_OPACITY));
    // The total trace of all y values sits on x2 at the right edge (0.83 to 1), apart from the
    // classes.
    py::dict total("type"_a = plot_type, "y"_a = y_series, "xaxis"_a = "x2",
                   "name"_a = figure_text(py::str(pyglue::str(y) + " (total)")), "showlegend"_a = false,
                   "marker"_a = marginal_marker());
    add_point_and_violin_keys(total, plot_type);
    data.append(total);
    // Category type keeps numeric classes evenly spaced and in trace order.
    py::dict x_axis = axis(x, span(0, 0.8));
    x_axis["type"] = "category";
    py::dict layout("xaxis"_a = x_axis,
                    "yaxis"_a = py::dict("zeroline"_a = true, "title"_a = figure_text(y), "domain"_a = span(0, 0.7)),
                    "xaxis2"_a = axis(py::str(""), span(0.83, 1)), "yaxis2"_a = axis(py::str("Count"), span(0.73, 1)));
    // Here the layout is passed as a plain dict, not through go.Layout.
    return names::figure_widget("data"_a = data, "layout"_a = with_background(layout));
}

py::object boxplot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    // The module's box_or_violin_plot is called with plot_type fixed to "box" and any other
    // keyword arguments passed on.
    return names::box_or_violin_plot(df, x, y, "plot_type"_a = "box", **kwargs);
}

py::object violin_plot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    // The same path as boxplot, with plot_type fixed to "violin".
    return names::box_or_violin_plot(df, x, y, "plot_type"_a = "violin", **kwargs);
}

// ---------------------------------------------------------------- split overlay and stacked histogram

py::object compare_numeric_split_by_cat2(py::object df, py::object numeric, py::object cat2, py::object outlet,
                                         py::object /*loading*/, py::kwargs) {
    // No complete_rows here: rows with a missing class form their own trace through
    // sorted_classes, and a sort that fails raises out of this function.
    py::object class_column = df[cat2];
    py::object values = df[numeric];
    py::list data;
    // One overlaid histogram per class, the missing class last, each with plotly's own binning.
    for (const ClassValue &cls : sorted_classes(class_column))
        data.append(names::go.attr("Histogram")("x"_a = values[class_mask(class_column, cls)],
                                                "name"_a = column_and_class(cat2, cls.value),
                                                "opacity"_a = names::BAR_OPACITY));
    py::object layout =
        names::go.attr("Layout")(**with_background(py::dict("barmode"_a = "overlay", "hovermode"_a = "closest")));
    py::object figure = names::figure_widget("data"_a = data, "layout"_a = layout);
    // Both names are escaped because they are joined into HTML text.
    std::string numeric_text = pyglue::html_escape(numeric), class_text = pyglue::html_escape(cat2);
    py::object title = names::widgets.attr("HTML")("Answers the question: How do the " + numeric_text +
                                                   " distributions compare if you split them by the " + class_text +
                                                   " class?");
    py::object subtitle = names::widgets.attr("HTML")("For example: for a given " + numeric_text +
                                                      " bin, which is the most frequent " + class_text + " class?");
    // Replaces everything the outlet showed before with the title, the subtitle and the figure.
    outlet.attr("children") = py::make_tuple(title, subtitle, figure);
    return outlet;
}

py::object stacked_histogram(py::object df, py::object col_a, py::object col_b, py::object outlet,
                             py::object /*loading*/, py::kwargs) {
    // Bins come from all non-missing col_a values, so every class's histogram uses the same edges
    // and the stacked bars line up.
    py::object bin_settings = names::_get_bin_settings(df[col_a].attr("dropna")(), names::DEFAULT_N_BINS);
    py::object class_column = df[col_b];
    std::vector<ClassValue> cat_classes;
    // When sorting the classes raises a Python exception, the appearance order is used instead.
    try {
        cat_classes = sorted_classes(class_column);
    } catch (py::error_already_set &e) {
        // Only exceptions derived from Exception are handled here; any other Python error, such as
        // KeyboardInterrupt, is raised again.
        if (!e.matches(PyExc_Exception)) throw;
        // Classes that do not sort together keep the order of their first appearance.
        cat_classes = classes_in_appearance_order(class_column);
    }
    py::list cat_class_histograms;
    for (const ClassValue &cls : cat_classes) {
        pyglue::stopping_point();
        // loc selects col_a on the class's rows, and autobinx off keeps the shared bins.
        cat_class_histograms.append(names::go.attr("Histogram")(
            "x"_a = df.attr("loc")[py::make_tuple(class_mask(class_column, cls), col_a)], "autobinx"_a = false,
            "xbins"_a = bin_settings, "name"_a = column_and_class(col_b, cls.value), "opacity"_a = names::BAR_OPACITY));
    }
    // fixedrange on y keeps zooming to the x axis.
    py::dict layout("barmode"_a = "stack", "xaxis"_a = py::dict("title"_a = figure_text(col_a)),
                    "yaxis"_a = py::dict("title"_a = "Count", "fixedrange"_a = true), "bargap"_a = 0.05);
    py::object figure = names::figure_widget("data"_a = cat_class_histograms,
                                                       "layout"_a = names::go.attr("Layout")(**with_background(layout)));
    outlet.attr("children") = py::make_tuple(figure);
    return outlet;
}

// Registers each view with its argument names and defaults; every view is wrapped in one of the
// embeddable decorators.
void define_relation_histograms(pyglue::Module &mod) {
    py::object none = py::none();
    // same_y_axis defaults to false, so the left histogram is not mirrored unless asked.
    mod.def("cat2_to_numeric_ppplot", &cat2_to_numeric_ppplot,
            "Side-by-side histograms of numeric for the first two classes of cat2, with a bin slider.",
            py::arg("df"), py::arg("cat2"), py::arg("numeric"), py::arg("same_y_axis") = false)
        .decorate(names::embeddable_plain_blocking);
    mod.def("numeric_to_cat2_ppplot", &numeric_to_cat2_ppplot,
            "The share of each class of cat per bin of numeric, with the counts and a bin slider.", py::arg("df"),
            py::arg("numeric"), py::arg("cat"))
        .decorate(names::embeddable_plain_blocking);
    // plot_type defaults to "violin"; boxplot and violin_plot fix it to one value.
    mod.def("box_or_violin_plot", &box_or_violin_plot,
            "One box or violin of y per class of x, the class sizes above and the total at the right.",
            py::arg("df"), py::arg("x"), py::arg("y"), py::arg("plot_type") = "violin")
        .decorate(names::embeddable_plain_blocking);
    mod.def("violin_plot", &violin_plot, "The violins of y per class of x.", py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
    mod.def("boxplot", &boxplot, "The boxes of y per class of x.", py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
    // outlet and loading default to None; the body writes to outlet's children and never uses
    // loading.
    mod.def("compare_numeric_split_by_cat2", &compare_numeric_split_by_cat2,
            "Overlaid histograms of numeric, one per class of cat2, under the question they answer.", py::arg("df"),
            py::arg("numeric"), py::arg("cat2"), py::arg("outlet") = none, py::arg("loading") = none)
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("stacked_histogram", &stacked_histogram,
            "A histogram of col_a whose bars are stacked by the classes of col_b.", py::arg("df"), py::arg("col_a"),
            py::arg("col_b"), py::arg("outlet") = none, py::arg("loading") = none)
        .decorate(names::embeddable_with_outlet_blocking);
}

}  // namespace trevik_modules
