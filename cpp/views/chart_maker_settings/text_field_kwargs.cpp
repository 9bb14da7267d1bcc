// The text-field keyword bases: one typed text becomes one keyword argument,
// written as code, as a number checked first, or as a string literal.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<TextfieldKwarg>;

// The base initialiser runs first; the text widget is then seeded from `value` and `placeholder`
// read through the instance, so a leaf's class attributes win over the base defaults (an empty
// `value`); its submit callback carries this qualname as its tag.
void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr(attrs::textfield) = names::Text("value"_a = self.attr("value"), "placeholder"_a = self.attr("placeholder"),
                                         "focus_after_init"_a = true, "width"_a = "xl",
                                         "on_submit"_a = request_update_callback(self, "TextfieldKwarg.__init__"));
}

// The row's only content is the text widget built in `__init__`, so `__init__` must have run
// before any render.
void render(Self self) { self.attr("set_content")(self.attr(attrs::textfield)); }

// The typed text is used as raw code unless `has_string_value` is truthy; then `string_to_code`
// first turns it into a literal, e.g. for kwarg `title` and text Sales the fragment gets the
// converted literal rather than the bare name Sales.
py::object get_code(Self self) {
    py::object text = self.attr(attrs::textfield).attr("value");
    if (pyglue::truthy(self.attr(attrs::has_string_value))) text = names::string_to_code(text);
    return keyword_code(kwarg_of(self), pyglue::str(text));
}

// Only emptiness is checked and the text is not parsed, so a single space already counts as a
// value.
bool is_valid(Self self) { return py::len(self.attr(attrs::textfield).attr("value")) > 0; }

// Takes a plain object because it is attached to a subclass built with `Class<>`; an empty or
// unparsable text gives no number and fails, and 0 fails the strict test, so "3" passes and "0"
// does not.
bool positive_integer_is_valid(py::object self) {
    std::optional<double> number = number_literal(self.attr(attrs::textfield).attr("value"), true);
    return number && *number > 0;
}

// Both bounds are included: "0" and "1" pass, "1.5" and "-0.1" fail, and text that is not a number
// fails.
bool float_between_0_and_1_is_valid(py::object self) {
    std::optional<double> number = number_literal(self.attr(attrs::textfield).attr("value"), false);
    return number && *number >= 0 && *number <= 1;
}

}  // namespace

// `kwarg` and `placeholder` start as TO_BE_OVERRIDEN and `value` as empty text; leaves replace
// them through their own class attributes, and `has_string_value` is false so the text goes out as
// code.
void define_TextfieldKwarg(pyglue::Module &mod) {
    pyglue::Class<TextfieldKwarg>(mod, "TextfieldKwarg", {mod.get("Configuration")},
                                  "Sets one keyword argument from a typed text. A leaf provides `name`, "
                                  "`description`, `kwarg` and `placeholder`; optionally `value` and "
                                  "`has_string_value`.")
        .attr(attrs::kwarg, py::str(TO_BE_OVERRIDEN))
        .attr("placeholder", py::str(TO_BE_OVERRIDEN))
        .attr("value", py::str(""))
        .attr(attrs::has_string_value, py::bool_(false))
        .method("__init__", &init, "Build the text input; Enter asks for a new figure.")
        .method("render", &render, "Show the text input.")
        .method("get_code", &get_code, "The keyword with the typed text, as code or as a string literal.")
        .method("is_valid", &is_valid, "Whether a text is typed.")
        .finish();
}

// Only `is_valid` is replaced; `__init__`, `render` and `get_code` come from TextfieldKwarg
// unchanged.
void define_PositiveIntegerKwarg(pyglue::Module &mod) {
    pyglue::Class<>(mod, "PositiveIntegerKwarg", {mod.get("TextfieldKwarg")},
                    "A text-field keyword whose text must be a whole number above 0.")
        .method("is_valid", &positive_integer_is_valid, "Whether the text is an integer literal above 0.")
        .finish();
}

// As with the integer variant, only the validity test differs from TextfieldKwarg.
void define_FloatBetween0And1Kwarg(pyglue::Module &mod) {
    pyglue::Class<>(mod, "FloatBetween0And1Kwarg", {mod.get("TextfieldKwarg")},
                    "A text-field keyword whose text must be a number from 0 to 1.")
        .method("is_valid", &float_between_0_and_1_is_valid, "Whether the text is a number from 0 to 1, both included.")
        .finish();
}

// Flipping `has_string_value` is the whole difference: `get_code` then passes the text through
// `string_to_code`.
void define_StringTextfieldKwarg(pyglue::Module &mod) {
    pyglue::Class<>(mod, "StringTextfieldKwarg", {mod.get("TextfieldKwarg")},
                    "A text-field keyword whose text is written as a string literal. A leaf provides `name`, "
                    "`description`, `kwarg` and `placeholder`; optionally `value`.")
        .attr(attrs::has_string_value, py::bool_(true))
        .finish();
}

}  // namespace chart_maker_settings
