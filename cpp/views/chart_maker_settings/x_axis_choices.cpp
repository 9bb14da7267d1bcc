// The x-axis type and the ordering rule of its categories: one select each,
// written as a setting of every x-axis of the figure.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// Each option is a pair of shown label and value; the value, e.g. "total descending", is what goes
// into the code.
struct XAxisCategoryOrder {
    static constexpr const char *keyword = "categoryorder";
    static constexpr const char *qualname = "XAxisCategoryOrder.init_configuration";
    static py::list options() {
        return py::list(py::make_tuple(py::make_tuple("Ascending alphabetically", "category ascending"),
                                       py::make_tuple("Descending alphabetically", "category descending"),
                                       py::make_tuple("Ascending by bar height", "total ascending"),
                                       py::make_tuple("Descending by bar height", "total descending")));
    }
};
// Four axis types; only the second item of each pair is written out.
struct XAxisType {
    static constexpr const char *keyword = "type";
    static constexpr const char *qualname = "XAxisType.init_configuration";
    static py::list options() {
        return py::list(py::make_tuple(py::make_tuple("Linear", "linear"), py::make_tuple("Logarithmic", "log"),
                                       py::make_tuple("Date", "date"), py::make_tuple("Categorical", "category")));
    }
};

// The select starts with a value because of `set_soft_value`, which is what allows `is_valid` to
// always return true.
template <typename Choice>
void init_configuration(py::object self) {
    self.attr("choice") = names::Singleselect("options"_a = Choice::options(), "focus_after_init"_a = true,
                                              "set_soft_value"_a = true, "placeholder"_a = "Choose option",
                                              "width"_a = "lg",
                                              "on_change"_a = request_update_callback(self, Choice::qualname));
}

void render(py::object self) { self.attr("set_content")(self.attr("choice")); }

// The chosen value becomes a literal inside an `update_xaxes` call on the figure, e.g.
// "Logarithmic" gives `.update_xaxes(type=` followed by the literal of log and `)`; this is a
// statement, not a keyword of the chart call.
template <typename Choice>
py::object get_code(py::object self) {
    const std::string literal = pyglue::str(names::string_to_code(self.attr("choice").attr("value")));
    return statement_code(on_figure(std::string(".update_xaxes(") + Choice::keyword + "=" + literal + ")"));
}

// Always true because the select never lacks a setting.
bool always_valid(py::object) { return true; }

// The label, description and doc are set per choice; the options, keyword and qualname come from
// the type.
template <typename Choice>
void define_choice(pyglue::Module &mod, const char *name, const char *label, const char *description, const char *doc) {
    pyglue::Class<>(mod, name, {mod.get("Configuration")}, doc)
        .attr("name", py::str(label))
        .attr("description", py::str(description))
        .method("init_configuration", &init_configuration<Choice>, "Build the select of the four settings.")
        .method("render", &render, "Show the select.")
        .method("get_code", &get_code<Choice>, "The statement that sets the chosen value on the x-axes.")
        .method("is_valid", &always_valid, "Always true: the select always holds a setting.")
        .finish();
}

}  // namespace

// Two x-axis settings, each as its own configuration class.
void define_x_axis_choices(pyglue::Module &mod) {
    define_choice<XAxisCategoryOrder>(
        mod, "XAxisCategoryOrder", "xAxis: category order",
        "Sort values on xAxis alphabetically or by bar height - ascending or descending",
        "Orders the categories of the x-axis alphabetically or by bar height, ascending or descending.");
    define_choice<XAxisType>(mod, "XAxisType", "xAxis: type", "Set type to linear, logarithmic, categorical, or date",
                             "Sets the type of the x-axis: linear, logarithmic, date or categorical.");
}

}  // namespace chart_maker_settings
