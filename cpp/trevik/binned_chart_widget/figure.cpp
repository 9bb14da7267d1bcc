// The figure of BinnedChartWidget: an interactive plotly figure, or for large
// data a static seaborn picture written as SVG into an output widget.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

using namespace pybind11::literals;

namespace binned_chart_widget {

namespace {

py::dict state_of(py::handle self) { return self.attr("_state"); }

bool uses_seaborn(py::handle self) { return py::object(state_of(self)["plotting_backend"]).equal(py::str("seaborn")); }

bool is_current(py::handle self, py::handle rendering_id) {
    return py::object(state_of(self)["rendering_id"]).equal(rendering_id);
}

// The x range the widget writes into its figure, kept so that the figure's
// report of that same range is not taken for a zoom.
void remember_written_range(py::handle self, py::handle start, py::handle end) {
    self.attr("_written_xrange") = py::make_tuple(start, end);
}

bool is_written_range(py::handle self, py::handle xrange) {
    py::object written = py::getattr(self, "_written_xrange", py::none());
    if (written.is_none() || xrange.is_none() || py::len(xrange) != 2) return false;
    for (int i = 0; i < 2; ++i) {
        py::object reported = xrange[py::int_(i)];
        if (!is_finite_number(reported)) return false;
        if (number_from(reported).value() != number_from(written[py::int_(i)]).value()) return false;
    }
    return true;
}

// The histogram's one spinner, shown in the loader outlet while a picture is
// drawn: made at the first drawing, shown again at every later one.
py::object spinner_of(py::handle self) {
    py::object spinner = py::getattr(self, "_spinner", py::none());
    if (spinner.is_none()) {
        spinner = names::widgets.attr("HTML")(py::str(names::css_spinner()) + py::str(" Loading ..."));
        self.attr("_spinner") = spinner;
    }
    return spinner;
}

// Shows `shown` (the spinner, an error note, or nothing for None) in the loader
// outlet. An error note it showed before is never shown again: it closes once
// the outlet let go of it; the spinner stays for the next drawing.
void show_in_loader(py::handle self, const py::object &shown) {
    py::object loader = self.attr("loader_outlet");
    py::tuple before = loader.attr("children");
    loader.attr("children") = shown.is_none() ? py::tuple() : py::make_tuple(shown);
    py::object spinner = py::getattr(self, "_spinner", py::none());
    for (py::handle widget : before)
        if (!widget.is(spinner) && !widget.is(shown)) names::close_tree(widget);
}

py::object error_note(const py::error_already_set &error) {
    std::string text = pyglue::str(error.type().attr("__name__")) + ": " + pyglue::str(error.value());
    return names::widgets.attr("HTML")("<pre class=\"morvantis-view-error\">" + pyglue::html_escape(text) + "</pre>");
}

// The values drawn: the stored series while the limits are its extremes, else
// the column's values between the limits (both included).
py::object values_to_draw(py::handle self, py::handle start, py::handle end) {
    py::object series = state_of(self)["series"];
    if (!pyglue::not_equal(series.attr("min")(), start) && !pyglue::not_equal(series.attr("max")(), end)) {
        return series;
    }
    py::object column = self.attr("df")[self.attr("column")];
    py::object inside = (column.attr("__ge__")(start)).attr("__and__")(column.attr("__le__")(end));
    return column[inside];
}

py::list edges_of(py::handle state) {
    long long count = py::cast<long long>(py::int_(state["number_of_bins"]));
    double start = number_from(state["limit_min"]).value();
    double width = py::cast<double>(state["bin_width_value"]);
    py::list edges;
    for (double edge : bin_edges(start, width, count)) edges.append(edge);
    return edges;
}

// distplot warns on every call that it is deprecated (the widget knows) and on
// an empty selection about the mean of no values: noise of the widget's own
// drawing, kept out of the user's notebook.
py::object quiet_distplot() { return names::silenced_warnings(); }

void draw(py::handle data, py::handle edges, py::handle axes) {
    within(quiet_distplot(), [&] { names::sns.attr("distplot")(data, "bins"_a = edges, "kde"_a = false, "ax"_a = axes); });
}

std::string svg_of(py::handle data, py::handle edges) {
    py::object figure = names::Figure("figsize"_a = py::make_tuple(5.12, 3.84));
    draw(data, edges, figure.attr("add_subplot")());
    figure.attr("tight_layout")();
    py::object buffer = names::BytesIO();
    figure.attr("savefig")(buffer, "format"_a = "svg");
    return pyglue::str(buffer.attr("getvalue")().attr("decode")("utf-8"));
}

}  // namespace

void init_fig_widget(Self self) {
    py::dict state = state_of(self);
    if (uses_seaborn(self)) {
        self.attr("fig_widget") = names::widgets.attr("Output")();
        self.attr("_update_figure_widget")(0);
        return;
    }
    py::object width = state["bin_width_value"];
    py::object start = py::object(state["limit_min"]) - width;
    py::object end = py::object(state["limit_max"]) + width;
    py::list data;
    data.append(names::go.attr("Histogram")("x"_a = state["series"],
                                            "xbins"_a = py::dict("start"_a = start, "end"_a = end, "size"_a = width)));
    py::object margin = names::go.attr("layout").attr("Margin")("l"_a = 0, "r"_a = 0, "b"_a = 0, "t"_a = 0);
    // The x range is pinned to the bins as created: an automatic range would be
    // reported back when the figure is first shown, like a zoom.
    py::object layout = names::go.attr("Layout")(
        "yaxis"_a = py::dict("title"_a = "Count", "fixedrange"_a = true),
        "xaxis"_a = py::dict("range"_a = py::make_tuple(start, end)), "bargap"_a = 0.05, "width"_a = 500,
        "height"_a = 300, "margin"_a = margin);
    remember_written_range(self, start, end);
    py::object figure = names::figure_widget("data"_a = data, "layout"_a = layout);
    self.attr("fig_widget") = figure;
    figure.attr("layout").attr("xaxis").attr("on_change")(self.attr("_receive_xaxis_range"), "range");
    self.attr("histogram_trace") = figure.attr("data")[py::int_(0)];
}

void receive_xaxis_range(Self self, py::object xaxis, py::object xrange) {
    if (is_written_range(self, xrange)) return;  // the figure reports what the widget wrote
    self.attr("_zoom_histogram")(xaxis, xrange);
}

void update_figure_widget(Self self, py::object rendering_id) {
    py::dict state = state_of(self);
    if (uses_seaborn(self)) {
        self.attr("_create_seaborn_svg")(rendering_id);
    } else {
        py::object figure = self.attr("fig_widget");
        within(figure.attr("batch_update")(), [&] {
            FigureBins bins = figure_bins(state);
            remember_written_range(self, bins.start, bins.axis_end);
            figure.attr("layout").attr("xaxis").attr("range") = py::make_tuple(bins.start, bins.axis_end);
            self.attr("histogram_trace").attr("xbins") =
                py::dict("start"_a = bins.start, "end"_a = bins.end, "size"_a = bins.size);
        });
    }
    self.attr("copy_code_button").attr("copy_string") = state["code_export"];
}

void create_seaborn_svg(Self self, py::object rendering_id) {
    if (!is_current(self, rendering_id)) return;
    py::dict state = state_of(self);
    py::object start = state["limit_min"];
    py::object end = state["limit_max"];
    py::list edges = edges_of(state);
    show_in_loader(self, spinner_of(self));
    std::string svg;
    try {
        py::object data = values_to_draw(self, start, end);
        if (!is_current(self, rendering_id)) return;
        svg = svg_of(data, edges);
    } catch (py::error_already_set &error) {
        // A failed drawing leaves no spinner behind: its error takes the place.
        if (is_current(self, rendering_id)) show_in_loader(self, error_note(error));
        return;
    }
    if (!is_current(self, rendering_id)) return;
    py::object output = self.attr("fig_widget");
    output.attr("clear_output")("wait"_a = true);
    py::dict record("output_type"_a = "display_data", "data"_a = py::dict("image/svg+xml"_a = svg));
    output.attr("outputs") = py::make_tuple(record);
    show_in_loader(self, py::none());
}

void create_seaborn_plot(Self self) {
    py::dict state = state_of(self);
    py::list edges = edges_of(state);
    show_in_loader(self, spinner_of(self));
    py::object data = values_to_draw(self, state["limit_min"], state["limit_max"]);
    py::object figure = names::plt.attr("figure")();
    self.attr("seaborn_figure") = figure;
    draw(data, edges, figure.attr("add_subplot")());
    names::plt.attr("close")(figure);
    self.attr("trigger").attr("trigger")();
}

void maybe_render_seaborn(Self self) {
    if (!uses_seaborn(self)) return;
    py::object figure = py::getattr(self, "seaborn_figure", py::none());
    if (figure.is_none()) return;  // nothing drawn yet
    py::object output = self.attr("fig_widget");
    output.attr("clear_output")("wait"_a = true);
    within(output, [&] { names::display(figure); });
    show_in_loader(self, py::none());
}

}  // namespace binned_chart_widget
