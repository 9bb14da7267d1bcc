// BinnedChartWidget: the interactive histogram of one numeric column.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

namespace binned_chart_widget {

namespace {

// The class docstring, handed to pyglue::Class below.
const char *const DOC =
    "The histogram of one numeric column, with editable limits, a bin width (text field or slider), "
    "zooms that can be undone or reset, and a button that copies the code drawing the same histogram. "
    "Up to 100,000 values and a span up to 1,000,000,000 it is an interactive plotly figure, beyond "
    "that a static seaborn picture.";

// Names the triggers_rendering wrapper for .decorate. Only the five handlers of user actions take
// it: typed limits, bin width, zoom, undo and reset. Internal steps such as _update_zoom_stack and
// _update_figure_widget stay bare.
const pyglue::Own triggers_rendering_{"triggers_rendering"};

}  // namespace

// Registers BinnedChartWidget with AsyncEmbeddable as its base. Each method binds a free function
// from the other files that takes Self first, and each .decorate applies to the method just before
// it. finish() closes the class.
void define_BinnedChartWidget(pyglue::Module &mod) {
    // Worked example for the bin width methods. For a range of 37, the largest width starts from
    // 10, which gives 3.7 bins, fewer than five. Its half, 5, gives 7.4 bins, so the largest width
    // is 5 and the smallest is 0.5. A width of 5 over that range makes max(1, ceil(7.4)) = 8 bins.
    // A typed width is refused when it asks for more than MAX_NUMBER_OF_BINS (10,000) bins.
    pyglue::Class<BinnedChartWidget>(mod, "BinnedChartWidget", {names::AsyncEmbeddable}, DOC)
        .method("init_embeddable", &init_embeddable,
                "Derive the state from the column's finite values, choose the figure, build and show the controls.",
                py::arg("df"), py::arg("column"))
        .method("_update_gui", &update_gui,
                "Write the state into the controls and, for the latest request, start the figure update.",
                py::arg("rendering_id"))
        .method("_init_gui", &init_gui, "Build the controls, the figure and the layout, and show them.")
        .method("_get_max_bin_width", &get_max_bin_width, "The largest bin width for a range (5 to 12.5 bins).",
                py::arg("range_size"))
        .method("_get_min_bin_width", &get_min_bin_width, "A tenth of the largest bin width for a range.",
                py::arg("range_size"))
        .method("round_relatively", &round_relatively,
                "`target` rounded to `precision` significant digits on the scale of `relative` (of `target` "
                "itself by default); an int stays an int.",
                py::arg("target"), py::arg("relative") = py::none(), py::arg("precision") = 2)
        .method("_calculate_new_number_of_bins", &calculate_new_number_of_bins,
                "The number of bins a width gives over the current limits, at least 1.", py::arg("new_bin_width"))
        .method("_calculate_and_set_new_derived_state", &calculate_and_set_new_derived_state,
                "Derive the bin width, the slider's bounds and the bin count from the limits and the previous "
                "count, and record the limits in the zoom history.")
        .method("_change_limits", &change_limits,
                "Take the typed limits when both are finite and the minimum is below the maximum.",
                py::arg("change"))
        .decorate(triggers_rendering_)
        .method("_change_bin_width", &change_bin_width,
                "Take a typed or slid bin width when it is positive, finite and gives at most 10,000 bins.",
                py::arg("change"))
        .decorate(triggers_rendering_)
        .method("_zoom_histogram", &zoom_histogram,
                "Take a zoom of the figure as the new limits, rounded on the scale of the zoomed range.",
                py::arg("xaxis"), py::arg("xrange"))
        .decorate(triggers_rendering_)
        .method("_undo_zoom", &undo_zoom, "Go back to the limits shown before.", py::arg("button"))
        .decorate(triggers_rendering_)
        .method("_reset_zoom", &reset_zoom, "Go back to the first limits and forget the zooms.", py::arg("button"))
        .decorate(triggers_rendering_)
        .method("_update_zoom_stack", &update_zoom_stack, "Record the current limits unless they are the last.")
        .method("_update_code_export", &update_code_export, "Write the code that draws the histogram as shown.")
        .method("_init_fig_widget", &init_fig_widget, "Create the figure: plotly, or the output of the picture.")
        .method("_receive_xaxis_range", &receive_xaxis_range,
                "Hand a range change of the figure to the zoom handler, unless it is the range the widget wrote.",
                py::arg("xaxis"), py::arg("xrange"))
        .method("_update_figure_widget", &update_figure_widget,
                "Bring the figure to the state and hand the code to the copy button.", py::arg("rendering_id"))
        .method("_create_seaborn_svg", &create_seaborn_svg,
                "Draw the static picture as SVG, dropping the work once a newer request exists.",
                py::arg("rendering_id"))
        .method("_create_seaborn_plot", &create_seaborn_plot,
                "Draw and keep a matplotlib figure, then fire the relay.")
        .method("_maybe_render_seaborn", &maybe_render_seaborn, "Show the kept figure in the output.")
        .finish();
}

}  // namespace binned_chart_widget
