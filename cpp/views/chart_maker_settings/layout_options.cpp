// The layout options: automatic resizing, the legend title, the range slider
// and the date range selector buttons of the x-axis.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// The date range selector buttons: 1 month, 6 months, year to date, 1 year, all.
const char *const DATE_RANGE_SELECTORS =
    ".update_layout(xaxis_rangeselector_buttons=list([\n"
    "                dict(label=\"1m\", count=1, step=\"month\", stepmode=\"backward\"),\n"
    "                dict(label=\"6m\", count=6, step=\"month\", stepmode=\"backward\"),\n"
    "                dict(label=\"YTD\", count=1, step=\"year\", stepmode=\"todate\"),\n"
    "                dict(label=\"1y\", count=1, step=\"year\", stepmode=\"backward\"),\n"
    "                dict(step=\"all\")\n"
    "            ]))";

// The check-box options, which differ by their box and statement.
struct FigureAutoSize {
    // This is the box's state at creation. Auto-size starts unticked, so by default its code
    // writes autosize=False.
    static constexpr bool ticked = false;
    static constexpr const char *label = "Use auto-size";
    static constexpr const char *keyword = "autosize";
    static constexpr const char *qualname = "FigureAutoSize.init_configuration";
};
struct XAxisRangeSlider {
    static constexpr bool ticked = true;
    static constexpr const char *label = "Show range slider";
    static constexpr const char *keyword = "xaxis_rangeslider_visible";
    static constexpr const char *qualname = "XAxisRangeSlider.init_configuration";
};
// This option has no keyword, because its statement is fixed and does not depend on the box.
struct XAxisDefaultDateRangeSelectors {
    static constexpr bool ticked = true;
    static constexpr const char *label = "Show date range selectors";
    static constexpr const char *qualname = "XAxisDefaultDateRangeSelectors.init_configuration";
};

template <typename Option>
void checkbox_init_configuration(py::object self) {
    // Every change of the box asks for a figure update.
    self.attr("input") = update_checkbox(self, Option::ticked, Option::label, Option::qualname);
}

void render_input(py::object self) { self.attr("set_content")(self.attr("input")); }

template <typename Option>
py::object switch_get_code(py::object self) {
    const bool ticked = pyglue::truthy(self.attr("input").attr("value"));
    // For example, a ticked range slider gives the figure placeholder followed by
    // .update_layout(xaxis_rangeslider_visible=True).
    return statement_code(on_figure(std::string(".update_layout(") + Option::keyword + "=" + (ticked ? "True" : "False") + ")"));
}

// The code ignores the box. Whether the statement is used is decided by is_valid, which is true
// only while the box is ticked.
py::object selectors_get_code(py::object) { return statement_code(on_figure(DATE_RANGE_SELECTORS)); }
bool input_is_ticked(py::object self) { return pyglue::truthy(self.attr("input").attr("value")); }
bool always_valid(py::object) { return true; }

// The title input starts with "Legend title", gets focus at creation and asks for an update on
// Enter.
void legend_init_configuration(py::object self) {
    self.attr("input") =
        update_text(self, "LegendTitle.init_configuration",
                    py::dict("value"_a = "Legend title", "placeholder"_a = "Title", "focus_after_init"_a = true,
                             "width"_a = "xl"));
    self.attr(attrs::usage_info) = names::widgets.attr("HTML")("Press ENTER when done.");
}

void legend_render(py::object self) { self.attr("set_content")(self.attr("input"), self.attr(attrs::usage_info)); }

py::object legend_get_code(py::object self) {
    // string_to_code turns the typed title into a literal for the generated statement.
    const std::string literal = pyglue::str(names::string_to_code(self.attr("input").attr("value")));
    return statement_code(on_figure(".update_layout(legend_title_text=" + literal + ")"));
}

// The check-box options share everything but the class name, texts and the Option values that
// drive the box and the keyword.
template <typename Option>
void define_switch(pyglue::Module &mod, const char *name, const char *label, const char *description, const char *doc) {
    pyglue::Class<>(mod, name, {mod.get("Configuration")}, doc)
        .attr("name", py::str(label))
        .attr("description", py::str(description))
        .method("init_configuration", &checkbox_init_configuration<Option>, "Build the check box.")
        .method("render", &render_input, "Show the check box.")
        .method("get_code", &switch_get_code<Option>, "The layout statement with the box's state, True or False.")
        .method("is_valid", &always_valid, "Always true: an unticked box writes False.")
        .finish();
}

}  // namespace

// Every class here derives from Configuration, so it must already be bound.
void define_layout_options(pyglue::Module &mod) {
    define_switch<FigureAutoSize>(
        mod, "FigureAutoSize", "Figure: auto-size",
        "Toggle plotly autoscaling of figure size when resizing the browser window (autosize)",
        "Switches plotly's resizing of the figure with the browser window on or off.");
    pyglue::Class<>(mod, "LegendTitle", {mod.get("Configuration")}, "Sets the title text of the legend.")
        .attr("name", py::str("Legend: title"))
        .attr("description", py::str("Set title text for legend"))
        .method("init_configuration", &legend_init_configuration, "Build the title input and its usage line.")
        .method("render", &legend_render, "Show the title input above its usage line.")
        .method("get_code", &legend_get_code, "The layout statement with the title as a string literal.")
        .method("is_valid", &always_valid, "Always true, also for an empty title.")
        .finish();
    define_switch<XAxisRangeSlider>(mod, "XAxisRangeSlider", "xAxis: range slider", "Show a range slider",
                                    "Shows or hides the range slider under the x-axis.");
    // The date selectors are not built with define_switch, because their code is fixed and their
    // validity follows the box.
    pyglue::Class<>(mod, "XAxisDefaultDateRangeSelectors", {mod.get("Configuration")},
                    "Shows buttons above the x-axis that select the last month, six months, the year to date, the "
                    "last year or everything.")
        .attr("name", py::str("xAxis: date range selectors"))
        .attr("description", py::str("Show range selectors e.g. 1 month, 6 months, 1 year, YTD, all"))
        .method("init_configuration", &checkbox_init_configuration<XAxisDefaultDateRangeSelectors>,
                "Build the check box.")
        .method("render", &render_input, "Show the check box.")
        .method("get_code", &selectors_get_code, "The layout statement of the five selector buttons.")
        .method("is_valid", &input_is_ticked, "Whether the check box is ticked.")
        .finish();
}

}  // namespace chart_maker_settings
