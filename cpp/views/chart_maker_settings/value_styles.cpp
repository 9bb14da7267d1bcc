// The per-value styles: a colour, line dash or marker symbol for single
// values of a column, typed as key/value entries; the colours may also come
// from a dictionary variable of the user's notebook.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// HTML shown at the top of the colour config by `color_init_configuration`.
const char *const USAGE_INFO =
    "\n        E.g. set the color <i>red</i> to value <i>male</i> in column <i>Gender</i><br>"
    "\n        This requires that you added the <b>Color</b> property and selected a column"
    "\n        ";

// A dictionary input of typed keys (column values) and the given values.
py::object value_dict_input(py::object self, const std::string &qualname, py::dict head, py::object value_class,
                            py::object value_is_valid, py::dict value_kwargs) {
    // Key fields start empty and expect a column value; submitting one fires the shared update
    // callback tagged with the caller's qualname.
    py::dict key_kwargs("value"_a = "", "placeholder"_a = "Column value", "width"_a = "lg",
                        "on_submit"_a = request_update_callback(self, qualname));
    // `head` is changed in place: entries the caller passed, such as a header, stay, and the keys
    // set here overwrite any of the same name.
    head["item_class"] = names::SideBySideDictItem;
    // Copied from the config, so the first key field takes focus only when the config asks for it.
    head["focus_after_init"] = self.attr(attrs::focus_after_init);
    head["key_class"] = names::Text;
    // Keys must be non-empty, while the value test is whatever the caller passes.
    head["key_is_valid"] = not_empty_test(qualname, "key");
    head["key_kwargs"] = key_kwargs;
    head["value_class"] = value_class;
    head["value_is_valid"] = value_is_valid;
    head["value_kwargs"] = value_kwargs;
    // Every entry of `head` becomes a keyword argument of the dictionary input.
    return names::DictInput(**head);
}

// The names of the user's namespace that code can refer to.
py::list variable_names(py::object self) {
    // Collects the notebook symbols known to the plot creator's frame keeper that could be written
    // as a bare name in code.
    py::list result;
    for (py::handle key : self.attr(attrs::plot_creator).attr(attrs::frame_keeper).attr("symbols")) {
        // The string check comes first so `isidentifier` is only called on strings; e.g. "df" is
        // kept while "2x" and "my var" are dropped.
        if (PyUnicode_Check(key.ptr()) && pyglue::truthy(key.attr("isidentifier")())) result.append(key);
    }
    return result;
}

void color_init_configuration(py::object self) {
    // Every callback built here carries this qualname as its tag.
    const std::string qualname = "ColorStyleForDiscreteValue.init_configuration";
    self.attr(attrs::usage_info) = names::notification(USAGE_INFO);
    // The mode callback holds only a weak reference to the config; once the config is gone,
    // `ref()` yields None and the call does nothing.
    py::weakref ref(self);
    py::object mode_changed = pyglue::local_function(
        qualname, "user_changed_the_mode",
        [](py::weakref ref, py::object) {
            py::object block = ref();
            if (!block.is_none()) block.attr(attrs::_user_changed_the_mode)();
        },
        nullptr, pyglue::bound(ref), py::arg("_"));
    // Two modes, starting with the typed dictionary; `_custom_color_map_is_selected` compares
    // against that same label.
    self.attr(attrs::mode) = names::Singleselect(
        "options"_a = py::list(py::make_tuple(names::COLOR_MAP_BY_CUSTOM_DICT.get(), names::COLOR_MAP_BY_VARIABLE.get())),
        "value"_a = names::COLOR_MAP_BY_CUSTOM_DICT.get(), "placeholder"_a = "Select mode", "width"_a = "xl",
        "on_change"_a = mode_changed);
    // The box whose children `_update_mode_outlet` swaps between the colour entries and the
    // variable select.
    self.attr(attrs::mode_outlet) = names::widgets.attr("VBox")();
    self.attr(attrs::mode_outlet).attr("add_class")("morvantis-overflow-visible");
    self.attr("variable_info") = names::widgets.attr("HTML")("Choose a variable that contains a dictionary");
    // The options are read once here, so variables created in the notebook later do not appear in
    // this select.
    self.attr("variable") =
        names::Singleselect("options"_a = variable_names(self), "placeholder"_a = "Choose variable",
                            "set_soft_value"_a = false, "width"_a = "xl",
                            "on_change"_a = request_update_callback(self, qualname));
    // Colour values are free text that must be non-empty; submitting one also asks for an update.
    py::dict value_kwargs("value"_a = "", "placeholder"_a = "Color e.g. #228b22 or green", "width"_a = "lg",
                          "on_submit"_a = request_update_callback(self, qualname));
    // The header is passed in `head`, so it sits above the colour entries.
    self.attr("color_map") = value_dict_input(
        self, qualname,
        py::dict("header"_a = names::widgets.attr("HTML")("Create color dictionary - press ENTER when done")),
        names::Text, not_empty_test(qualname, "value"), value_kwargs);
}

// Equality is tested as the negation of `not_equal`; any value other than the custom-dictionary
// label means variable mode.
bool custom_color_map_is_selected(py::object self) {
    return !pyglue::not_equal(self.attr(attrs::mode).attr("value"), names::COLOR_MAP_BY_CUSTOM_DICT.get());
}

// The outlet is swapped before a new figure is requested, so the shown input already matches the
// mode the code will use.
void user_changed_the_mode(py::object self) {
    self.attr(attrs::_update_mode_outlet)();
    self.attr(attrs::plot_creator).attr(attrs::request_figure_update)();
}

// Custom mode shows only the colour entries; variable mode shows the hint text above the variable
// select.
void update_mode_outlet(py::object self) {
    py::object outlet = self.attr(attrs::mode_outlet);
    if (pyglue::truthy(self.attr("_custom_color_map_is_selected")())) {
        outlet.attr("children") = py::make_tuple(self.attr("color_map"));
    } else {
        outlet.attr("children") = py::make_tuple(self.attr("variable_info"), self.attr("variable"));
    }
}

// The outlet is refilled after every render, so it always follows the current mode.
void color_render(py::object self) {
    self.attr("set_content")(self.attr(attrs::usage_info), self.attr(attrs::mode), self.attr(attrs::mode_outlet));
    self.attr(attrs::_update_mode_outlet)();
}

// In variable mode the chosen name goes out as bare code, so choosing `colors` makes the keyword
// refer to the notebook variable `colors`; in custom mode the entries' value is turned into text.
py::object color_get_code(py::object self) {
    const bool custom = pyglue::truthy(self.attr("_custom_color_map_is_selected")());
    py::object value = custom ? self.attr("color_map").attr("value") : self.attr("variable").attr("value");
    return keyword_code("color_discrete_map", pyglue::str(value));
}

// Custom mode is valid even without entries; variable mode is valid only once a variable is
// chosen, i.e. its value is not None.
bool color_is_valid(py::object self) {
    if (pyglue::truthy(self.attr("_custom_color_map_is_selected")())) return true;
    return !self.attr("variable").attr("value").is_none();
}

// The line-dash and marker styles: entries of a value and a chosen style.
struct LineTypeStyleForValue {
    // One name serves as both the attribute holding the dictionary input and the keyword written
    // into the code.
    static constexpr const char *input = "line_dash_map";
    static constexpr const char *qualname = "LineTypeStyleForValue.init_configuration";
    static py::object options() { return names::PLOTLY_LINESTYLE_OPTIONS.get(); }
};
// Same shape as the line-dash style, with marker symbols as the options.
struct MarkStyleForValue {
    static constexpr const char *input = "symbol_map";
    static constexpr const char *qualname = "MarkStyleForValue.init_configuration";
    static py::object options() { return names::plotly_marker_options.attr("MARKERS"); }
};

// The values are selects over the style's options and accept any choice; no header is passed, so
// the input has none.
template <typename Style>
void style_init_configuration(py::object self) {
    py::dict value_kwargs("options"_a = Style::options(), "placeholder"_a = "Select style", "set_soft_value"_a = true,
                          "width"_a = "lg", "on_change"_a = request_update_callback(self, Style::qualname));
    self.attr(Style::input) = value_dict_input(self, Style::qualname, py::dict(), names::Singleselect,
                                               accept_all_test(Style::qualname, "value"), value_kwargs);
}

template <typename Style>
void style_render(py::object self) { self.attr("set_content")(self.attr(Style::input)); }

// The keyword takes the text of the dictionary input's value.
template <typename Style>
py::object style_get_code(py::object self) {
    return keyword_code(Style::input, pyglue::str(self.attr(Style::input).attr("value")));
}

// Entries are optional, so a style config with none is still valid.
bool always_valid(py::object) { return true; }

// One class per style, with the same four methods, each bound to that style's keyword, options and
// qualname.
template <typename Style>
void define_style(pyglue::Module &mod, const char *name, const char *label, const char *description, const char *doc) {
    pyglue::Class<>(mod, name, {mod.get("Configuration")}, doc)
        .attr("name", py::str(label))
        .attr("description", py::str(description))
        .method("init_configuration", &style_init_configuration<Style>, "Build the entries of values and styles.")
        .method("render", &style_render<Style>, "Show the entries.")
        .method("get_code", &style_get_code<Style>, "The keyword with the dictionary of values and styles.")
        .method("is_valid", &always_valid, "Always true, also without entries.")
        .finish();
}

}  // namespace

// The two mode labels are stored on the module before the colour class is defined; the mode select
// uses them as its options.
void define_value_styles(pyglue::Module &mod) {
    mod.set("COLOR_MAP_BY_CUSTOM_DICT", py::str("Create custom dictionary"));
    mod.set("COLOR_MAP_BY_VARIABLE", py::str("Variable with dictionary"));
    pyglue::Class<>(mod, "ColorStyleForDiscreteValue", {mod.get("Configuration")},
                    "A config that lets the user set a color style for a given discrete value, either by entering "
                    "key-value pairs for a dictionary or by naming a variable that holds a dictionary.")
        .attr("name", py::str("Color: style for *discrete* value"))
        .attr("description", py::str("Set hex or CSS color for individual values (map)"))
        .method("init_configuration", &color_init_configuration,
                "Build the usage note, the mode select, its outlet, the variable select and the colour entries.")
        .method("_custom_color_map_is_selected", &custom_color_map_is_selected,
                "Whether the typed-dictionary mode is chosen.")
        .method("_user_changed_the_mode", &user_changed_the_mode, "Show the input of the new mode and ask for a figure.")
        .method("_update_mode_outlet", &update_mode_outlet, "Show the colour entries or the variable select.")
        .method("render", &color_render, "Show the usage note, the mode select and the outlet; fill the outlet.")
        .method("get_code", &color_get_code, "The keyword with the typed dictionary or the chosen variable's name.")
        .method("is_valid", &color_is_valid, "True for typed entries; for a variable, once one is chosen.")
        .finish();
    // One instance per style: line dash keyed by line-type values.
    define_style<LineTypeStyleForValue>(mod, "LineTypeStyleForValue", "Line type: style for value",
                                        "Set style for individual values (line_dash_map)",
                                        "Sets the line dash of single values of the line-type column.");
    // Marker symbols keyed by mark-shape values.
    define_style<MarkStyleForValue>(mod, "MarkStyleForValue", "Mark: style for value",
                                    "Set style for individual values (symbol_map)",
                                    "Sets the marker symbol of single values of the mark-shape column.");
}

}  // namespace chart_maker_settings
