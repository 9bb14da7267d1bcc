// CandlestickProperties: a candlestick trace from five columns of the
// current DataFrame (date, open, high, low, close), preset by their usual
// names when the DataFrame has them.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// Attribute names of the five dropdowns in trace order. init_configuration pairs them by index
// with its presets, and is_valid and update_state_based_on_new_df walk all of them.
const char *const DROPDOWNS[] = {"date_column", "open_column", "high_column", "low_column", "close_column"};

// Builds one required dropdown over the given columns, and changing it requests an update.
// focus_after_init defaults to false and init_configuration never passes it, so no dropdown takes
// focus.
py::object create_singleselect(py::object self, py::list columns, const char *preset, bool focus_after_init = false) {
    // A preset that is no column of the DataFrame leaves the dropdown empty.
    py::object value = pyglue::contains(columns, py::str(preset)) ? py::object(py::str(preset)) : py::none();
    // The placeholder names the preset, for example "Open column, required". Soft values are
    // switched off.
    return names::Singleselect("options"_a = columns, "value"_a = value,
                               "placeholder"_a = std::string(preset) + " column, required", "set_soft_value"_a = false,
                               "width"_a = "xl", "focus_after_init"_a = focus_after_init,
                               "on_change"_a = request_update_callback(self, "CandlestickProperties.init_configuration"));
}

// Reads the column list once through get_options and shares it among all five dropdowns. The bound
// of 5 matches the sizes of both DROPDOWNS and presets.
void init_configuration(py::object self) {
    py::list columns = self.attr(attrs::get_options)();
    const char *const presets[] = {"Date", "Open", "High", "Low", "Close"};
    for (size_t i = 0; i < 5; ++i) self.attr(DROPDOWNS[i]) = create_singleselect(self, columns, presets[i]);
}

void render(py::object self) {
    self.attr("set_content")(self.attr("date_column"), self.attr("open_column"), self.attr("high_column"),
                             self.attr("low_column"), self.attr("close_column"));
}

// Builds an indexing expression: the code of DF_OLD's current value, followed by the code form of
// the chosen column in brackets.
std::string column(py::object self, const char *dropdown) {
    return pyglue::str(names::DF_OLD.get()) + "[" +
           pyglue::str(names::string_to_code(self.attr(dropdown).attr("value"))) + "]";
}

// The call spans three lines. date, open and high go on the first continuation line and low and
// close on the second, each indented by 16 spaces. on_figure provides the receiver of .add_trace.
py::object get_code(py::object self) {
    const std::string indent(16, ' ');
    return statement_code(on_figure(".add_trace(go.Candlestick(\n") + indent + "x=" + column(self, "date_column") +
                          ", open=" + column(self, "open_column") + ", high=" + column(self, "high_column") + ",\n" +
                          indent + "low=" + column(self, "low_column") + ", close=" + column(self, "close_column") +
                          "))");
}

// A dropdown still at None, as one whose preset the DataFrame lacks starts out, makes the
// configuration invalid.
bool is_valid(py::object self) {
    for (const char *dropdown : DROPDOWNS) {
        if (self.attr(dropdown).attr("value").is_none()) return false;
    }
    return true;
}

// Reaches the current DataFrame through the plot creator's frame keeper and copies its columns
// into a new list on each call.
py::list get_options(py::object self) {
    return py::list(self.attr(attrs::plot_creator).attr(attrs::frame_keeper).attr(attrs::get_current_df)().attr("columns"));
}

// Only the offered options change. The chosen values are not touched here, even when the new
// DataFrame lacks them.
void update_state_based_on_new_df(py::object self) {
    py::list columns = self.attr(attrs::get_options)();
    for (const char *dropdown : DROPDOWNS) self.attr(dropdown).attr("options") = columns;
}

// Always empty, so the trace's columns are never reported to other options.
py::list get_columns(py::object) { return py::list(); }

}  // namespace

// DataframeConfig is among the bases, so _depends_on_df_state is true and DataFrame changes reach
// update_state_based_on_new_df through adjust_to_new_df. The empty description replaces the
// default that __init_subclass__ would give.
void define_CandlestickProperties(pyglue::Module &mod) {
    pyglue::Class<>(mod, "CandlestickProperties", {mod.get("DataframeConfig"), mod.get("Configuration")},
                    "Adds a candlestick trace from the chosen date, open, high, low and close columns.")
        .attr("name", py::str("Candlestick properties"))
        .attr("description", py::str(""))
        .method("init_configuration", &init_configuration,
                "Build the five column dropdowns, each preset to its usual column name when the DataFrame has it.")
        .method("render", &render, "Show the five dropdowns.")
        .method("get_code", &get_code, "The statement that adds the candlestick trace of the chosen columns.")
        .method("is_valid", &is_valid, "Whether all five columns are chosen.")
        .method("get_options", &get_options, "The columns of the current DataFrame, as a new list.")
        .method("update_state_based_on_new_df", &update_state_based_on_new_df,
                "Offer the columns of the new DataFrame in all five dropdowns.")
        .method("get_columns", &get_columns, "The empty list: the trace reports no columns to other options.")
        .finish();
}

}  // namespace chart_maker_settings
