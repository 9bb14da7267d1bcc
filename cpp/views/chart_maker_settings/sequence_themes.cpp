// The sequence themes: the colours, line dashes and marker symbols that
// plotly gives the groups of a figure in turn.  The colour theme is a named
// sequence or a typed list of colours, either of them reversible.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// Dispatches through the block's attribute, so the registered _user_changed_the_mode method is the
// one that runs.
void changed_the_mode(py::handle block) { block.attr(attrs::_user_changed_the_mode)(); }

void color_init_configuration(py::object self) {
    const std::string qualname = "ColorDiscreteTheme.init_configuration";
    // The select that holds the callback is stored on self. A strong reference would form a cycle
    // from self through the select and the callback back to self.
    py::weakref ref(self);
    py::object mode_changed = pyglue::local_function(
        qualname, "user_changed_the_mode",
        [](py::weakref ref, py::object) {
            // If the block is already gone, ref() returns None and the change is dropped. The
            // changed value, bound as _, is ignored either way.
            py::object block = ref();
            if (!block.is_none()) changed_the_mode(block);
        },
        nullptr, pyglue::bound(ref), py::arg("_"));
    // The mode starts on the default theme, so the first render shows the theme select in the
    // outlet.
    self.attr(attrs::mode) = names::Singleselect(
        "options"_a = py::list(py::make_tuple(names::COLOR_SEQUENCE_DEFAULT_THEME.get(), names::COLOR_SEQUENCE_CUSTOM_LIST.get())),
        "value"_a = names::COLOR_SEQUENCE_DEFAULT_THEME.get(), "placeholder"_a = "Select mode", "width"_a = "xl",
        "on_change"_a = mode_changed);
    // Starts empty; from the first render on it holds one child, which update_mode_outlet swaps
    // between the theme select and the colour list.
    self.attr(attrs::mode_outlet) = names::widgets.attr("VBox")();
    self.attr(attrs::mode_outlet).attr("add_class")("morvantis-overflow-visible");
    // The chosen theme's value is written as text into get_code's keyword, so its text must read
    // as code.
    self.attr("theme") = names::Singleselect(
        "options"_a = names::plotly_color_themes.attr("QUALITATIVE_SEQUENCES"), "placeholder"_a = "Choose theme",
        "set_soft_value"_a = true, "focus_after_init"_a = self.attr(attrs::focus_after_init), "width"_a = "xl",
        "on_change"_a = request_update_callback(self, qualname));
    // Each typed colour starts empty and asks for a new figure only when ENTER submits it.
    py::dict item_kwargs("value"_a = "", "placeholder"_a = "Color e.g. #228b22 or green", "width"_a = "lg",
                         "on_submit"_a = request_update_callback(self, qualname));
    self.attr("color_list") = names::ListInput(
        "header"_a = names::widgets.attr("HTML")("Create color theme - press ENTER when done"),
        "item_class"_a = names::Text, "item_is_valid"_a = not_empty_test(qualname, "value"),
        "item_kwargs"_a = item_kwargs);
    // Starts unticked; ticking it makes get_code append [::-1].
    self.attr(attrs::reverse_scale) = update_checkbox(self, false, "Reverse scale", qualname);
}

bool default_theme_is_selected(py::object self) {
    // True only when the select's value equals the default-theme label; any other value, None
    // included, means the custom list.
    return !pyglue::not_equal(self.attr(attrs::mode).attr("value"), names::COLOR_SEQUENCE_DEFAULT_THEME.get());
}

void user_changed_the_mode(py::object self) {
    // The outlet is swapped before the figure request. get_code reads the mode itself, so the new
    // code follows the new mode in either order.
    self.attr(attrs::_update_mode_outlet)();
    self.attr(attrs::plot_creator).attr(attrs::request_figure_update)();
}

void update_mode_outlet(py::object self) {
    const bool default_theme = pyglue::truthy(self.attr("_default_theme_is_selected")());
    self.attr(attrs::mode_outlet).attr("children") =
        py::make_tuple(default_theme ? self.attr("theme") : self.attr("color_list"));
}

void color_render(py::object self) {
    // The outlet is placed while it is still empty on the first render; the next line fills it.
    self.attr("set_content")(self.attr(attrs::mode), self.attr(attrs::mode_outlet), self.attr(attrs::reverse_scale));
    self.attr(attrs::_update_mode_outlet)();
}

py::object color_get_code(py::object self) {
    const bool default_theme = pyglue::truthy(self.attr("_default_theme_is_selected")());
    py::object sequence = default_theme ? self.attr("theme").attr("value") : self.attr("color_list").attr("value");
    // The slice is appended to the code text, so the list is reversed when the generated code
    // runs: a sequence written as S becomes S[::-1].
    const std::string suffix = pyglue::truthy(self.attr(attrs::reverse_scale).attr("value")) ? "[::-1]" : "";
    return keyword_code("color_discrete_sequence", pyglue::str(sequence) + suffix);
}

bool color_is_valid(py::object self) {
    if (pyglue::truthy(self.attr("_default_theme_is_selected")())) return true;
    // Custom mode needs at least one colour in the list; an empty list makes the block invalid.
    return py::len(self.attr("color_list").attr("value")) > 0;
}

// The line-dash and marker themes: a list of style selects.
struct LineTypeTheme {
    // input names both the block's attribute holding the list and the keyword that get_code
    // writes. qualname names the callbacks made in init_configuration.
    static constexpr const char *input = "line_dash_sequence";
    static constexpr const char *qualname = "LineTypeTheme.init_configuration";
    // The options are read when a block is built, not when the class is defined.
    static py::object options() { return names::PLOTLY_LINESTYLE_OPTIONS.get(); }
};
struct MarkTheme {
    static constexpr const char *input = "symbol_sequence";
    static constexpr const char *qualname = "MarkTheme.init_configuration";
    static py::object options() { return names::plotly_marker_options.attr("MARKERS"); }
};

template <typename Theme>
void style_init_configuration(py::object self) {
    // Each item is a select over Theme::options that asks for a new figure when it changes.
    py::dict item_kwargs("options"_a = Theme::options(), "placeholder"_a = "Select style", "set_soft_value"_a = true,
                         "width"_a = "lg", "on_change"_a = request_update_callback(self, Theme::qualname));
    // Items are checked with accept_all_test on their value, whereas the colour list checks its
    // items with not_empty_test.
    self.attr(Theme::input) = names::ListInput(
        "focus_after_init"_a = self.attr(attrs::focus_after_init), "item_class"_a = names::Singleselect,
        "item_is_valid"_a = accept_all_test(Theme::qualname, "value"), "item_kwargs"_a = item_kwargs);
}

template <typename Theme>
void style_render(py::object self) { self.attr("set_content")(self.attr(Theme::input)); }

template <typename Theme>
py::object style_get_code(py::object self) {
    // The text of the whole list becomes the keyword's code, under line_dash_sequence or
    // symbol_sequence.
    return keyword_code(Theme::input, pyglue::str(self.attr(Theme::input).attr("value")));
}

bool always_valid(py::object) { return true; }

template <typename Theme>
void define_style_theme(pyglue::Module &mod, const char *name, const char *label, const char *description,
                        const char *doc) {
    // Both style themes share these four methods; only the trait type, the labels and the doc
    // differ.
    pyglue::Class<>(mod, name, {mod.get("Configuration")}, doc)
        .attr("name", py::str(label))
        .attr("description", py::str(description))
        .method("init_configuration", &style_init_configuration<Theme>, "Build the list of style selects.")
        .method("render", &style_render<Theme>, "Show the list of style selects.")
        .method("get_code", &style_get_code<Theme>, "The keyword with the list of the chosen styles.")
        .method("is_valid", &always_valid, "Always true, also for an empty list.")
        .finish();
}

}  // namespace

void define_sequence_themes(pyglue::Module &mod) {
    // These two texts must be set before any block is built, since init_configuration and
    // default_theme_is_selected read them through names.
    mod.set("COLOR_SEQUENCE_DEFAULT_THEME", py::str("Default theme"));
    mod.set("COLOR_SEQUENCE_CUSTOM_LIST", py::str("Custom hex or css color sequence"));
    pyglue::Class<>(mod, "ColorDiscreteTheme", {mod.get("Configuration")},
                    "Sets the colour sequence of the discrete colour groups: a named theme or a typed list of hex or "
                    "CSS colours, optionally reversed.")
        .attr("name", py::str("Color: *discrete* theme"))
        .attr("description", py::str("Choose or create theme (palette, sequence)"))
        .method("init_configuration", &color_init_configuration,
                "Build the mode select, its outlet, the theme select, the colour list and the reverse check box.")
        .method("_default_theme_is_selected", &default_theme_is_selected, "Whether the named-theme mode is chosen.")
        .method("_user_changed_the_mode", &user_changed_the_mode, "Show the input of the new mode and ask for a figure.")
        .method("_update_mode_outlet", &update_mode_outlet, "Show the theme select or the colour list in the outlet.")
        .method("render", &color_render, "Show the mode select, the outlet and the reverse check box; fill the outlet.")
        .method("get_code", &color_get_code, "The keyword with the chosen or typed sequence, reversed when ticked.")
        .method("is_valid", &color_is_valid, "True for a named theme; for typed colours, while at least one is typed.")
        .finish();
    // The trait supplies the keyword line_dash_sequence and PLOTLY_LINESTYLE_OPTIONS as the item
    // options.
    define_style_theme<LineTypeTheme>(mod, "LineTypeTheme", "Line type: theme", "Set theme of styles (line dash sequence)",
                                      "Sets the sequence of line dashes that the line groups take in turn.");
    define_style_theme<MarkTheme>(mod, "MarkTheme", "Mark: theme", "Set theme of styles (symbol sequence)",
                                  "Sets the sequence of marker symbols that the mark groups take in turn.");
}

}  // namespace chart_maker_settings
