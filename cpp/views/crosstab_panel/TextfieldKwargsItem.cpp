// TextfieldKwargsItem: a row with one text input, written as a keyword
// argument of the pivot call; the view updates when the text is submitted.
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

using Self = pyglue::Self<TextfieldKwargsItem>;

// The example's settings are the ones that MarginsName in the catalogue uses.
const char *const CLASS_DOC =
    "A base class for kwarg items that require text input\n"
    "\n"
    "Example:\n"
    "\n"
    "    class MarginsName(TextfieldKwargsItem):\n"
    "        name = \"Margins - column/row name\"\n"
    "        kwarg = \"margins_name\"\n"
    "        placeholder = \"Name of the margin, e.g. All\"\n"
    "        value = \"All\"\n"
    "        has_string_value = True";

void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    build_label(self);
    // The field starts with the class's `value`, for example "All" for MarginsName. The view
    // re-evaluates on submit only, not on each keystroke.
    self.attr("textfield") = names::Text(
        "value"_a = setting(self, "value"), "placeholder"_a = setting(self, "placeholder"), "focus_after_init"_a = true,
        "width"_a = "lg", "on_submit"_a = self.attr("parent").attr("update_output"));
    build_close_button(self, "TextfieldKwargsItem.__init__");
    py::list parts;
    parts.append(self.attr("name"));
    parts.append(self.attr("textfield"));
    parts.append(self.attr("delete_button"));
    self.attr("set_content")(names::widgets.attr("HBox")(parts));
}

// Empty text gives "", so the row adds no argument. Any other text, spaces included, is written.
// For FillValue, which leaves `has_string_value` off, typing 0 writes 0 as code after ",
// fill_value=".
py::str get_code(Self self) {
    py::object text = self.attr("textfield").attr("value");
    if (text.equal(py::str(""))) return py::str("");
    return keyword_fragment(self, value_text(self, text));
}

// TextfieldMethodItem overrides this to mark its fragment as a method call.
py::object get_type(Self) { return names::CONFIG_TYPE_KWARGS.get(); }

}  // namespace

void define_TextfieldKwargsItem(pyglue::Module &mod) {
    pyglue::Class<TextfieldKwargsItem>(mod, "TextfieldKwargsItem", {pyglue::to_object(pyglue::class_of<ConfigItem>())},
                                       CLASS_DOC)
        .attr("name", py::str(TO_BE_OVERRIDEN))
        .attr("kwarg", py::str(TO_BE_OVERRIDEN))
        .attr("placeholder", py::str(""))
        .attr("value", py::str(""))
        .attr("has_string_value", py::bool_(false))
        .method("__init__", &init, "Build the label, the text input and the close button.")
        .method("get_code", &get_code, "\", kwarg=\" and the typed text (as a literal when has_string_value).")
        .method("get_type", &get_type, "CONFIG_TYPE_KWARGS.")
        .finish();
}

}  // namespace crosstab_panel
