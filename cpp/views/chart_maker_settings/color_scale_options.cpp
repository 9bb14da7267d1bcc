// The colour scale options: whether the colour column is cast to discrete or
// continuous values, and the named continuous scale, maybe reversed.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

// GenericColorTheme serves only as a tag here, so ThemeSelf can give theme_init the super() call
// that reaches the base __init__ of GenericColorTheme.
struct GenericColorTheme;
using ThemeSelf = pyglue::Self<GenericColorTheme>;


// The options come from the two module constants in a fixed order, discrete first, and the select
// shows them in that order; the block argument is not used.
py::list scale_type_options(py::object) {
    return py::list(py::make_tuple(*names::DISCRETE_COLOR_SCALE, *names::CONTINUOUS_COLOR_SCALE));
}

// The cast of the colour column, written as the display form of the mapping.
py::object scale_type_code(py::object self) {
    // get_code takes the first column of the Color configuration from the plot creator, and that
    // configuration is present only when the second check of is_valid holds.
    py::object color_config = self.attr(attrs::plot_creator).attr("maybe_get_similar_config")(*names::Color);
    py::object color_column = color_config.attr(attrs::get_columns)()[py::int_(0)];
    // Only a value equal to DISCRETE_COLOR_SCALE gives "string", and any other value gives
    // "float". Example: for the column 'Age' with "discrete" chosen, dtype_dict is {'Age':
    // 'string'} and the text is ".astype({'Age': 'string'})".
    const bool discrete = !pyglue::not_equal(self.attr(attrs::singleselect).attr("value"), *names::DISCRETE_COLOR_SCALE);
    py::dict dtype_dict;
    dtype_dict[color_column] = py::str(discrete ? "string" : "float");
    // The cast goes into df_adjustments, not into the keywords, so it changes the DataFrame's
    // column type before plotting.
    return names::Code("df_adjustments"_a = py::str(".astype(" + pyglue::str(py::repr(dtype_dict)) + ")"));
}

// Both checks are computed before they are combined, and a chosen type without a valid Color
// configuration is still invalid.
bool scale_type_is_valid(py::object self) {
    const bool valid_value = !self.attr(attrs::singleselect).attr("value").is_none();
    const bool color_column_exists =
        pyglue::truthy(self.attr(attrs::plot_creator).attr(attrs::has_similar_and_valid_config)(*names::Color));
    return valid_value && color_column_exists;
}

py::object scale_type(py::object self) { return self.attr(attrs::singleselect).attr("value"); }

// The base __init__ runs first. The check box then starts unticked, and each change of its value
// asks the plot creator for a new figure through the weakly held callback.
void theme_init(ThemeSelf self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    py::object reverse_scale = names::widgets.attr("Checkbox")("value"_a = false, "description"_a = "Reverse scale");
    reverse_scale.attr("add_class")("morvantis-checkbox");
    reverse_scale.attr("observe")(request_update_callback(self, "GenericColorTheme.__init__"), "names"_a = "value");
    self.attr(attrs::reverse_scale) = reverse_scale;
}

void theme_render(ThemeSelf self) { self.attr("set_content")(self.attr(attrs::singleselect), self.attr(attrs::reverse_scale)); }

// The options are read from plotly_color_themes on each call, and the block argument is not used.
py::object continuous_scales(py::object) { return names::plotly_color_themes.attr("CONTINUOUS_SCALES"); }

// The suffix "_r" joins the scale's name before the name becomes a literal.
py::object continuous_theme_code(py::object self) {
    std::string theme = pyglue::str(self.attr(attrs::singleselect).attr("value"));
    // Example: the theme "Blues" with the box ticked becomes "Blues_r". That single name then
    // passes through string_to_code and follows "color_continuous_scale=".
    if (pyglue::truthy(self.attr(attrs::reverse_scale).attr("value"))) theme += "_r";
    return names::Code("kwargs"_a = py::str("color_continuous_scale=" + pyglue::str(names::string_to_code(theme))));
}

}  // namespace

// The two constants are set before the classes that read them. ColorContinuousTheme is built on
// GenericColorTheme, so the theme base must be defined before it.
void define_color_scale_options(pyglue::Module &mod) {
    mod.set("DISCRETE_COLOR_SCALE", py::str("discrete"));
    mod.set("CONTINUOUS_COLOR_SCALE", py::str("continuous"));
    pyglue::Class<>(mod, "ColorScaleType", {mod.get("SingleselectKwarg")},
                    "Casts the color column so that it is colored by discrete colors or by a continuous scale.")
        .attr("name", py::str("Color: scale type"))
        .attr("description", py::str("Discrete or continuous color scale"))
        .method("get_options", &scale_type_options, "The two scale types: discrete, then continuous.")
        .method("get_code", &scale_type_code,
                "The cast of the color column to 'string' (discrete) or 'float' (continuous) values.")
        .method("is_valid", &scale_type_is_valid, "Whether a type is chosen and a valid color column is present.")
        .method("get_color_scale_type", &scale_type, "The chosen scale type, or None.")
        .finish();
    pyglue::Class<GenericColorTheme>(mod, "GenericColorTheme", {mod.get("SingleselectKwarg")},
                                     "Base of the color themes: a choice of theme and a \"Reverse scale\" check box. "
                                     "A subclass provides `get_options` and `get_code`.")
        .method("__init__", &theme_init, "Build the theme select and the check box; both ask for a new figure.")
        .method("render", &theme_render, "Show the theme select above the check box.")
        .finish();
    pyglue::Class<>(mod, "ColorContinuousTheme", {mod.get("GenericColorTheme")},
                    "The named continuous color scale, maybe reversed.")
        .attr("name", py::str("Color: *continuous* theme"))
        .attr("description", py::str("Set theme of scale (palette)"))
        .method("get_options", &continuous_scales, "The offered continuous color scales.")
        .method("get_code", &continuous_theme_code, "The keyword with the scale's name, \"_r\" appended when reversed.")
        .finish();
}

}  // namespace chart_maker_settings
