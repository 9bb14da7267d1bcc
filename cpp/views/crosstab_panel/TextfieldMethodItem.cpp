// TextfieldMethodItem: a row with one text input, written into a method call
// on the pivot table's styler.
#include "views/crosstab_panel/crosstab_panel.hpp"

namespace crosstab_panel {

namespace {

using Self = pyglue::Self<TextfieldMethodItem>;

// The template `code` with the value in place of its "%s", by Python's own
// %-formatting (percent signs inside the value stay as they are).
py::str get_code(Self self) {
    py::object text = self.attr("textfield").attr("value");
    if (text.equal(py::str(""))) return py::str("");
    py::str value(value_text(self, text));
    return py::str(setting(self, "code").attr("__mod__")(py::make_tuple(value)));
}

py::object get_type(Self) { return names::CONFIG_TYPE_METHOD.get(); }

}  // namespace

void define_TextfieldMethodItem(pyglue::Module &mod) {
    pyglue::Class<TextfieldMethodItem>(mod, "TextfieldMethodItem",
                                       {pyglue::to_object(pyglue::class_of<TextfieldKwargsItem>())},
                                       "A base class for method items that require text input")
        .attr("code", py::str(TO_BE_OVERRIDEN))
        .method("get_code", &get_code, "The template `code` with the typed text in place of \"%s\".")
        .method("get_type", &get_type, "CONFIG_TYPE_METHOD.")
        .finish();
}

}  // namespace crosstab_panel
