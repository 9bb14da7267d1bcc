// SingleChoiceKwargsItem: a row with a dropdown of options that a subclass
// supplies, written as a keyword argument.
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

using Self = pyglue::Self<SingleChoiceKwargsItem>;

void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    build_label(self);
    // A row the user picks takes focus. A row added automatically leaves the focus where it was.
    bool focus_after_init = !pyglue::truthy(self.attr("was_added_automatically"));
    // Read once and used twice: it is passed to the dropdown, and it decides the extra evaluation
    // at the end of this initializer.
    py::object set_soft_value = setting(self, "set_soft_value");
    py::object parent = self.attr("parent");
    // `_get_options` is the subclass's. Each change of the choice re-evaluates the whole view.
    self.attr("dropdown") = names::Singleselect(
        "options"_a = self.attr("_get_options")(), "placeholder"_a = setting(self, "placeholder"),
        "focus_after_init"_a = focus_after_init, "set_soft_value"_a = set_soft_value, "width"_a = "lg",
        "on_change"_a = parent.attr("update_output"));
    build_close_button(self, "SingleChoiceKwargsItem.__init__");
    // The box is kept so that `render_again` can refill it later. `set_content` receives it only
    // once, and later renders replace only the box's children.
    py::object hbox = names::widgets.attr("HBox")();
    hbox.attr("add_class")("morvantis-overflow-visible");
    self.attr("hbox") = hbox;
    self.attr("set_content")(hbox);
    self.attr("add_class")("morvantis-overflow-visible");
    // Runs only after the dropdown and `delete_button` exist, since it lists both.
    self.attr("render_again")();
    // When `set_soft_value` is truthy, the view is evaluated once more now rather than waiting for
    // the first change of the dropdown.
    if (pyglue::truthy(set_soft_value)) parent.attr("update_output")();
}

void render_again(Self self) {
    py::list parts;
    parts.append(self.attr("name"));
    parts.append(self.attr("dropdown"));
    parts.append(self.attr("delete_button"));
    self.attr("hbox").attr("children") = parts;
}

// The kind has no options of its own. SingleColumnNameKwargsItem and the aggregation row each
// replace this, and `init` calls it while building the dropdown.
py::object get_options(Self) { not_implemented(); }

py::str get_code(Self self) {
    // None means no choice, and the row then adds nothing. Otherwise `value_text` writes the value
    // as a text literal when `has_string_value` is set: for example, choosing "Mean/Average" in
    // the aggregation row writes its value "mean" as a string after ", aggfunc=".
    py::object value = self.attr("dropdown").attr("value");
    if (value.is_none()) return py::str("");
    return keyword_fragment(self, value_text(self, value));
}

py::object get_type(Self) { return names::CONFIG_TYPE_KWARGS.get(); }

}  // namespace

// By default the chosen value is written as code. SingleStringChoiceKwargsItem in the catalogue
// only turns `has_string_value` on.
void define_SingleChoiceKwargsItem(pyglue::Module &mod) {
    pyglue::Class<SingleChoiceKwargsItem>(mod, "SingleChoiceKwargsItem",
                                          {pyglue::to_object(pyglue::class_of<ConfigItem>())},
                                          "A base class for kwarg items that require a single choice as input")
        .attr("name", py::str(TO_BE_OVERRIDEN))
        .attr("kwarg", py::str(TO_BE_OVERRIDEN))
        .attr("placeholder", py::str("Choose option"))
        .attr("has_string_value", py::bool_(false))
        .attr("set_soft_value", py::bool_(false))
        .method("__init__", &init, "Build the label, the dropdown and the close button.")
        .method("render_again", &render_again, "Show label, dropdown and close button in the inner box.")
        .method("_get_options", &get_options, "The dropdown's options; each single-choice class gives its own.")
        .method("get_code", &get_code, "\", kwarg=\" and the chosen value (as a literal when has_string_value).")
        .method("get_type", &get_type, "CONFIG_TYPE_KWARGS.")
        .finish();
}

}  // namespace crosstab_panel
