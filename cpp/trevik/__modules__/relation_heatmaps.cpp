// The binned heatmaps of numeric pairs (row counts, and the column
// frequencies of the predictive power plot), the heatmap of a numeric column
// against a categorical one, and the sampled scatter plot.  Bin sliders
// re-bin the rows prepared when the view was built and write into the shown
// figure's own traces.  Their observers hold the view's state through a
// partial, so a dropped view (sliders, observers, figure) is collectable.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

constexpr int ROUND_DIGITS = 2;

// The five results of a binning function, with Python's unpacking errors.
std::vector<py::object> five(py::object result) {
    // Any iterable is accepted: it is drained into a tuple first so its length can be checked, and
    // the messages copy Python's own unpacking errors, e.g. four values give "not enough values to
    // unpack (expected 5, got 4)".
    py::tuple values = py::tuple(py::iter(result));
    if (py::len(values) > 5) pyglue::raise(PyExc_ValueError, "too many values to unpack (expected 5)");
    if (py::len(values) < 5)
        pyglue::raise(PyExc_ValueError,
                      "not enough values to unpack (expected 5, got " + std::to_string(py::len(values)) + ")");
    // Callers read the five as x bins, x counts, y bins (or categories), y counts, then the
    // matrix.
    return {values[0], values[1], values[2], values[3], values[4]};
}

// Runs `body` inside the figure widget's batch_update block.
template <typename F>
void in_batch(const py::object &fig_widget, F body) {
    // The context manager is driven by hand: on a Python error __exit__ gets the exception's type,
    // value and trace and the error is rethrown whatever __exit__ returns, so it is never
    // swallowed; on success __exit__ gets three Nones.
    py::object batch = fig_widget.attr("batch_update")();
    batch.attr("__enter__")();
    try {
        body();
    } catch (py::error_already_set &error) {
        batch.attr("__exit__")(error.type(), error.value(), error.trace());
        throw;
    }
    batch.attr("__exit__")(py::none(), py::none(), py::none());
}

// The Python function takes (state, change); the partial binds state first, so traitlets' observe
// calls it with the change alone.
py::object observer(const char *outer, const char *name, void (*fn)(py::dict, py::object), const char *doc,
                    const py::dict &state) {
    return names::partial(pyglue::local_function(outer, name, fn, doc, py::arg("state"), py::arg("change")), state);
}

py::object complete_rows(const py::object &df, const py::object &x, const py::object &y) {
    py::list columns;
    columns.append(x);
    columns.append(y);
    // Only the two columns are kept, and a row missing either value is dropped; every later
    // binning works on this frame.
    return df[columns].attr("dropna")();
}

// ------------------------------------------------------------ numeric pairs

// Bins the prepared rows: row counts, or the column frequencies rounded.
std::vector<py::object> bin_pair(const py::dict &state, py::object n_x, py::object n_y) {
    py::list n_bins;
    n_bins.append(n_x);
    n_bins.append(n_y);
    // With frequencies the binning function runs with its own default for that keyword; otherwise
    // frequencies=False asks for plain row counts.
    bool frequencies = pyglue::truthy(state["frequencies"]);
    py::object result = frequencies ? names::compute_numeric_to_numeric_heatmap_data(state["df_notnull"], state["x"],
                                                                                     state["y"], n_bins)
                                    : names::compute_numeric_to_numeric_heatmap_data(
                                          state["df_notnull"], state["x"], state["y"], n_bins, "frequencies"_a = false);
    std::vector<py::object> data = five(result);
    if (frequencies) data[4] = names::np.attr("round")(data[4], ROUND_DIGITS);
    return data;
}

// The heatmap is always redrawn, but only the marginal bars of the axis whose slider moved: the
// other axis's bins, and so its counts, have not changed.
void redraw_pair(const py::dict &state, const std::vector<py::object> &data, bool x_axis) {
    const py::object &x_bins = data[0], &y_bins = data[2], &matrix = data[4];
    in_batch(state["fig_widget"], [&] {
        py::object x_heatmap = names::get_lower_bounds_of_bins(x_bins);
        py::object y_heatmap = names::get_lower_bounds_of_bins(y_bins);
        // Empty tiles become NaN so they are left blank, while the hover texts are still built
        // from the matrix with its zeros.
        py::object z = names::set_zero_to_nan(matrix);
        py::object hovertext =
            names::heatmap_hovertext(x_bins, y_bins, matrix, state["x"], state["y"], state["z_hover_label"]);
        names::_update_heatmap_figure_data(state["heatmap_data"], "x"_a = x_heatmap, "y"_a = y_heatmap, "z"_a = z,
                                           "hovertext"_a = hovertext);
        if (x_axis)
            names::_update_count_figure_data(state["top_counts_data"], names::get_lower_bounds_of_bins(x_bins),
                                             data[1]);
        else
            names::_update_count_figure_data(state["right_counts_data"], data[3],
                                             names::get_lower_bounds_of_bins(y_bins));
    });
}

void set_x_bin_size(py::dict state, py::object change) {
    // The other axis's bin count is read from its slider in state, so both sliders must be stored
    // before either observer can fire.
    redraw_pair(state, bin_pair(state, change.attr("new"), state["y_bin_slider"].attr("value")), true);
}

void set_y_bin_size(py::dict state, py::object change) {
    redraw_pair(state, bin_pair(state, state["x_bin_slider"].attr("value"), change.attr("new")), false);
}

// The tiles go to the browser as JSON, which has no NaN: empty tiles are sent
// as None, which plotly leaves empty all the same.
py::object heatmap_trace(py::object z, py::object x, py::object y, py::object hovertext) {
    // The same padding goes between tiles in both directions.
    py::object padding = names::HEATMAP_TILE_PADDING;
    return names::go.attr("Heatmap")("z"_a = names::_without_nan(z), "x"_a = x, "y"_a = y, "xgap"_a = padding, "ygap"_a = padding,
                                     "hovertext"_a = hovertext, "hoverinfo"_a = "text", "colorscale"_a = "Reds",
                                     "showscale"_a = false);
}

// The heatmap of a numeric pair with count bars above and to its right and a
// bin slider for each axis.
py::object binned_pair_view(const char *outer, py::object df, py::object x, py::object y, bool frequencies) {
    // One dict is shared by both observers and holds the inputs, the prepared rows, the figure's
    // traces and both sliders.
    py::dict state;
    state["z_hover_label"] = frequencies ? "Col. Freq." : "Count";
    state["frequencies"] = py::bool_(frequencies);
    state["x"] = x;
    state["y"] = y;
    state["df_notnull"] = complete_rows(df, x, y);
    py::object n_bins = names::DEFAULT_N_BINS;
    // Both axes start at DEFAULT_N_BINS, the same value the sliders start at, so the first figure
    // matches their readouts.
    std::vector<py::object> data = bin_pair(state, n_bins, n_bins);
    const py::object &x_bins = data[0], &x_counts = data[1], &y_bins = data[2], &y_counts = data[3];
    py::object x_heatmap = names::get_lower_bounds_of_bins(x_bins);
    py::object y_heatmap = names::get_lower_bounds_of_bins(y_bins);
    // The first hover texts are built from the matrix with its zeros.
    py::object hovertext = names::heatmap_hovertext(x_bins, y_bins, data[4], x, y, state["z_hover_label"]);
    py::object z_heatmap = names::set_zero_to_nan(data[4]);

    // The traces go in as heatmap, top bars, right bars; the indices 0, 1 and 2 below rely on this
    // order, and the x2/y2 and x3/y3 axis pairs place the bars on the layout's marginal axes.
    py::object heatmap = heatmap_trace(z_heatmap, x_heatmap, y_heatmap, hovertext);
    py::object top_counts = names::create_marginal_density_bar_chart(x_heatmap, x_counts, "v", x, "x2", "y2");
    py::object right_counts = names::create_marginal_density_bar_chart(y_counts, y_heatmap, "h", y, "x3", "y3");
    py::object layout = names::create_numeric_heatmap_layout_with_marginal_densities(x, y);
    py::object fig_widget =
        names::figure_widget("data"_a = py::make_tuple(heatmap, top_counts, right_counts), "layout"_a = layout);
    // The observers write into the widget's own trace objects, not the go objects passed in, so
    // the shown figure changes in place.
    py::object traces = fig_widget.attr("data");
    state["fig_widget"] = fig_widget;
    state["heatmap_data"] = traces[py::int_(0)];
    state["top_counts_data"] = traces[py::int_(1)];
    state["right_counts_data"] = traces[py::int_(2)];

    py::object x_bin_slider = names::create_bin_slider("n_bins"_a = n_bins, "n_min_bins"_a = names::MIN_N_BINS,
                                                       "n_max_bins"_a = names::MAX_N_BINS,
                                                       "orientation"_a = "horizontal");
    py::object y_bin_slider = names::create_bin_slider("n_bins"_a = n_bins, "n_min_bins"_a = names::MIN_N_BINS,
                                                       "n_max_bins"_a = names::MAX_N_BINS,
                                                       "orientation"_a = "vertical");
    state["x_bin_slider"] = x_bin_slider;
    state["y_bin_slider"] = y_bin_slider;
    // Observing only "value" keeps other slider properties from re-binning.
    x_bin_slider.attr("observe")(observer(outer, "set_x_bin_size", &set_x_bin_size, "Re-bin the x axis.", state),
                                 "names"_a = "value");
    y_bin_slider.attr("observe")(observer(outer, "set_y_bin_size", &set_y_bin_size, "Re-bin the y axis.", state),
                                 "names"_a = "value");

    // The vertical y slider sits left of the figure and the horizontal x slider below both.
    py::object output = names::widgets.attr("VBox")(py::list());
    py::object slider_with_plot = names::widgets.attr("HBox")(py::make_tuple(y_bin_slider, fig_widget));
    output.attr("children") = py::make_tuple(slider_with_plot, x_bin_slider);
    return output;
}

py::object hexbin(py::object df, py::object x, py::object y, py::kwargs) {
    // Row counts per tile; extra keyword arguments are accepted and ignored.
    return binned_pair_view("hexbin", df, x, y, false);
}

py::object numeric_to_numeric_ppplot(py::object df, py::object x, py::object y, py::kwargs) {
    // Column frequencies per tile, rounded to ROUND_DIGITS.
    return binned_pair_view("numeric_to_numeric_ppplot", df, x, y, true);
}

// ------------------------------------------------------------ numeric to categorical

struct CatHeatmap {
    // z_heatmap holds the rounded matrix with its zeros still in it; the NaN step happens where it
    // is drawn.
    py::object x_bins, x_counts, y_categories, y_counts, z_heatmap, x_heatmap, hovertext;
};

CatHeatmap bin_by_category(const py::dict &state, py::object n_bins) {
    std::vector<py::object> data = five(
        names::compute_numeric_to_cat_heatmap_data(state["df_notnull"], state["x"], state["y"], n_bins));
    // Aggregate initialisation fills the first five fields; x_heatmap and hovertext are derived
    // next from them.
    CatHeatmap result{data[0], data[1], data[2], data[3], names::np.attr("round")(data[4], ROUND_DIGITS)};
    result.x_heatmap = names::get_lower_bounds_of_bins(result.x_bins);
    result.hovertext = names::heatmap_hovertext(result.x_bins, result.y_categories, result.z_heatmap, state["x"],
                                                state["y"], state["z_hover_label"]);
    return result;
}

// Only the numeric axis is re-binned, so the category axis and the right-hand bars stay as first
// drawn.
void set_bin_size(py::dict state, py::object change) {
    CatHeatmap data = bin_by_category(state, change.attr("new"));
    py::object heatmap = state["heatmap_data"], top_counts = state["top_counts_data"];
    heatmap.attr("x") = data.x_heatmap;
    // Zeros become NaN and then None, as in heatmap_trace, so empty tiles stay blank after
    // re-binning.
    heatmap.attr("z") = names::_without_nan(names::set_zero_to_nan(data.z_heatmap));
    heatmap.attr("hovertext") = data.hovertext;
    top_counts.attr("x") = data.x_heatmap;
    top_counts.attr("y") = data.x_counts;
}

// The heatmap takes 0 to 0.7 of both directions and the marginal bars 0.73 to 1, anchored to their
// own axes.
py::object numeric_to_cat10_layout(py::object x, py::object y, py::object y_counts) {
    py::list empty_ticks;
    // One empty string per category, e.g. three categories give ["", "", ""], set as the right
    // bars' tick values.
    for (size_t i = 0, n = py::len(y_counts); i < n; ++i) empty_ticks.append("");
    py::dict keywords(
        "xaxis"_a = py::dict("title"_a = x, "domain"_a = py::make_tuple(0, 0.7), "showline"_a = false,
                             "zeroline"_a = false),
        "yaxis"_a = py::dict("type"_a = "category", "title"_a = y, "domain"_a = py::make_tuple(0, 0.7),
                             "showline"_a = false, "zeroline"_a = false),
        "yaxis2"_a = py::dict("title"_a = "Count", "domain"_a = py::make_tuple(0.73, 1), "anchor"_a = "x2"),
        "xaxis3"_a = py::dict("title"_a = "Count", "domain"_a = py::make_tuple(0.73, 1), "anchor"_a = "y3"),
        "yaxis3"_a = py::dict("tickvals"_a = empty_ticks, "domain"_a = py::make_tuple(0, 0.7), "anchor"_a = "x3",
                              "side"_a = "right", "type"_a = "category"),
        "bargap"_a = 0.01, "height"_a = names::MULTIPLOT_FIGURE_HEIGHT);
    // keywords and PLOTLY_BACKGROUND are spread into one call, so they must not share a key.
    return names::go.attr("Layout")(**keywords, **py::dict(names::PLOTLY_BACKGROUND));
}

py::object numeric_to_cat10_ppplot(py::object df, py::object x, py::object y, py::kwargs) {
    py::dict state;
    state["z_hover_label"] = "Col. Freq.";
    state["x"] = x;
    state["y"] = y;
    state["df_notnull"] = complete_rows(df, x, y);
    // The y categories are fixed by the data; only the number of x bins can change later.
    CatHeatmap data = bin_by_category(state, names::DEFAULT_N_BINS);
    // The heatmap and the right bars use the same labels, so both category axes line up.
    py::object y_heatmap = shown_values(data.y_categories);  // the category axis' labels

    py::object heatmap = heatmap_trace(names::set_zero_to_nan(data.z_heatmap), data.x_heatmap, y_heatmap,
                                       data.hovertext);
    py::object marker = py::dict("color"_a = names::MARGINAL_DENSITY_COLOR);
    py::object top_counts = names::go.attr("Bar")("x"_a = data.x_heatmap, "y"_a = data.x_counts,
                                                  "orientation"_a = "v", "opacity"_a = names::BAR_OPACITY,
                                                  "showlegend"_a = false, "marker"_a = marker,
                                                  "name"_a = figure_text(x), "yaxis"_a = "y2");
    py::object right_counts = names::go.attr("Bar")("x"_a = data.y_counts, "y"_a = y_heatmap, "orientation"_a = "h",
                                                    "opacity"_a = names::BAR_OPACITY, "showlegend"_a = false,
                                                    "marker"_a = marker, "name"_a = figure_text(y),
                                                    "xaxis"_a = "x3", "yaxis"_a = "y3");
    py::object layout =
        numeric_to_cat10_layout(figure_text(x), figure_text(y), data.y_counts);
    py::object fig_widget =
        names::figure_widget("data"_a = py::make_tuple(heatmap, top_counts, right_counts), "layout"_a = layout);
    py::object traces = fig_widget.attr("data");
    state["heatmap_data"] = traces[py::int_(0)];
    state["top_counts_data"] = traces[py::int_(1)];

    // The slider runs from 2 to 100 bins in steps of 1.
    py::object bin_slider = names::create_bin_slider("n_bins"_a = 10, "n_min_bins"_a = 2, "n_max_bins"_a = 100,
                                                     "step"_a = 1, "description"_a = "Bins", "readout"_a = true,
                                                     "readout_format"_a = "d", "orientation"_a = "horizontal");
    // This set_bin_size is the overload taking a dict, picked by the function-pointer type the
    // observer expects; the other overload in the drilldowns takes a tuple.
    bin_slider.attr("observe")(
        observer("numeric_to_cat10_ppplot", "set_bin_size", &set_bin_size, "Re-bin the numeric axis.", state),
        "names"_a = "value");
    return names::widgets.attr("VBox")(py::make_tuple(fig_widget, bin_slider));
}

// ------------------------------------------------------------ scatter

constexpr int SCATTER_MAX_ROWS = 10000;

// The figure has a fixed size of 500 by 300 pixels, with axis titles from figure_text.
py::object scatter_figure(py::object df, const py::object &numeric1, const py::object &numeric2) {
    py::object scatter = names::go.attr("Scatter")("x"_a = df[numeric1], "y"_a = df[numeric2], "mode"_a = "markers");
    py::dict keywords("hovermode"_a = "closest", "xaxis"_a = py::dict("title"_a = figure_text(numeric1)),
                      "yaxis"_a = py::dict("title"_a = figure_text(numeric2)), "autosize"_a = false,
                      "width"_a = 500, "height"_a = 300,
                      "margin"_a = names::go.attr("layout").attr("Margin")("l"_a = 50, "r"_a = 20, "b"_a = 40,
                                                                           "t"_a = 20));
    py::object layout = names::go.attr("Layout")(**keywords, **py::dict(names::PLOTLY_BACKGROUND));
    return names::figure_widget("data"_a = py::make_tuple(scatter), "layout"_a = layout);
}

py::object scatter(py::object df, py::object numeric1, py::object numeric2, py::object outlet,
                   py::object /*loading*/, py::kwargs) {
    // Formatting with "," gives "10,000" for the notice.
    std::string rows = pyglue::str(names::format(py::int_(SCATTER_MAX_ROWS), ","));
    std::string notification_text =
        "Plotting scatter plots with more than " + rows +
        " rows is not recommended because it takes a long time, it might freeze your browser and the plot is "
        "hardly interpretable due to overplotting. Therefore, we randomly sampled " +
        rows + " rows.";
    // numeric1 and numeric2 are bound ahead of the lambda's df parameter, so the sampler hands it
    // only the rows to plot.
    py::object on_render = pyglue::local_function(
        "scatter", "<lambda>",
        [](py::object numeric1, py::object numeric2, py::object rows_df) {
            return scatter_figure(rows_df, numeric1, numeric2);
        },
        "The scatter plot of the rows given.", pyglue::bound(numeric1, numeric2), py::arg("df"));
    // The sampler gets the whole frame, the row limit and the notice; the plotting happens in
    // on_render.
    py::object sampler = names::RowsSampler("df"_a = df, "max_rows"_a = SCATTER_MAX_ROWS,
                                            "notification_text"_a = notification_text, "on_render"_a = on_render);
    // Whatever the outlet showed before is replaced by the sampler, and the outlet itself is
    // returned.
    outlet.attr("children") = py::make_tuple(sampler);
    return outlet;
}

void define_relation_heatmaps(pyglue::Module &mod) {
    // Each view also accepts extra keyword arguments through py::kwargs, which it ignores.
    mod.def("hexbin", &hexbin, "A heatmap of the row counts of two numeric columns, with bin sliders.",
            py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
    mod.def("numeric_to_numeric_ppplot", &numeric_to_numeric_ppplot,
            "A heatmap of how y is spread within each bin of x, with bin sliders.", py::arg("df"), py::arg("x"),
            py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
    mod.def("numeric_to_cat10_ppplot", &numeric_to_cat10_ppplot,
            "A heatmap of how the categories of y are spread over the bins of x, with a bin slider.", py::arg("df"),
            py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
}

void define_scatter(pyglue::Module &mod) {
    // The limit stated here matches SCATTER_MAX_ROWS; outlet and loading default to None.
    mod.def("scatter", &scatter, "A scatter plot of two numeric columns, of at most 10,000 sampled rows.",
            py::arg("df"), py::arg("numeric1"), py::arg("numeric2"), py::arg("outlet") = py::none(),
            py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
}

}  // namespace trevik_modules
