// AnyDimensionMinMaxRangeKwarg: the shown range of one dimension, typed as a
// lower and an upper bound.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<AnyDimensionMinMaxRangeKwarg>;

// The base initializer runs first. Both inputs ask for an update on submit through the same
// callback, and only the min input takes focus.
void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("min_number") =
        names::Text("placeholder"_a = "min e.g. 0 or 0.1", "focus_after_init"_a = true,
                    "on_submit"_a = request_update_callback(self, "AnyDimensionMinMaxRangeKwarg.__init__"));
    self.attr("max_number") =
        names::Text("placeholder"_a = "max e.g. 5 or 12.2",
                    "on_submit"_a = request_update_callback(self, "AnyDimensionMinMaxRangeKwarg.__init__"));
    // The box holds the same two input objects, so whatever it shows is their current text.
    self.attr("range_box") =
        names::widgets.attr("HBox")(py::make_tuple(self.attr("min_number"), self.attr("max_number")));
    self.attr(attrs::usage_info) = names::widgets.attr("HTML")("You need to set min and max. Press ENTER when done.");
}

void render(Self self) { self.attr("set_content")(self.attr("range_box"), self.attr(attrs::usage_info)); }

// Writes both bounds exactly as typed into a tuple for this class's kwarg. For example, min "0"
// and max "12.2" give "(0, 12.2)". Nothing is checked here; is_valid is what tests the text.
py::object get_code(Self self) {
    return keyword_code(kwarg_of(self), "(" + pyglue::str(self.attr("min_number").attr("value")) + ", " +
                                pyglue::str(self.attr("max_number").attr("value")) + ")");
}

// Valid only when both texts parse through number_literal; one bad or empty bound makes the whole
// range invalid.
bool is_valid(Self self) {
    return number_literal(self.attr("min_number").attr("value"), false).has_value() &&
           number_literal(self.attr("max_number").attr("value"), false).has_value();
}

}  // namespace

// kwarg starts as the TO_BE_OVERRIDEN string, so each subclass has to set its own keyword.
void define_AnyDimensionMinMaxRangeKwarg(pyglue::Module &mod) {
    pyglue::Class<AnyDimensionMinMaxRangeKwarg>(
        mod, "AnyDimensionMinMaxRangeKwarg", {mod.get("Configuration")},
        "Base of the configurations that fix the range of one dimension. A leaf provides `name`, `description` and "
        "`kwarg`.")
        .attr(attrs::kwarg, py::str(TO_BE_OVERRIDEN))
        .method("__init__", &init, "Build the two bound inputs and the usage note.")
        .method("render", &render, "Show the two inputs side by side above the usage note.")
        .method("get_code", &get_code, "The keyword with the pair of the two bounds as typed.")
        .method("is_valid", &is_valid, "Whether both bounds are finite numbers.")
        .finish();
}

}  // namespace chart_maker_settings
