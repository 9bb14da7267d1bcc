// The single-select keyword bases: one chosen option becomes one keyword
// argument, written as code or as a string literal.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<SingleselectKwarg>;

// The base has no options. A leaf supplies get_options, which __init__ calls through the
// attribute.
void get_options(Self) { raise_not_implemented(); }

void init(Self self, py::args args, py::kwargs kwargs) {
    // Configuration's __init__ receives all the arguments first; only then is the select built
    // from the leaf's attributes.
    self.super().attr("__init__")(*args, **kwargs);
    self.attr(attrs::singleselect) = names::Singleselect(
        "options"_a = self.attr(attrs::get_options)(), "placeholder"_a = self.attr("placeholder"),
        "set_soft_value"_a = false, "width"_a = "xl", "focus_after_init"_a = self.attr(attrs::focus_after_init),
        "on_change"_a = request_update_callback(self, "SingleselectKwarg.__init__"));
    py::object default_value = self.attr(attrs::default_value);
    // Applied only when it is not None, so a leaf without a default starts empty and stays invalid
    // until a choice is made.
    if (!default_value.is_none()) self.attr(attrs::singleselect).attr("value") = default_value;
}

void render(Self self) { self.attr("set_content")(self.attr(attrs::singleselect)); }

py::object get_code(Self self) {
    py::object value = self.attr(attrs::singleselect).attr("value");
    // For string leaves the value becomes a string literal; otherwise its text is written as code,
    // for example True or 'outliers'.
    if (pyglue::truthy(self.attr(attrs::has_string_value))) value = names::string_to_code(value);
    return keyword_code(kwarg_of(self), pyglue::str(value));
}

// An option whose value is None, such as No trendline, also makes this false.
bool is_valid(Self self) { return !self.attr(attrs::singleselect).attr("value").is_none(); }

void apply_family_state(Self self, py::object config) {
    // Copies the other config's chosen value into this select; config must have a singleselect
    // attribute.
    self.attr(attrs::singleselect).attr("value") = config.attr(attrs::singleselect).attr("value");
}

py::list boolean_options(py::object) {
    // The labels are the texts True and False, and the values are Python booleans, which get_code
    // writes as True or False.
    return py::list(py::make_tuple(py::make_tuple("True", true), py::make_tuple("False", false)));
}

}  // namespace

void define_SingleselectKwarg(pyglue::Module &mod) {
    // kwarg starts as TO_BE_OVERRIDEN and default_value as None; leaves set their own.
    pyglue::Class<SingleselectKwarg>(
        mod, "SingleselectKwarg", {mod.get("Configuration")},
        "Sets one keyword argument from a choice. A leaf provides `name`, `description`, `kwarg` and `get_options`, "
        "a method that returns the list of options for the Singleselect; optionally `placeholder`, `default_value` "
        "and `has_string_value` (default False).")
        .attr(attrs::kwarg, py::str(TO_BE_OVERRIDEN))
        .attr("placeholder", py::str("Choose option"))
        .attr(attrs::has_string_value, py::bool_(false))
        .attr(attrs::default_value, py::none())
        .method("get_options", &get_options, "The options of the select.")
        .method("__init__", &init, "Build the select with the leaf's options and apply `default_value`.")
        .method("render", &render, "Show the select.")
        .method("get_code", &get_code, "The keyword with the chosen value, as code or as a string literal.")
        .method("is_valid", &is_valid, "Whether a value is chosen; False is a value.")
        .method("apply_family_state", &apply_family_state, "Take over the choice of `config`'s select.",
                py::arg("config"))
        .finish();
}

void define_BooleanKwarg(pyglue::Module &mod) {
    // Keeps the base's code path, so a chosen True or False is written as code.
    pyglue::Class<>(mod, "BooleanKwarg", {mod.get("SingleselectKwarg")},
                    "A keyword that is True or False. A leaf provides `name`, `description` and `kwarg`; optionally "
                    "`default_value`.")
        .attr("placeholder", py::str("Choose state"))
        .method("get_options", &boolean_options, "The two choices True and False.")
        .finish();
}

// Only has_string_value changes, so get_code quotes the chosen text with string_to_code.
void define_SingleselectStringKwarg(pyglue::Module &mod) {
    pyglue::Class<>(mod, "SingleselectStringKwarg", {mod.get("SingleselectKwarg")},
                    "A single-select keyword whose chosen text is written as a string literal. A leaf provides "
                    "`name`, `description`, `kwarg` and `get_options`; optionally `placeholder` and `default_value`.")
        .attr(attrs::has_string_value, py::bool_(true))
        .finish();
}

}  // namespace chart_maker_settings
