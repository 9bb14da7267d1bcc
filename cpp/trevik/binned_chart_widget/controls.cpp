// The controls of BinnedChartWidget, bound to its handlers, and its layout.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

using namespace pybind11::literals;

namespace binned_chart_widget {

namespace {

// Makes a FloatText whose value changes go to the handler named by `handler`, looked up on self as
// a bound method; the three classes give every input one shared style.
py::object float_input(py::handle self, py::handle value, const char *description, const char *handler) {
    py::object input = names::widgets.attr("FloatText")("value"_a = value, "description"_a = description);
    input.attr("observe")(self.attr(handler), "names"_a = "value");
    for (const char *css_class : {"morvantis-input", "morvantis-float-text", "morvantis-input-md"}) {
        input.attr("add_class")(css_class);
    }
    return input;
}

// The slider opens on the bounds and step already in state. With continuous_update off it reports
// only when dragging stops, and its readout is hidden because bin_width_input beside it shows the
// same number.
py::object bin_width_slider(py::handle self, py::dict state) {
    py::object slider = names::widgets.attr("FloatSlider")(
        "description"_a = "Bin width:", "continuous_update"_a = false, "orientation"_a = "horizontal",
        "readout"_a = false, "value"_a = state["bin_width_value"], "min"_a = state["bin_width_min"],
        "max"_a = state["bin_width_max"], "step"_a = state["bin_width_step"]);
    // The slider and bin_width_input both report to _change_bin_width, so either one can set the
    // width.
    slider.attr("observe")(self.attr("_change_bin_width"), "names"_a = "value");
    slider.attr("add_class")("morvantis-input-md");
    slider.attr("add_class")("morvantis-hide-label");
    return slider;
}

void build(Self self) {
    py::dict state = self.attr("_state");
    self.attr("min_value_input") = float_input(self, state["limit_min"], "Min:", "_change_limits");
    self.attr("max_value_input") = float_input(self, state["limit_max"], "Max:", "_change_limits");
    self.attr("bin_width_input") = float_input(self, state["bin_width_value"], "Bin width:", "_change_bin_width");
    self.attr("bin_width_slider") = bin_width_slider(self, state);
    self.attr("copy_code_button") = names::CopyButton();
    self.attr("trigger") = names::KernelThreadRelay();
    // A drawing that ends after the histogram closed shows its spinner or
    // error in the closed outlet, which closes it at once.
    self.attr("loader_outlet") = names::closes_what_it_shows(names::widgets.attr("VBox")());
    // This comes after the copy button and loader outlet exist because, with the seaborn backend,
    // it runs _update_figure_widget(0) at once. That call shows the spinner in the outlet and
    // writes the copy string. The 0 matches the rendering_id set at start, so this first drawing
    // is not skipped.
    self.attr("_init_fig_widget")();
    // The code is there to copy from the start, whichever figure is shown.
    self.attr("copy_code_button").attr("copy_string") = state["code_export"];
    // Undo starts disabled, as stored in state, because the history then holds only the starting
    // limits.
    self.attr("undo_zoom_button") = names::Button("description"_a = "Undo zoom",
                                                  "disabled"_a = state["undo_zoom_disabled"],
                                                  "on_click"_a = self.attr("_undo_zoom"));
    self.attr("reset_zoom_button") =
        names::Button("description"_a = "Reset zoom", "on_click"_a = self.attr("_reset_zoom"));
    py::list buttons;
    for (const char *name : {"copy_code_button", "undo_zoom_button", "reset_zoom_button"}) buttons.append(self.attr(name));
    self.attr("top_buttons") = names::widgets.attr("HBox")(
        "children"_a = buttons, "layout"_a = names::widgets.attr("Layout")("margin"_a = "0 0 0 42px"));
    self.attr("limit_box") = names::widgets.attr("VBox")(
        "children"_a = py::make_tuple(self.attr("min_value_input"), self.attr("max_value_input")));
    self.attr("bin_width_box") = names::widgets.attr("VBox")(
        "children"_a = py::make_tuple(self.attr("bin_width_input"), self.attr("bin_width_slider")));
    // From top to bottom: heading, buttons, relay, loader outlet, figure, then the limit and bin
    // width controls side by side.
    self.attr("set_content")(names::widgets.attr("HTML")("<h4>Histogram</h4>"), self.attr("top_buttons"),
                             self.attr("trigger"), self.attr("loader_outlet"), self.attr("fig_widget"),
                             names::widgets.attr("HBox")("children"_a = py::make_tuple(self.attr("limit_box"),
                                                                                       self.attr("bin_width_box"))));
}

}  // namespace

// The rendering flag stays up while the controls are made, so wrapped handlers and update_gui
// return at once. It also comes down on failure before the rethrow; otherwise every later event
// would be ignored.
void init_gui(Self self) {
    py::dict state = self.attr("_state");
    state["rendering"] = py::bool_(true);
    try {
        build(self);
    } catch (...) {
        state["rendering"] = py::bool_(false);
        throw;
    }
    state["rendering"] = py::bool_(false);
}

}  // namespace binned_chart_widget
